// SPDX-License-Identifier: MIT
#include "media/png_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace glyph {
namespace {

std::filesystem::path outputFile(const char* name) {
    const std::filesystem::path folder = std::filesystem::path(GLYPH_TEST_OUTPUT) / "png";
    std::filesystem::create_directories(folder);
    return folder / name;
}

TEST(PngFile, ScreenPictureSurvivesARoundTrip) {
    Screen screen;
    screen.setGraphicsMode(true);
    screen.setColours(0, 0);
    screen.fillBox(10, 10, 100, 60, 1);
    screen.drawLine(0, 199, 319, 0, 2);
    screen.printText("ROUND TRIP", false);
    const RgbImage written = renderRgb(screen);

    const auto file = outputFile("round_trip.png");
    ASSERT_TRUE(writePng(file, written));
    RgbImage read;
    ASSERT_TRUE(readPng(file, read));
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.height, written.height);
    EXPECT_EQ(read.pixels, written.pixels);
}

TEST(PngFile, RefusesWhatIsNotAPicture) {
    RgbImage mismatched{.width = 4, .height = 4, .pixels = std::vector<std::uint32_t>(3)};
    EXPECT_FALSE(writePng(outputFile("mismatched.png"), mismatched));
    EXPECT_FALSE(writePng(outputFile("empty.png"), RgbImage{}));

    const auto garbage = outputFile("garbage.png");
    std::ofstream(garbage, std::ios::binary) << "not a png at all";
    RgbImage image{.width = 1, .height = 1, .pixels = {0x123456}};
    EXPECT_FALSE(readPng(garbage, image));
    EXPECT_FALSE(readPng(outputFile("missing.png"), image));
    EXPECT_EQ(image.pixels, std::vector<std::uint32_t>{0x123456}); // left as it was
}

// A script's shots: the same picture again into the file it was just
// written to leaves that file as it is (the same bytes, not replaced); a new
// picture, another file, or a file changed meanwhile is written as ever.
TEST(PngFile, ShotsOfAnUnchangedPictureIntoTheSameFileAreNotWrittenAgain) {
    namespace fs = std::filesystem;
    Screen screen;
    screen.setGraphicsMode(true);
    screen.fillBox(10, 10, 100, 60, 1);
    const RgbImage first = renderRgb(screen);
    const fs::path file = outputFile("shot.png");
    const fs::path other = outputFile("other_shot.png");
    fs::remove(file);
#ifdef _WIN32
    // Windows has no inode numbers: there the check of the same file holds
    // trivially, and the pictures' checks stay.
    const auto inode = [](const fs::path&) { return std::uint64_t(0); };
#else
    const auto inode = [](const fs::path& f) {
        struct stat st {};
        return std::uint64_t(::stat(f.c_str(), &st) == 0 ? st.st_ino : ino_t(0));
    };
#endif

    PngShots shots;
    ASSERT_TRUE(shots.write(file, first));
    const std::uint64_t written = inode(file);
    ASSERT_TRUE(shots.write(file, first));
    EXPECT_EQ(inode(file), written) << "the file holding the picture is not replaced";

    ASSERT_TRUE(shots.write(other, first));
    RgbImage read;
    ASSERT_TRUE(readPng(other, read));
    EXPECT_EQ(read.pixels, first.pixels);

    std::ofstream(file, std::ios::binary) << "changed by someone";
    ASSERT_TRUE(shots.write(file, first));
    ASSERT_TRUE(shots.write(file, first));
    ASSERT_TRUE(readPng(file, read));
    EXPECT_EQ(read.pixels, first.pixels) << "a file changed meanwhile is written again";

    screen.fillBox(0, 0, 5, 5, 2);
    const RgbImage second = renderRgb(screen);
    ASSERT_TRUE(shots.write(file, second));
    ASSERT_TRUE(readPng(file, read));
    EXPECT_EQ(read.pixels, second.pixels);
}

} // namespace
} // namespace glyph
