// SPDX-License-Identifier: MIT
// The window's settings remembered from one start to the next: its size out
// of fullscreen, fullscreen, the volume and the mute, in a small text file
// $XDG_CONFIG_HOME/glyph-leaps/settings (~/.config/glyph-leaps/settings).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace glyph {

// The file in the player's config folder (os::configHome()); empty when
// there is none.
std::filesystem::path settingsFile(const std::filesystem::path& configHome);

// The file's text: lines "name=value", '#' starts a comment. A bad line
// leaves its value at the default and the other lines count; the lines that
// are not ours (a later version's names, comments) are kept, as they are,
// for the next save.
struct SettingsText {
    WindowSettings settings;
    std::vector<std::string> otherLines;
    std::string error; // the first bad line: "line 2 has a bad volume"; empty when none
};
SettingsText readSettingsText(std::string_view text);
// Strict: nothing when a line is bad, with the reason in `error`.
std::optional<WindowSettings> parseSettings(std::string_view text, std::string& error);
std::string formatSettings(const WindowSettings& settings,
                           const std::vector<std::string>& otherLines = {});

// What the file held at the start.
struct SettingsFile {
    std::optional<WindowSettings> settings; // nothing: no file, or one not read
    std::vector<std::string> otherLines;
    // A file that is there but could not be read (or is too long to be
    // ours) is never written over.
    bool leaveAlone = false;
};
// Reads the file: a bad line, or a file that cannot be read, is said in one
// line on stderr.
SettingsFile loadSettingsFile(const std::filesystem::path& file);
std::optional<WindowSettings> loadSettings(const std::filesystem::path& file);
// Writes it through a temporary file renamed over it (a target that is not
// a regular file is written in place), the other lines kept; false when that
// failed, with the reason in `why`.
bool saveSettings(const std::filesystem::path& file, const WindowSettings& settings,
                  std::string& why, const std::vector<std::string>& otherLines = {});

// The claims the window holds at halls of fame, one for each hall and name:
// lines "claim=HALL TOKEN NAME" among the lines the window does not read. A
// claim is a secret: a settings file that holds one is the player's only.
std::string hallClaimIn(const std::vector<std::string>& lines, std::string_view hall,
                        std::string_view name);
void keepHallClaim(std::vector<std::string>& lines, std::string_view hall, std::string_view name,
                   std::string_view token);

// The window's settings: the remembered ones where the command line said nothing.
void applySettings(const WindowSettings& saved, const WindowGiven& given, WindowSettings& config);
// True when the file would remember both alike (it keeps no --scale).
bool rememberedAlike(const WindowSettings& a, const WindowSettings& b);

} // namespace glyph
