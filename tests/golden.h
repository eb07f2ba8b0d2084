// SPDX-License-Identifier: MIT
// Golden pictures: compared pixel for pixel; a picture that differs is written
// out beside the test output as PNG so that a person can look at it.
// GLYPH_UPDATE_GOLDEN=1 writes the current picture as the new golden one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/png_file.h"
#include "pc/video/screen.h"

namespace glyph::test {

inline ::testing::AssertionResult matchesGolden(const Screen& screen, const std::string& name) {
    namespace fs = std::filesystem;
    const RgbImage actual = renderRgb(screen);
    const fs::path golden = fs::path(GLYPH_TEST_DATA).parent_path() / "golden" / (name + ".png");
    if (const char* update = std::getenv("GLYPH_UPDATE_GOLDEN"); update && *update == '1') {
        writePng(golden, actual);
        return ::testing::AssertionSuccess();
    }
    RgbImage expected;
    if (!readPng(golden, expected))
        return ::testing::AssertionFailure() << "no golden picture " << golden;
    int differ = 0;
    std::string first;
    if (expected.width == actual.width && expected.height == actual.height) {
        for (int i = 0; i < actual.width * actual.height; ++i) {
            if (expected.pixels[std::size_t(i)] == actual.pixels[std::size_t(i)]) continue;
            if (differ++ == 0)
                first = "first at (" + std::to_string(i % actual.width) + ", " +
                        std::to_string(i / actual.width) + ")";
        }
        if (differ == 0) return ::testing::AssertionSuccess();
    }
    fs::create_directories(GLYPH_TEST_OUTPUT);
    const fs::path out = fs::path(GLYPH_TEST_OUTPUT) / (name + ".actual.png");
    writePng(out, actual);
    return ::testing::AssertionFailure() << name << ": " << differ << " pixels differ, " << first
                                         << "; the picture is in " << out;
}

} // namespace glyph::test
