// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <charconv>
#include <iostream>
#include <system_error>

#include "files/read_file.h"
#include "files/safe_write.h"
#include "os/shown_text.h"

namespace glyph {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t mostBytes = 4096; // a settings file is a few lines
constexpr int largestSide = 16384;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool readNumber(std::string_view text, int lowest, int highest, int& value) {
    int number = 0;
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

fs::path settingsFile(const fs::path& configHome) {
    return configHome.empty() ? fs::path() : configHome / "glyph-leaps" / "settings";
}

std::optional<WindowSettings> parseSettings(std::string_view text, std::string& error) {
    WindowSettings settings;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + " is not name=value";
            return std::nullopt;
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
        if (!good) {
            error = "line " + std::to_string(lineNumber) + " has a bad " + std::string(name);
            return std::nullopt;
        }
    }
    return settings;
}

std::string formatSettings(const WindowSettings& settings) {
    std::string text = "# GLYPH-LEAPS remembers the window here; the command line wins.\n";
    if (settings.width > 0 && settings.height > 0) {
        text += "width=" + std::to_string(settings.width) + '\n';
        text += "height=" + std::to_string(settings.height) + '\n';
    }
    text += std::string("fullscreen=") + (settings.fullscreen ? "1" : "0") + '\n';
    text += "volume=" + std::to_string(settings.volume) + '\n';
    text += std::string("mute=") + (settings.mute ? "1" : "0") + '\n';
    return text;
}

std::optional<WindowSettings> loadSettings(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    // A FIFO planted there is never waited for, nor a device read past the cap.
    const FileBytes read = readFileBytes(file, mostBytes, os::Pipes::dontWait);
    if (read.status == FileBytes::Status::cannotRead) return std::nullopt; // none yet
    std::string error = "it is too long";
    std::optional<WindowSettings> settings;
    if (read.status == FileBytes::Status::read)
        settings = parseSettings(std::string(read.bytes.begin(), read.bytes.end()), error);
    if (!settings)
        std::cerr << "glyph-leaps: ignoring the damaged settings file "
                  << os::shownText('"' + os::utf8Of(file) + '"') << " (" << os::shownText(error)
                  << ")\n";
    return settings;
}

bool saveSettings(const fs::path& file, const WindowSettings& settings, std::string& why) {
    if (file.empty()) {
        why = "no config folder is known";
        return false;
    }
    const std::string text = formatSettings(settings);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    SafeWrite out(file, {.pipes = os::Pipes::dontWait});
    if (out.write(text.data(), text.size()) && out.commit()) return true;
    why = out.error().empty() ? std::string("it cannot be written") : out.error();
    return false;
}

void applySettings(const WindowSettings& saved, const WindowGiven& given, WindowSettings& config) {
    if (!given.scale && saved.width > 0 && saved.height > 0) {
        config.width = saved.width;
        config.height = saved.height;
    }
    if (!given.fullscreen) config.fullscreen = saved.fullscreen;
    if (!given.volume) config.volume = saved.volume;
    if (!given.mute) config.mute = saved.mute;
}

bool rememberedAlike(const WindowSettings& a, const WindowSettings& b) {
    WindowSettings same = a;
    same.scale = b.scale;
    return same == b;
}

} // namespace glyph
