// SPDX-License-Identifier: MIT
// The window's settings remembered from one start to the next: its size out
// of fullscreen, fullscreen, the volume and the mute, in a small text file
// $XDG_CONFIG_HOME/glyph-leaps/settings (~/.config/glyph-leaps/settings).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"

namespace glyph {

// The file in the player's config folder (os::configHome()); empty when
// there is none.
std::filesystem::path settingsFile(const std::filesystem::path& configHome);

// The file's text: lines "name=value"; unknown names are left alone (a later
// version's), '#' starts a comment. Nothing when the text is damaged, with
// the reason in `error`.
std::optional<WindowSettings> parseSettings(std::string_view text, std::string& error);
std::string formatSettings(const WindowSettings& settings);

// Reads the file: nothing when there is none; a damaged file is ignored with
// one line on stderr.
std::optional<WindowSettings> loadSettings(const std::filesystem::path& file);
// Writes it through a temporary file renamed over it (a target that is not
// a regular file is written in place); false when that failed, with the
// reason in `why`.
bool saveSettings(const std::filesystem::path& file, const WindowSettings& settings,
                  std::string& why);

// The window's settings: the remembered ones where the command line said nothing.
void applySettings(const WindowSettings& saved, const WindowGiven& given, WindowSettings& config);
// True when the file would remember both alike (it keeps no --scale).
bool rememberedAlike(const WindowSettings& a, const WindowSettings& b);

} // namespace glyph
