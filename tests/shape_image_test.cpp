// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/base/pictures.h"
#include "game/progression/level.h"
#include "game_fixture.h"
#include "pc/video/screen.h"
#include "pc/video/shape_image.h"
#include "program_run.h"

namespace glyph::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void writeFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A shape-file header claiming `length` data bytes, followed by `data`.
Bytes shapeFile(unsigned length, const Bytes& data, std::uint8_t marker = shapeFileMarker) {
    Bytes file{
        marker, 0x00, 0xB8, 0x00, 0x00, std::uint8_t(length & 0xFF), std::uint8_t(length >> 8)};
    for (std::uint8_t byte : data) file.push_back(byte);
    return file;
}

Bytes counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t(i + 1);
    return bytes;
}

constexpr std::size_t testRoom = 16;
constexpr std::uint8_t earlier = 0xAA; // what the store held before the load

struct LoadCase {
    const char* label;
    std::optional<Bytes> file; // nothing: no file at all
    bool loads;
    std::size_t copied; // leading store bytes taken from the file; the rest keep `earlier`
};

class ShapeFileLoad : public ::testing::TestWithParam<LoadCase> {};

// ctest shows a case by its name, not by its bytes.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.label;
}

TEST_P(ShapeFileLoad, FollowsTheFileRules) {
    const LoadCase& c = GetParam();
    const fs::path folder = scratchDir();
    if (c.file) writeFile(folder / "PIC.BAS", *c.file);
    ShapeImage image(testRoom);
    std::fill(image.store().begin(), image.store().end(), earlier);

    EXPECT_EQ(loadShapeFile(folder, "PIC", image), c.loads);

    ASSERT_EQ(image.room(), testRoom);
    for (std::size_t i = 0; i < testRoom; ++i) {
        const std::uint8_t want = i < c.copied ? std::uint8_t(i + 1) : earlier;
        EXPECT_EQ(image.store()[i], want) << "store byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeFileLoad,
    ::testing::Values(
        LoadCase{"missing", std::nullopt, false, 0}, LoadCase{"empty", Bytes{}, false, 0},
        LoadCase{"markerZero", shapeFile(4, counting(4), 0x00), false, 0},
        LoadCase{"headerCutShort", Bytes{shapeFileMarker, 0x00, 0xB8}, false, 0},
        LoadCase{"lengthZero", shapeFile(0, counting(4)), false, 0},
        LoadCase{"lengthOneAboveRoom", shapeFile(testRoom + 1, counting(testRoom + 1)), false, 0},
        LoadCase{"lengthHuge", shapeFile(0xFFFF, counting(64)), false, 0},
        LoadCase{"dataCutShort", shapeFile(10, counting(6)), false, 6},
        LoadCase{"partOfTheRoom", shapeFile(5, counting(5)), true, 5},
        LoadCase{"wholeRoom", shapeFile(testRoom, counting(testRoom)), true, testRoom},
        LoadCase{"extraBytesIgnored", shapeFile(5, counting(12)), true, 5}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(ShapeFileName, ANameWithoutExtensionGetsBas) {
    const fs::path folder = scratchDir();
    writeFile(folder / "GSHP1.BAS", shapeFile(4, {2, 0, 1, 0}));
    writeFile(folder / "PIC.DAT", shapeFile(4, {4, 0, 1, 0}));
    ShapeImage image(8);

    EXPECT_TRUE(loadShapeFile(folder, "GSHP1", image));
    EXPECT_EQ(image.widthBits(), 2);
    EXPECT_TRUE(loadShapeFile(folder, "PIC.DAT", image)) << "an extension given is kept";
    EXPECT_EQ(image.widthBits(), 4);
    EXPECT_FALSE(loadShapeFile(folder, "PIC", image)) << "PIC means PIC.BAS";
}

// The archaeologist as drawn in the game's data: '.' 0, '+' 2, '#' 3.
const char* const playerPicture[23] = {
    "........######.........", ".......########........", "......##########.......",
    ".....#.#.####.#.#......", "...################....", ".####################..",
    "....#............#.....", "###.#...#...#....#.###.", "#++#.#..##..##..#.#++#.",
    "#+++##..........##+++#.", ".#+++##...##...##+++#..", "..#++++#..##..#++++#...",
    "...#++++#....#++++#....", "...##++++####++++#.....", ".....#++++++++++#......",
    ".....#..........#......", ".....#++++##++++#......", ".....#++##..##++#......",
    ".....####....####......", "......###....###.......", ".....##.#....#.###.....",
    ".######.#....#.#######.", "#########....##########",
};

TEST(PlayerShape, StoreHoldsTheArchaeologist) {
    Pictures pictures;
    ShapeImage& image = pictures.PlayerShape;
    buildPlayerShape(image);

    EXPECT_EQ(playerShapeWords[0], 46);
    EXPECT_EQ(playerShapeWords[1], 23);
    ASSERT_TRUE(image.drawable());
    EXPECT_EQ(image.widthPixels(), 23);
    EXPECT_EQ(image.height(), 23);
    EXPECT_EQ(image.rowBytes(), 6);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 23; ++x) {
            const char c = playerPicture[y][x];
            const int want = c == '#' ? 3 : c == '+' ? 2 : 0;
            EXPECT_EQ(image.pixel(x, y), want) << "pixel " << x << "," << y;
        }
        EXPECT_EQ(image.pixel(23, y), 0) << "filler of row " << y;
    }
    // Words go in low byte first: row 1 is 00 00 FF F0 00 00.
    const auto store = image.store();
    EXPECT_EQ((Bytes{store.begin() + 4, store.begin() + 10}),
              (Bytes{0x00, 0x00, 0xFF, 0xF0, 0x00, 0x00}));
    EXPECT_EQ((Bytes{store.begin() + 136, store.begin() + 142}),
              (Bytes{0xFF, 0xFF, 0xC0, 0x3F, 0xFF, 0xFC}))
        << "row 23";
    EXPECT_TRUE(std::all_of(store.begin() + 142, store.end(), [](auto b) { return b == 0; }))
        << "142 bytes used of the 162 of its room";
}

TEST(ShapeImageDraw, AHeaderClaimingMoreThanTheRoomIsNeverDrawn) {
    ShapeImage image(16);
    const Bytes header{46, 0, 23, 0}; // 23 x 23 wants 142 bytes
    std::copy(header.begin(), header.end(), image.store().begin());
    EXPECT_FALSE(image.drawable());

    Screen screen;
    screen.setGraphicsMode(true);
    const auto before = screen.raster();
    EXPECT_FALSE(screen.putImage(10, 10, image, PutMode::copy));
    EXPECT_EQ(screen.raster(), before);

    const Bytes fits{8, 0, 12, 0}; // 4 x 12: one byte a row, exactly 16 bytes
    std::copy(fits.begin(), fits.end(), image.store().begin());
    EXPECT_TRUE(image.drawable());
}

// Puts draw from the picture unpacked one byte a pixel; a store changed
// after a put, even through a span taken before it, must be drawn as it now is.
TEST(ShapeImageDraw, APictureChangedAfterAPutIsPutAsItNowIs) {
    ShapeImage image(4 + 2 * 3);
    const auto store = image.store();
    const Bytes picture{12, 0, 3, 0, 0x1B, 0x80, 0xE4, 0x00, 0x00, 0x40}; // 6 x 3
    std::copy(picture.begin(), picture.end(), store.begin());
    Screen screen;
    screen.setGraphicsMode(true);
    ASSERT_TRUE(screen.putImage(10, 20, image, PutMode::copy));
    EXPECT_EQ(screen.pixel(13, 20), 3);
    EXPECT_EQ(screen.pixel(14, 20), 2);
    EXPECT_EQ(screen.pixel(10, 21), 3);
    EXPECT_EQ(screen.pixel(14, 22), 1);

    // Now 4 x 3, one byte a row: 3 0 0 0 / 2 0 0 0 / 3 2 1 0.
    store[0] = 8;
    store[4] = 0xC0;
    store[5] = 0x80;
    store[6] = 0xE4;
    ASSERT_TRUE(screen.putImage(10, 20, image, PutMode::exclusiveOr));
    EXPECT_EQ(screen.pixel(10, 20), 0 ^ 3);
    EXPECT_EQ(screen.pixel(13, 20), 3 ^ 0);
    EXPECT_EQ(screen.pixel(10, 21), 3 ^ 2);
    EXPECT_EQ(screen.pixel(11, 22), 0 ^ 2);
    EXPECT_EQ(screen.pixel(14, 20), 2) << "beyond the narrower picture";
    EXPECT_EQ(screen.pixel(14, 22), 1) << "beyond the narrower picture";
}

TEST(ShapeFileMake, RoundTripsThroughTheLoader) {
    // 5 x 3: ten bits a row, so two bytes with six filler bits.
    const Bytes pixels{1, 2, 3, 0, 1, //
                       3, 3, 3, 3, 3, //
                       0, 0, 0, 0, 2};
    const Bytes file = makeShapeFile(5, 3, pixels);
    ASSERT_EQ(file.size(), shapeFileHeaderSize + 10);
    EXPECT_EQ(file[0], shapeFileMarker);
    EXPECT_EQ(file[5], 10) << "length word: 4 + 3 rows of 2 bytes";
    EXPECT_EQ(file[6], 0);
    EXPECT_EQ((Bytes{file.begin() + 7, file.end()}),
              (Bytes{10, 0, 3, 0, 0b01101100, 0b01000000, 0xFF, 0b11000000, 0x00, 0b10000000}));

    const fs::path folder = scratchDir();
    writeFile(folder / "PIC.BAS", file);
    ShapeImage image(10);
    ASSERT_TRUE(loadShapeFile(folder, "PIC", image));
    ASSERT_TRUE(image.drawable());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image.pixel(x, y), pixels[std::size_t(y * 5 + x)]);
}

TEST(ShapeFileMake, RefusesPixelsThatDoNotMatchTheSize) {
    EXPECT_TRUE(makeShapeFile(3, 2, Bytes(5)).empty());
    EXPECT_TRUE(makeShapeFile(-1, 2, Bytes{}).empty());
    EXPECT_EQ(makeShapeFile(0, 0, Bytes{}).size(), shapeFileHeaderSize + 4);
}

// ---- The shape files built from assets/*.txt ----

struct Spot {
    int x, y;
};

// Every block of the pyramid.
std::vector<Spot> blockSpots() {
    std::vector<Spot> spots;
    for (int r = 1; r <= 6; ++r)
        for (int c = 7 - r; c <= 5 + r; c += 2) spots.push_back({c, r});
    return spots;
}

bool fitsOnScreen(const ShapeImage& image, Spot at) {
    return at.x >= 0 && at.y >= 0 && at.x + image.widthPixels() <= screenWidth &&
           at.y + image.height() <= screenHeight;
}

struct Shipped {
    const char* file;
    ShapeImage Pictures::*image;
    std::optional<int> castY; // the cast list puts it at x = 200
    std::vector<Spot> (*places)();
};

const Shipped shipped[] = {
    {"GSHP1", &Pictures::GhostShape, 60,
     [] {
         std::vector<Spot> s;
         for (Spot b : blockSpots()) s.push_back({40 + 15 * b.x, -1 + 26 * b.y});
         return s;
     }},
    {"GSHP2", &Pictures::CobraShape, 80,
     [] {
         std::vector<Spot> s;
         for (Spot b : blockSpots()) s.push_back({60 + 15 * b.x, -8 + 26 * b.y});
         return s;
     }},
    {"GSHP3", &Pictures::SideShape, std::nullopt,
     [] {
         return std::vector<Spot>{{1, 70}, {220, 70}};
     }},
    {"GSHP4", &Pictures::CarpetShape, 150,
     [] {
         return std::vector<Spot>{{233, 147}, {61, 147}, {173, 43}, {121, 43}};
     }},
    {"GSHP5", &Pictures::UrnShape, 130,
     [] {
         return std::vector<Spot>{{152, 19}, {120, 5}};
     }},
    {"GSHP6", &Pictures::ScorpionShape, 110,
     [] {
         return std::vector<Spot>{{151, 86}};
     }},
};

class ShippedShape : public ::testing::TestWithParam<Shipped> {};

void PrintTo(const Shipped& s, std::ostream* out) {
    *out << s.file;
}

TEST_P(ShippedShape, LoadsAndFitsWhereverTheGamePutsIt) {
    const Shipped& s = GetParam();
    Pictures pictures;
    ShapeImage& image = pictures.*s.image;
    ASSERT_TRUE(loadShapeFile(GLYPH_TEST_ASSETS, s.file, image));
    ASSERT_TRUE(image.drawable());
    EXPECT_GT(image.widthPixels(), 0);
    EXPECT_GT(image.height(), 0);
    if (s.castY) {
        EXPECT_LE(image.widthPixels(), 120);
        EXPECT_TRUE(fitsOnScreen(image, {200, *s.castY})) << "cast list";
    }
    for (Spot at : s.places())
        EXPECT_TRUE(fitsOnScreen(image, at)) << "put at " << at.x << "," << at.y;
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedShape, ::testing::ValuesIn(shipped),
                         [](const auto& test) { return std::string(test.param.file); });

TEST(ShippedShapeBounds, FiguresKeepClearOfWhatTheyMustNotTouch) {
    Pictures p;
    ASSERT_TRUE(loadShapeFile(GLYPH_TEST_ASSETS, "GSHP3", p.SideShape));
    ASSERT_TRUE(loadShapeFile(GLYPH_TEST_ASSETS, "GSHP4", p.CarpetShape));
    ASSERT_TRUE(loadShapeFile(GLYPH_TEST_ASSETS, "GSHP5", p.UrnShape));

    // The decoration stands on the ground line at y = 180 and, low down, keeps
    // to its right part, off the pyramid's flank and the carpet stands.
    const ShapeImage& side = p.SideShape;
    EXPECT_LE(side.widthPixels(), 58);
    EXPECT_LE(side.height(), 110);
    for (int y = 52; y < side.height(); ++y)
        for (int x = 0; x < std::min(33, side.widthPixels()); ++x)
            EXPECT_EQ(side.pixel(x, y), 0) << "side pixel " << x << "," << y;

    // The left carpet ends before the pyramid's first edge at x = 82.
    EXPECT_LE(61 + p.CarpetShape.widthPixels(), 82);

    // A collected-urn icon lies inside the top bar above its lower strip, which
    // every new board repaints, and does not reach the next icon 10 pixels on.
    EXPECT_LE(5 + p.UrnShape.height(), 16);
    EXPECT_LE(p.UrnShape.widthPixels(), 10);
}

// The side decorations are copied before the pyramid and the ground are drawn:
// they must stand on background only, so that no face or ground fill is
// stopped or changed by them, and nothing of the board may cover them.
TEST(ShippedShapeBounds, SideDecorationsLeaveTheBoardAsItIs) {
    GameFixture with;
    GameFixture without;
    for (GameFixture* f : {&with, &without}) {
        setStartValues(f->game.state);
        f->game.state.scorpionOn = 1; // every figure of the set-up on the board
        f->pc.screen.setGraphicsMode(true);
        f->pc.screen.setColours(0, 0);
        loadPictures(f->game);
    }
    without.game.pictures.SideShape = ShapeImage(without.game.pictures.SideShape.room());
    setUpLevel(with.game, SetUp::full);
    setUpLevel(without.game, SetUp::full);

    const ShapeImage& side = with.game.pictures.SideShape;
    ASSERT_GT(side.height(), 0);
    const Screen& a = with.pc.screen;
    const Screen& b = without.pc.screen;
    int differ = 0;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            int sideValue = 0;
            for (int left : {1, 220}) {
                const int sx = x - left, sy = y - 70;
                if (sx >= 0 && sy >= 0 && sx < side.widthPixels() && sy < side.height())
                    sideValue |= side.pixel(sx, sy);
            }
            // Where the decoration has a pixel the bare board is background and
            // nothing of the board is drawn over it; elsewhere the two agree.
            const bool same = sideValue != 0 ? a.pixel(x, y) == sideValue && b.pixel(x, y) == 0
                                             : a.pixel(x, y) == b.pixel(x, y);
            if (!same && differ++ < 10)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(a.pixel(x, y))
                              << " with the decorations, " << int(b.pixel(x, y))
                              << " without, decoration " << sideValue;
        }
    }
    EXPECT_EQ(differ, 0);
}

} // namespace
} // namespace glyph::test
