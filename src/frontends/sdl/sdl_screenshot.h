// SPDX-License-Identifier: MIT
// Screenshots on F12: the PC's picture as a PNG file in the player's
// pictures folder, under a name that never replaces an earlier one.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "pc/video/screen.h"

namespace glyph {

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
