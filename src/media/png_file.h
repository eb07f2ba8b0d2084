// SPDX-License-Identifier: MIT
// PNG pictures of the screen, written through libpng.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pc/video/screen.h"

namespace glyph {

// Written whole or not at all (files/safe_write.h); on failure `error`, when
// given, says why.
bool writePng(const std::filesystem::path& file, const RgbImage& image,
              std::string* error = nullptr);
bool readPng(const std::filesystem::path& file, RgbImage& image);

// A key script's screenshots: a picture that has not changed since the last
// shot is not made again, and one shot again into the file just written,
// which still holds it whole, is not written again (a script of thousands
// of shots spends neither the encoding nor the disk's flushes on them).
class PngShots {
  public:
    bool write(const std::filesystem::path& file, const RgbImage& image,
               std::string* error = nullptr);

  private:
    static bool holds(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

    RgbImage picture_;
    std::vector<std::uint8_t> encoded_;
    std::filesystem::path lastFile_;
};

} // namespace glyph
