// SPDX-License-Identifier: MIT
#include "pc/keys/keyboard.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

namespace glyph {

// Empty text is refused because take() answers with empty text when nothing waits, so a stored
// empty key would look like no key at all. With 15 keys waiting the new one is turned away and the
// waiting ones keep their order.
bool Keyboard::press(const std::string& key) {
    if (key.empty() || buffer_.size() >= typeAheadLimit) return false;
    buffer_.push_back(key);
    return true;
}

std::string Keyboard::take() {
    if (buffer_.empty()) return {};
    // The text is moved out before pop_front() destroys the element that held it.
    std::string key = std::move(buffer_.front());
    buffer_.pop_front();
    return key;
}

namespace {

struct NamedKey {
    std::string_view name;
    unsigned char scanCode;
};

// Keys without a character, by the scan code the BIOS reports.
constexpr std::array extendedNames{
    NamedKey{"UP", scan::up},
    NamedKey{"DOWN", scan::down},
    NamedKey{"LEFT", scan::left},
    NamedKey{"RIGHT", scan::right},
    NamedKey{"HOME", scan::home},
    NamedKey{"END", scan::end},
    NamedKey{"PGUP", scan::pageUp},
    NamedKey{"PGDN", scan::pageDown},
    NamedKey{"INS", scan::insert},
    NamedKey{"DEL", scan::del},
    NamedKey{"CTRL-LEFT", scan::ctrlLeft},
    NamedKey{"CTRL-RIGHT", scan::ctrlRight},
    NamedKey{"CTRL-END", scan::ctrlEnd},
    NamedKey{"CTRL-HOME", scan::ctrlHome},
};
// F1 to F10 have consecutive scan codes, so both directions compute them from scan::f1 and need no
// table entries.
constexpr int functionKeys = 10;

// Keys with a control character that have a name of their own.
struct NamedChar {
    std::string_view name;
    char code;
};
// The order matters for code 3: keyName() takes the first match and writes CTRL-C, while both
// names read back to the same key.
constexpr std::array charNames{
    NamedChar{"ENTER", 13},
    NamedChar{"ESC", 27},
    NamedChar{"BACKSPACE", 8},
    NamedChar{"TAB", 9},
    NamedChar{"SPACE", ' '},
    NamedChar{"CTRL-C", ctrlBreakChar},
    NamedChar{"CTRL-BREAK", ctrlBreakChar},
};

// Codes without a name are written CHRn (a character) or SCANn (0 and a scan
// code), so that every key the game can take has a name that reads back.
constexpr std::string_view charPrefix = "CHR";
constexpr std::string_view scanPrefix = "SCAN";

// Space is left out, as a bare blank would be hard to see in a script; it goes by SPACE, and 127
// becomes CHR127.
bool isBarePrintable(unsigned char c) {
    return c > ' ' && c < 127;
}

// The cast keeps bytes above 127 from reaching toupper() as negative values, for which it is
// undefined.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A whole number 0-255 after `prefix`, or -1.
int codeAfter(std::string_view name, std::string_view prefix) {
    // At least one character must follow the prefix, so a bare "CHR" gives -1.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    std::string_view digits = name.substr(prefix.size());
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comparing `end` refuses trailing text such as "12X"; a number too large for int comes back
    // as an error.
    if (error != std::errc{} || end != digits.data() + digits.size() || value < 0 || value > 255)
        return -1;
    return value;
}

} // namespace

std::string keyName(const std::string& key) {
    if (key.size() == 2 && key[0] == '\0') {
        const auto code = static_cast<unsigned char>(key[1]);
        for (const NamedKey& named : extendedNames)
            if (named.scanCode == code) return std::string(named.name);
        // Code 59 gives F1 and 68 gives F10.
        if (code >= scan::f1 && code < scan::f1 + functionKeys)
            return std::string(1, 'F').append(std::to_string(code - scan::f1 + 1));
        return std::string(scanPrefix) + std::to_string(code);
    }
    if (key.size() != 1) return {};
    const auto c = static_cast<unsigned char>(key[0]);
    // Named characters come before the Ctrl letters, so 13 is written ENTER and not CTRL-M.
    for (const NamedChar& named : charNames)
        if (static_cast<unsigned char>(named.code) == c) return std::string(named.name);
    if (isBarePrintable(c)) return key;
    // Code 5 gives 'A' + 4, hence CTRL-E.
    if (c >= 1 && c <= 26) return "CTRL-" + std::string(1, char('A' + c - 1));
    // Left over are 0, 28 to 31 and 127 to 255.
    return std::string(charPrefix) + std::to_string(c);
}

std::string keyFromName(const std::string& name) {
    if (name.empty()) return {};
    // Tested before the text is raised to capitals, so "a" and "A" stay different keys; longer
    // names match in either case.
    if (name.size() == 1) {
        // A single character stands for itself, small letters included.
        if (isBarePrintable(static_cast<unsigned char>(name[0]))) return name;
        return {};
    }
    const std::string wanted = upper(name);
    for (const NamedKey& named : extendedNames)
        if (named.name == wanted) return extendedKey(named.scanCode);
    for (const NamedChar& named : charNames)
        if (named.name == wanted) return charKey(named.code);
    // CTRL-M gives 'M' - 'A' + 1 = 13, the same key as ENTER.
    if (wanted.size() == 6 && wanted.starts_with("CTRL-") && wanted[5] >= 'A' && wanted[5] <= 'Z')
        return charKey(char(wanted[5] - 'A' + 1));
    if (wanted[0] == 'F') {
        int number = 0;
        auto [end, error] =
            std::from_chars(wanted.data() + 1, wanted.data() + wanted.size(), number);
        // F10 gives 59 + 10 - 1 = 68. F11 and F01 fail here and end as unknown names.
        if (error == std::errc{} && end == wanted.data() + wanted.size() && number >= 1 &&
            number <= functionKeys && wanted[1] != '0')
            return extendedKey(static_cast<unsigned char>(scan::f1 + number - 1));
    }
    // Codes that also have a name are accepted: CHR65 is the key "A", and SCAN72 is UP.
    if (int code = codeAfter(wanted, charPrefix); code >= 0) return charKey(char(code));
    if (int code = codeAfter(wanted, scanPrefix); code >= 0)
        return extendedKey(static_cast<unsigned char>(code));
    return {};
}

} // namespace glyph
