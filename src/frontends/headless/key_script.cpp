// SPDX-License-Identifier: MIT
#include "frontends/headless/key_script.h"

#include <cctype>
#include <charconv>

#include "files/read_file.h"
#include "pc/host.h"
#include "pc/keys/keyboard.h"

namespace glyph {

namespace {

// Far enough for any run (about 15 years), and small enough that every time
// the game computes from it stays exact.
constexpr std::uint64_t maxTick = maxClockUnits / unitsPerTick;
// Compared case for case, unlike breakName: "SHOT:a" is looked up as a key name.
constexpr std::string_view shotPrefix = "shot:";
constexpr std::string_view breakName = "CTRL-BREAK";
// How much of a bad word an error message quotes.
constexpr std::size_t quotedLength = 40;

// '\r' counts as a blank so that lines ending in CR LF parse alike; '\n' never gets here, as
// parseLines cuts the text at it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Compares without regard to case. The casts matter: toupper is undefined for a negative char.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A word of the script as an error message shows it: its start, printable.
std::string quoted(std::string_view word) {
    // The limit counts bytes of the word, not of the result: a tab becomes the four characters
    // \x09, so 40 bytes can give 160 characters before the dots.
    std::string text;
    for (std::size_t i = 0; i < word.size() && i < quotedLength; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c >= ' ' && c < 0x7F) {
            text += char(c);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 0xF];
        }
    }
    if (word.size() > quotedLength) text += "...";
    return text;
}

// What one line holds, added to the script; or, in the first pass over a
// text, only counted, so that the script's lists are made at their size once.
struct Sizes {
    std::size_t lines = 0;
    std::size_t items = 0;
    std::size_t shots = 0;
    // File names without their "shot:" prefix, as shotNames stores them.
    std::size_t shotBytes = 0;
};

// Reads one line, with pos_ moving forward through it. A null script makes it check and count
// without storing; the checks are the same either way, so a text that passed once passes again.
class LineParser {
  public:
    LineParser(std::string_view text, std::string_view fileName, std::uint64_t lineNumber,
               KeyScript* script, Sizes& sizes)
        : text_(text), fileName_(fileName), lineNumber_(lineNumber), script_(script),
          sizes_(sizes) {}

    // False for a blank or comment-only line; else its time.
    bool parse(std::uint64_t previousTick, std::uint64_t& tick) {
        // tick is left unset here, so the caller may use it only after a true result.
        if (atEnd()) return false;
        tick = time(previousTick);
        ++sizes_.lines;
        // Must come before the line's items are added: addLine records the current item count as
        // the line's first item.
        if (script_) script_->addLine(tick, std::uint32_t(lineNumber_));
        while (!atEnd()) {
            // Words need no blank around a string: 5"ab"ENTER is a time, two keys and a name.
            // Since atEnd() was false and this is no quote, bareToken() takes at least one
            // character and the loop moves on.
            if (text_[pos_] == '"')
                quotedKeys();
            else
                item(bareToken());
        }
        return true;
    }

  private:
    [[noreturn]] void fail(const std::string& message) const {
        throw KeyScriptError(std::string(fileName_) + ":" + std::to_string(lineNumber_) + ": " +
                             message);
    }

    // Skips blanks; true at the end of the line or at a comment.
    bool atEnd() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
        return pos_ >= text_.size() || text_[pos_] == '#';
    }

    std::string_view bareToken() {
        const std::size_t start = pos_;
        // '#' ends a word even in its middle, so shot:a#1.png names the file "a" and the rest is a
        // comment.
        while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '#' &&
               text_[pos_] != '"')
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::uint64_t time(std::uint64_t previousTick) {
        const std::string_view token = text_[pos_] == '"' ? std::string_view{} : bareToken();
        if (token.empty()) fail("the line must start with a tick count or +N");
        const bool relative = token[0] == '+';
        const std::string_view digits = relative ? token.substr(1) : token;
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The end check refuses trailing characters such as 12x; a lone + has no digits, and -5 is
        // no unsigned number.
        if (digits.empty() || end != digits.data() + digits.size() ||
            error == std::errc::invalid_argument)
            fail("bad time " + quoted(token));
        // Subtracting keeps the test from overflowing; previousTick is itself at most maxTick,
        // having passed here or being the initial 0.
        if (error == std::errc::result_out_of_range || value > maxTick ||
            (relative && value > maxTick - previousTick))
            fail("time " + quoted(token) + " is too large");
        const std::uint64_t tick = relative ? previousTick + value : value;
        // An equal time is allowed, so +0 or a repeated tick makes another line at the same
        // moment.
        if (tick < previousTick)
            fail("time " + std::to_string(tick) + " is before the previous line's time " +
                 std::to_string(previousTick));
        return tick;
    }

    void addKey(const std::string& key, bool breakKey) {
        ++sizes_.items;
        if (script_) script_->addKey(key, breakKey);
    }

    // A string types its characters one by one; \" and \\ stand for " and \.
    void quotedKeys() {
        // Steps over the opening quote. Inside, blanks and '#' are plain characters, and "" adds
        // no keys.
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') return;
            if (c == '\\') {
                if (pos_ >= text_.size()) fail("unterminated string");
                c = text_[pos_++];
                if (c != '"' && c != '\\')
                    fail("unknown escape \\" + quoted(std::string_view(&c, 1)));
            }
            addKey(charKey(c), false);
        }
    }

    void item(std::string_view token) {
        if (token.starts_with(shotPrefix)) {
            const std::string_view file = token.substr(shotPrefix.size());
            if (file.empty()) fail("shot: needs a file name");
            // Counted in step with what addShot stores, since the reserved sizes come from these
            // numbers.
            ++sizes_.items;
            ++sizes_.shots;
            sizes_.shotBytes += file.size();
            if (script_) script_->addShot(file);
            return;
        }
        const std::string key = keyFromName(std::string(token));
        if (key.empty()) fail("unknown key name " + quoted(token));
        // The break flag comes from the name as written, in any case; the key codes alone do not
        // carry it.
        addKey(key, sameLetters(token, breakName));
    }

    std::string_view text_;
    std::string_view fileName_;
    std::uint64_t lineNumber_;
    KeyScript* script_;
    Sizes& sizes_;
    std::size_t pos_ = 0;
};

// One pass over the text: counts what it holds, and adds it to `script` when given.
Sizes parseLines(std::string_view text, std::string_view fileName, KeyScript* script) {
    Sizes sizes;
    std::uint64_t previousTick = 0;
    std::uint64_t lineNumber = 0;
    // With <= a text ending in a newline gets one last empty line, which parse() skips. An end at
    // text.size() sets start past it and stops the loop.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::uint64_t tick = 0;
        // Blank and comment lines are numbered too, so messages match the file, but they leave
        // previousTick alone.
        if (LineParser(text.substr(start, end - start), fileName, ++lineNumber, script, sizes)
                .parse(previousTick, tick))
            previousTick = tick;
        start = end + 1;
    }
    return sizes;
}

std::string tooLarge(std::string_view fileName) {
    return std::string(fileName) + ": too large for a key script (more than " +
           std::to_string(maxKeyScriptSize >> 20) + " MB)";
}

} // namespace

// The line must be an element of lines, not a copy, as its index comes from its address. Its items
// run up to the next line's first: with firstItem 0 and 3 and 5 items, the lines hold items 0 to 2
// and 3 to 4.
std::span<const ScriptItem> KeyScript::itemsOf(const ScriptLine& line) const {
    const std::size_t index = std::size_t(&line - lines.data());
    const std::size_t end = index + 1 < lines.size() ? lines[index + 1].firstItem : items.size();
    return std::span<const ScriptItem>(items).subspan(line.firstItem, end - line.firstItem);
}

// Names lie end to end in shotNames, and shotEnds holds where each stops: "a.png" and "bc.png"
// give ends 5 and 11, so shot 1 is 6 characters from 5. The view lasts only while shotNames is
// unchanged.
std::string_view KeyScript::shotName(const ScriptItem& item) const {
    const std::size_t start = item.shot == 0 ? 0 : shotEnds[item.shot - 1];
    return std::string_view(shotNames).substr(start, shotEnds[item.shot] - start);
}

std::filesystem::path KeyScript::shotOf(const ScriptItem& item) const {
    return std::filesystem::path(shotName(item));
}

void KeyScript::addLine(std::uint64_t tick, std::uint32_t lineNumber) {
    lines.push_back(ScriptLine{tick, lineNumber, std::uint32_t(items.size())});
}

void KeyScript::addKey(const std::string& key, bool breakKey) {
    if (key.empty() || key.size() > 2) throw std::invalid_argument("a key is one or two codes");
    ScriptItem item;
    for (std::size_t i = 0; i < key.size(); ++i) item.codes[i] = key[i];
    item.length = std::uint8_t(key.size());
    item.breakKey = breakKey;
    items.push_back(item);
}

void KeyScript::addShot(std::string_view file) {
    ScriptItem item;
    // Taken before the push below, so it is the index of this name's own end.
    item.shot = std::uint32_t(shotEnds.size());
    shotNames += file;
    shotEnds.push_back(std::uint32_t(shotNames.size()));
    items.push_back(item);
}

// Packs the shots to the front in place; kept never passes i, so no unread item is overwritten.
// Key, shot, key, shot with lines starting at 0 and 2 becomes two shots with lines at 0 and 1.
// Lines left without items stay, with their times, and shot numbers still fit the untouched name
// lists.
void KeyScript::keepShotsOnly() {
    std::size_t kept = 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Lines whose first item is this one start at what is kept so far.
        for (; line < lines.size() && lines[line].firstItem <= i; ++line)
            lines[line].firstItem = std::uint32_t(kept);
        if (items[i].isShot()) items[kept++] = items[i];
    }
    // Lines at the end without items start at the old item count, which the loop above never
    // reaches.
    for (; line < lines.size(); ++line) lines[line].firstItem = std::uint32_t(kept);
    items.resize(kept);
}

KeyScript parseKeyScript(std::string_view text, std::string_view fileName) {
    if (text.size() > maxKeyScriptSize) throw KeyScriptError(tooLarge(fileName));
    // The first pass finds every bad line and the sizes, the second fills
    // lists made at those sizes.
    const Sizes sizes = parseLines(text, fileName, nullptr);
    // Begun only after the whole text has passed, so a bad line throws before anything is stored.
    KeyScript script;
    script.lines.reserve(sizes.lines);
    script.items.reserve(sizes.items);
    script.shotEnds.reserve(sizes.shots);
    script.shotNames.reserve(sizes.shotBytes);
    parseLines(text, fileName, &script);
    return script;
}

KeyScript loadKeyScript(const std::filesystem::path& file) {
    const FileBytes read = readFileBytes(file, maxKeyScriptSize);
    if (read.status == FileBytes::Status::tooLarge) throw KeyScriptError(tooLarge(file.string()));
    if (read.status != FileBytes::Status::read)
        throw KeyScriptError(file.string() + ": cannot read the key script");
    // Borrows the bytes of read, which outlive the call; the script keeps its own copies of the
    // names.
    const std::string_view text(reinterpret_cast<const char*>(read.bytes.data()),
                                read.bytes.size());
    return parseKeyScript(text, file.string());
}

} // namespace glyph
