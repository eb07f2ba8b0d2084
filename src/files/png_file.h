// SPDX-License-Identifier: MIT
// PNG pictures of the screen, written through libpng.
#pragma once

#include <filesystem>

#include "pc/video/screen.h"

namespace glyph {

bool writePng(const std::filesystem::path& file, const RgbImage& image);
bool readPng(const std::filesystem::path& file, RgbImage& image);

} // namespace glyph
