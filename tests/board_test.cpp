// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "game/actors/player.h"
#include "game/progression/level.h"
#include "game_fixture.h"
#include "golden.h"

namespace glyph::test {
namespace {

struct Block {
    int c, r;
};

std::vector<Block> blocks() {
    std::vector<Block> all;
    for (int r = 1; r <= 6; ++r)
        for (int c = 7 - r; c <= 5 + r; c += 2) all.push_back({c, r});
    return all;
}

TEST(BoardTest, MapHoldsTwentyOneBlocksAndTheTwoStands) {
    GameFixture f;
    f.game.map.reload();
    int unfilled = 0;
    for (int r = -1; r <= 7; ++r)
        for (int c = 0; c < mapColumns; ++c) unfilled += f.game.map.at(c, r) == cellUnfilled;
    EXPECT_EQ(unfilled, 21);
    for (Block b : blocks()) EXPECT_EQ(f.game.map.at(b.c, b.r), cellUnfilled) << b.c << "," << b.r;
    EXPECT_EQ(f.game.map.at(0, 5), cellLeftStand);
    EXPECT_EQ(f.game.map.at(12, 5), cellRightStand);
    EXPECT_EQ(f.game.map.at(6, 0), cellOff);
    EXPECT_EQ(f.game.map.at(6, 7), cellOff);
    EXPECT_EQ(f.game.map.at(6, -1), cellFilled) << "map row 0 is never loaded";
    EXPECT_EQ(f.game.map.at(-1, 3), cellOff) << "outside the table reads as off the pyramid";
    EXPECT_EQ(f.game.map.at(13, 3), cellOff);
}

// The board's geometry, checked at points that every correct drawing has.
TEST(BoardTest, EveryCubeHasAnEmptyTopAndPaintedSides) {
    GameFixture f("", false);
    f.startBoard();
    putPlayer(f.game); // the figure on the top block hides part of it
    const Screen& s = f.pc.screen;
    for (Block b : blocks()) {
        const int x = blockX(b.c), y = blockY(b.r);
        SCOPED_TRACE(testing::Message() << "block " << b.c << "," << b.r);
        EXPECT_EQ(s.pixel(59 + 15 * b.c, 10 + 27 * b.r), 0) << "top face unfilled";
        EXPECT_EQ(s.pixel(x + 7, y - 9), 3) << "right face";
        EXPECT_EQ(s.pixel(x - 7, y - 9), 1) << "left face";
        EXPECT_EQ(s.pixel(x, y - 18), 2) << "front edge";
        EXPECT_EQ(s.pixel(x, y - 36), 2) << "top corner";
    }
    EXPECT_EQ(s.pixel(2, 185), 3) << "ground";
    EXPECT_EQ(s.pixel(97, 195), 3) << "notch between the bottom cubes";
    EXPECT_EQ(s.pixel(300, 190), 3);
    EXPECT_EQ(s.pixel(30, 179), 0) << "above the ground line";
    EXPECT_EQ(s.pixel(30, 180), 2) << "ground line";
    EXPECT_EQ(s.pixel(160, 10), 2) << "top bar";
    EXPECT_EQ(s.pixel(0, 100), 2);
    EXPECT_EQ(s.pixel(319, 100), 2);
    EXPECT_EQ(s.pixel(150, 199), 2) << "frame";
}

TEST(BoardTest, LevelOneBoardMatchesGoldenPictures) {
    {
        GameFixture f("", false);
        f.startBoard();
        EXPECT_TRUE(matchesGolden(f.pc.screen, "board_no_shapes"));
    }
    {
        GameFixture f;
        f.startBoard();
        EXPECT_TRUE(matchesGolden(f.pc.screen, "board_level1"));
    }
}

TEST(BoardTest, FillBlockTurnsExactlyOneTopFaceSolid) {
    for (Block b : blocks()) {
        GameFixture f("", false);
        f.startBoard();
        putPlayer(f.game); // off the screen whenever a block is filled
        const auto before = f.pc.screen.raster();
        fillBlock(f.game, b.c, b.r);
        const auto& after = f.pc.screen.raster();
        SCOPED_TRACE(testing::Message() << "block " << b.c << "," << b.r);
        int changed = 0;
        for (int i = 0; i < screenWidth * screenHeight; ++i) {
            const std::size_t at = std::size_t(i);
            if (before[at] == after[at]) continue;
            ++changed;
            const int x = i % screenWidth, y = i / screenWidth;
            ASSERT_EQ(before[at], 0);
            ASSERT_EQ(after[at], 2);
            // Inside the top face's rhombus.
            ASSERT_LE(std::abs(x - blockX(b.c)) * 9 + std::abs(y - (blockY(b.r) - 27)) * 15, 135)
                << x << "," << y;
        }
        EXPECT_GT(changed, 150);
        EXPECT_EQ(f.game.map.at(b.c, b.r), cellFilled);
        EXPECT_EQ(f.game.state.filledCount, 1);
    }
}

TEST(BoardTest, RedrawFormKeepsTheTopBarTextAndRepaintsItsLowerStrip) {
    GameFixture f("", false);
    f.startBoard();
    f.pc.screen.locate(2, 2);
    f.pc.screen.printText("SCORE  700", true);
    f.pc.screen.fillBox(0, 17, 319, 18, 0); // what figures leave in the strip
    const auto before = f.pc.screen.raster();
    f.pc.screen.fillBox(0, 21, 319, 199, 0);
    setUpLevel(f.game, SetUp::redraw);
    const auto& after = f.pc.screen.raster();
    for (std::size_t i = 0; i < 16 * screenWidth; ++i) ASSERT_EQ(before[i], after[i]) << i;
    // The strip is solid but for the top rows of the player on the top block.
    putPlayer(f.game);
    for (std::size_t i = 16 * screenWidth; i < 21 * screenWidth; ++i) ASSERT_EQ(after[i], 2) << i;
}

// A board after the first is copied from a kept picture. Whatever the top bar
// holds, the copy must give the pixels and the current point a drawing gives;
// a play area that is not blank, text mode or a changed decoration must not
// use a picture that does not fit.
TEST(BoardTest, TheKeptBoardPictureGivesThePixelsOfADrawing) {
    struct Case {
        const char* name;
        bool withShapes;
        int strayPixelAt; // raster index set to 1 before the board, or -1
        bool textMode;
        bool changeDecoration;
    };
    const Case cases[] = {
        {"blank play area", true, -1, false, false},
        {"blank play area, no shape files", false, -1, false, false},
        {"a pixel left in the play area", true, 100 * screenWidth + 40, false, false},
        {"a pixel left in the last corner", true, screenWidth * screenHeight - 1, false, false},
        {"text mode", true, -1, true, false},
        {"decoration changed", true, -1, false, true},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture f("", c.withShapes);
        f.startBoard();
        BoardPicture& picture = f.game.boardPicture;
        ASSERT_TRUE(picture.made);
        ShapeImage& side = f.game.pictures.SideShape;
        if (c.changeDecoration && side.drawable())
            side.store()[10] = std::uint8_t(side.store()[10] ^ 0x5a);
        for (int round = 0; round < 3; ++round) {
            Screen start;
            if (c.textMode) {
                start.setTextMode(40);
            } else {
                start.setGraphicsMode(true);
            }
            // Anything at all in the top bar, as scores, urns and figures leave it.
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < screenWidth; ++x) start.setPixel(x, y, int(random() % 4));
            if (c.strayPixelAt >= 0)
                start.setPixel(c.strayPixelAt % screenWidth, c.strayPixelAt / screenWidth, 1);
            Screen drawn = start;
            drawScenery(drawn, side);
            Screen copied = start;
            putScenery(copied, side, picture);
            ASSERT_EQ(copied.raster(), drawn.raster()) << "round " << round;
            EXPECT_EQ(copied.currentPoint(), drawn.currentPoint());
        }
    }
}

} // namespace
} // namespace glyph::test
