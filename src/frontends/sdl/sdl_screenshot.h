// SPDX-License-Identifier: MIT
// Screenshots on F12: the PC's picture as a PNG file in the player's
// pictures folder, under a name that never replaces an earlier one.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pc/video/screen.h"

namespace glyph {

// Where the desktop keeps its folder settings: $XDG_CONFIG_HOME/user-dirs.dirs
// (when that is an absolute path), else ~/.config/user-dirs.dirs.
std::filesystem::path userDirsFile(const char* xdgConfigHome, const std::filesystem::path& home);

// The pictures folder: XDG_PICTURES_DIR from the text of user-dirs.dirs (its
// last setting, "$HOME/..." or an absolute path, shell-quoted), else ~/Pictures.
std::filesystem::path picturesDir(std::optional<std::string_view> userDirs,
                                  const std::filesystem::path& home);

// The same from this process's environment and files.
std::filesystem::path findPicturesDir();

// The picture as a screenshot keeps it: in the window's 4:3 shape, scaled
// sharply to 960 x 720 (an empty picture stays empty).
constexpr int screenshotWidth = 960;
constexpr int screenshotHeight = 720;
RgbImage screenshotPicture(const RgbImage& picture);

// glyph-leaps-YYYYMMDD-HHMMSS.png for the first try, then -2, -3...
std::string screenshotName(const std::tm& time, int attempt);

// Writes `image` into `dir` (made when missing) under the first name of that
// series not yet taken. The file written, or nothing when that failed.
std::optional<std::filesystem::path> saveScreenshot(const std::filesystem::path& dir,
                                                    const RgbImage& image, const std::tm& time);

} // namespace glyph
