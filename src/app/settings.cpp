// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include "app/hall_client.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <system_error>

#include "files/read_file.h"
#include "files/safe_write.h"
#include "os/shown_text.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

// Turns the remembered window settings into text and back, and loads, saves and merges them with
// what the command line gave. Loading parses the file line by line into a WindowSettings and
// carries the lines it does not own in `otherLines`; saving writes its own lines afresh and puts
// those others after them. Hall claims travel among the other lines, so a caller that saves has to
// hand the loaded `otherLines` back, or the claims and the foreign lines are lost. The readers of
// single values change their target only on success, which is how a bad line leaves the default
// standing.
constexpr std::size_t mostBytes = 4096; // a settings file is a few lines
constexpr int largestSide = 16384;

// The result is a view into the caller's text, not a copy. '\r' is dropped at the end only, which
// lets a file with CRLF line ends read like any other.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool readNumber(std::string_view text, int lowest, int highest, int& value) {
    int number = 0;
    // from_chars skips no blanks and takes no '+', and the end check demands that the whole text
    // is used: "80" passes, while "80x", "+80" and an empty text fail. A number too big for int
    // comes back as an error too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    if (number < lowest || number > highest) return false;
    value = number;
    return true;
}

bool readSwitch(std::string_view text, bool& value) {
    int number = 0;
    if (!readNumber(text, 0, 1, number)) return false;
    value = number == 1;
    return true;
}

} // namespace

// An empty path stands for "no config folder": loadSettingsFile then returns defaults without a
// message, and saveSettings refuses with a reason.
fs::path settingsFile(const fs::path& configHome) {
    return configHome.empty() ? fs::path() : configHome / "glyph-leaps" / "settings";
}

namespace {

constexpr std::string_view headerLine =
    "# GLYPH-LEAPS remembers the window here; the command line wins.";

// One line's value into `settings`: false when the line is bad; `known`
// false when the name is not one of ours.
bool readSettingLine(std::string_view line, WindowSettings& settings, bool& known,
                     std::string& fault) {
    known = true;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        // `known` is still true here although no name was found, so readSettingsText tells this
        // case apart by comparing this very text. Change both places together.
        fault = "is not name=value";
        return false;
    }
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    bool good = true;
    if (name == "width")
        good = readNumber(value, 1, largestSide, settings.width);
    else if (name == "height")
        good = readNumber(value, 1, largestSide, settings.height);
    else if (name == "fullscreen")
        good = readSwitch(value, settings.fullscreen);
    else if (name == "volume")
        good = readNumber(value, 0, 100, settings.volume);
    else if (name == "mute")
        good = readSwitch(value, settings.mute);
    else if (name == "hall") {
        const std::string url(value);
        // An empty value is accepted without asking hallUrlRefusal, so "hall=" leaves no hall set.
        // As with the other names, a later line of the same name overrides an earlier one.
        good = url.empty() || hallUrlRefusal(url).empty();
        if (good) settings.hall = url;
    } else if (name == "renderer") {
        good = value == "auto" || value == "software" || value == "gpu";
        if (good) settings.renderer = std::string(value);
    } else
        known = false;
    if (!good) fault = "has a bad " + std::string(name);
    return good;
}

} // namespace

SettingsText readSettingsText(std::string_view text) {
    SettingsText read;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // `whole` is kept beside the trimmed `line` so that a foreign line goes back into the file
        // with its own blanks. When the last line has no newline, `end` is npos and substr takes
        // all that is left.
        const std::string_view whole = text.substr(0, end);
        const std::string_view line = trimmed(whole);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        // The header is dropped because formatSettings writes it again; kept as a comment, it
        // would gain one more copy at each save. Blank lines vanish too, but they have been
        // counted, so the line numbers in messages fit the file.
        if (line.empty() || line == headerLine) continue;
        // For a '#' line the test below stops before readSettingLine, so `known` stays false and
        // the line is kept. An unknown name, such as "claim", also comes back with `known` false
        // and no fault.
        bool known = false;
        std::string fault;
        if (line.front() != '#' && readSettingLine(line, read.settings, known, fault) && known)
            continue;
        if (!fault.empty() && read.error.empty())
            read.error = "line " + std::to_string(lineNumber) + ' ' + fault;
        // A bad value of ours is written anew; anything else stays as it was.
        if (!known || line.front() == '#' || fault == "is not name=value")
            read.otherLines.emplace_back(whole);
    }
    return read;
}

std::optional<WindowSettings> parseSettings(std::string_view text, std::string& error) {
    SettingsText read = readSettingsText(text);
    if (!read.error.empty()) {
        error = read.error;
        return std::nullopt;
    }
    return read.settings;
}

std::string formatSettings(const WindowSettings& settings,
                           const std::vector<std::string>& otherLines) {
    std::string text = std::string(headerLine) + '\n';
    // The size is written only as a pair and only when positive, since the reader refuses 0 as a
    // bad width or height.
    if (settings.width > 0 && settings.height > 0) {
        text += "width=" + std::to_string(settings.width) + '\n';
        text += "height=" + std::to_string(settings.height) + '\n';
    }
    text += std::string("fullscreen=") + (settings.fullscreen ? "1" : "0") + '\n';
    text += "volume=" + std::to_string(settings.volume) + '\n';
    text += std::string("mute=") + (settings.mute ? "1" : "0") + '\n';
    if (!settings.hall.empty()) text += "hall=" + settings.hall + '\n';
    // A missing renderer line reads back as the default, so the default needs no line.
    if (settings.renderer != WindowSettings{}.renderer)
        text += "renderer=" + settings.renderer + '\n';
    for (const std::string& line : otherLines) text += line + '\n';
    return text;
}

SettingsFile loadSettingsFile(const fs::path& file) {
    SettingsFile loaded;
    // A missing file leaves `settings` empty but `leaveAlone` false, so a later save may create
    // it.
    if (file.empty() || os::fileInfo(file, true).kind == os::Kind::missing) return loaded;
    const std::string shown = os::shownText('"' + os::utf8Of(file) + '"');
    // A FIFO planted there is never waited for, nor a device read past the cap.
    const FileBytes read = readFileBytes(file, mostBytes, os::Pipes::dontWait);
    if (read.status != FileBytes::Status::read) {
        const std::string why =
            read.status == FileBytes::Status::tooLarge ? "it is too long" : read.error;
        std::cerr << "glyph-leaps: cannot read the settings file " << shown << ": "
                  << os::shownText(why.empty() ? "it cannot be read" : why)
                  << "; the window starts as the command line says and leaves the file as it "
                     "is\n";
        // saveSettings does not see this flag; whoever saves has to check it first.
        loaded.leaveAlone = true;
        return loaded;
    }
    SettingsText text = readSettingsText(std::string(read.bytes.begin(), read.bytes.end()));
    if (!text.error.empty())
        std::cerr << "glyph-leaps: in the damaged settings file " << shown << ", "
                  << os::shownText(text.error) << ": its default is taken\n";
    loaded.settings = text.settings;
    loaded.otherLines = std::move(text.otherLines);
    return loaded;
}

// Drops `otherLines` and `leaveAlone`, so its result alone is not enough to save the file again
// without losing lines.
std::optional<WindowSettings> loadSettings(const fs::path& file) {
    return loadSettingsFile(file).settings;
}

namespace {

constexpr std::string_view claimName = "claim=";

bool isClaimLine(std::string_view line) {
    return line.starts_with(claimName);
}

// The token of a claim line for `hall` and `name`; empty when it is not one.
std::string_view claimOf(std::string_view line, std::string_view hall, std::string_view name) {
    if (!isClaimLine(line)) return {};
    line.remove_prefix(claimName.size());
    // The blank after the hall has to be there, or hall "H" would also match a line for "H2".
    // Traced for hall "H" and name "Al B": "claim=H T Al B" becomes "T Al B", the first blank
    // splits it, the rest equals the name, and "T" is returned. The name comes last so that it may
    // hold blanks; the hall and the token may not.
    if (!line.starts_with(hall) || line.substr(hall.size(), 1) != " ") return {};
    line.remove_prefix(hall.size() + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.substr(space + 1) != name) return {};
    return line.substr(0, space);
}

} // namespace

std::string hallClaimIn(const std::vector<std::string>& lines, std::string_view hall,
                        std::string_view name) {
    // A matching line whose token isHallClaim turns down is passed over, and the search goes on to
    // the next one.
    for (const std::string& line : lines)
        if (const std::string_view token = claimOf(line, hall, name); isHallClaim(token))
            return std::string(token);
    return {};
}

void keepHallClaim(std::vector<std::string>& lines, std::string_view hall, std::string_view name,
                   std::string_view token) {
    // Old claims for the same hall and name go first, so that the new one is not hidden behind
    // them in hallClaimIn. The views passed in must not point into `lines`, because this erases
    // strings before the new line is built from them.
    std::erase_if(lines,
                  [&](const std::string& line) { return !claimOf(line, hall, name).empty(); });
    lines.push_back(std::string(claimName) + std::string(hall) + ' ' + std::string(token) + ' ' +
                    std::string(name));
}

bool saveSettings(const fs::path& file, const WindowSettings& settings, std::string& why,
                  const std::vector<std::string>& otherLines) {
    if (file.empty()) {
        why = "no config folder is known";
        return false;
    }
    const std::string text = formatSettings(settings, otherLines);
    // A failure here does not end the save; the write decides, and this error is only kept to
    // explain a write that fails.
    std::error_code madeFolder;
    fs::create_directories(file.parent_path(), madeFolder);
    // One claim line is enough to make the whole file private: a new file is then created with
    // mode 0600 from the start, and not narrowed only after the token is in it.
    const bool secret = std::any_of(otherLines.begin(), otherLines.end(), isClaimLine);
    // The program's own file: a link there is replaced, never written through
    // (into a file the link's maker chose, or one made wherever it points).
    SafeWrite out(
        file,
        {.pipes = os::Pipes::dontWait, .newMode = secret ? 0600u : 0666u, .followLinks = false});
    if (out.write(text.data(), text.size()) && out.commit()) {
        // A file made before it held a claim keeps its mode through the save.
        std::error_code ignored;
        if (secret && os::fileInfo(file).kind == os::Kind::regular)
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ignored);
        return true;
    }
    // A folder that could not be made is the cause of what failed after it.
    why = madeFolder ? madeFolder.message()
                     : (out.error().empty() ? std::string("it cannot be written") : out.error());
    return false;
}

void applySettings(const WindowSettings& saved, const WindowGiven& given, WindowSettings& config) {
    // `config` already holds the command line's values. A given scale blocks the saved width and
    // height together, and a saved size of 0 counts as none remembered.
    if (!given.scale && saved.width > 0 && saved.height > 0) {
        config.width = saved.width;
        config.height = saved.height;
    }
    if (!given.fullscreen) config.fullscreen = saved.fullscreen;
    if (!given.volume) config.volume = saved.volume;
    if (!given.mute) config.mute = saved.mute;
    if (!given.hall) config.hall = saved.hall;
    if (!given.renderer) config.renderer = saved.renderer;
}

bool rememberedAlike(const WindowSettings& a, const WindowSettings& b) {
    WindowSettings same = a;
    // Taking over b's scale first makes the comparison blind to that one field, so two settings
    // that differ only in scale count as alike.
    same.scale = b.scale;
    return same == b;
}

} // namespace glyph
