// SPDX-License-Identifier: MIT
// PNG pictures of the screen, written through libpng.
#pragma once

#include <filesystem>
#include <string>

#include "pc/video/screen.h"

namespace glyph {

// Written whole or not at all (files/safe_write.h); on failure `error`, when
// given, says why.
bool writePng(const std::filesystem::path& file, const RgbImage& image,
              std::string* error = nullptr);
bool readPng(const std::filesystem::path& file, RgbImage& image);

} // namespace glyph
