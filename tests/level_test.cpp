// SPDX-License-Identifier: MIT
// The level table and the step from one completed board to the next.
#include <gtest/gtest.h>

#include "game/actors/carpets.h"
#include "game/actors/player.h"
#include "game/progression/level.h"
#include "game_fixture.h"

namespace glyph::test {
namespace {

// Checks the values each level sets and the step from a completed board to the next. The rows of
// levelRows are run through applyLevelParams on a bare GameState filled with known values, so a
// field that a level should leave alone gives itself away if it changes. LevelBoardTest works on a
// started board instead: it calls completeLevel through its helper and then looks at the state,
// the map, the trace and the screen.
struct LevelRowCase {
    int level;
    float carpetsGone;
    float cobraSpeed;
    float urnAppearTick;
    float urnVanishTick; // 50 where the row keeps the value before it
    int scorpionOn;
    bool urnTimerRestarts;
    bool extraLife;
};

// Carpets are gone on the even levels up to 8 and present from level 9 on. Level 100 has the same
// values as 9 to 12, so high levels keep the last settings.
const LevelRowCase levelRows[] = {
    {2, 1, 0.25f, 15, 50, 0, true, false},  {3, 0, 0.25f, 20, 50, 1, false, false},
    {4, 1, 0.25f, 30, 50, 1, false, false}, {5, 0, 0.5f, 35, 55, 1, false, true},
    {6, 1, 0.5f, 35, 50, 1, false, false},  {7, 0, 1, 40, 50, 0, false, false},
    {8, 1, 1, 40, 50, 0, false, true},      {9, 0, 1, 45, 50, 1, false, false},
    {10, 0, 1, 45, 50, 1, false, false},    {11, 0, 1, 45, 50, 1, false, false},
    {12, 0, 1, 45, 50, 1, false, false},    {100, 0, 1, 45, 50, 1, false, false},
};

TEST(LevelTest, EachRowWritesItsFieldsAndLeavesTheOthers) {
    for (const LevelRowCase& row : levelRows) {
        GameState s;
        // Each row starts from a new state, which is why level 6 expects 50 here although a played
        // game would carry 55 over from level 5.
        s.urnVanishTick = 50;
        s.urnTimer = 1234;
        s.urnDone = 1;
        s.lives = 2;
        s.score = 777;
        applyLevelParams(s, float(row.level));
        SCOPED_TRACE(row.level);
        EXPECT_EQ(s.carpetsGone, row.carpetsGone);
        EXPECT_EQ(s.cobraSpeed, row.cobraSpeed);
        EXPECT_EQ(s.urnAppearTick, row.urnAppearTick);
        EXPECT_EQ(s.urnVanishTick, row.urnVanishTick);
        EXPECT_EQ(s.scorpionOn, row.scorpionOn);
        EXPECT_EQ(s.urnDone, 0);
        EXPECT_EQ(s.urnTimer, row.urnTimerRestarts ? 0 : 1234);
        EXPECT_EQ(s.lives, row.extraLife ? 3 : 2);
        EXPECT_EQ(s.score, 777);
    }
}

TEST(LevelTest, AGameThroughTwelveLevelsGainsTwoLives) {
    GameState s;
    setStartValues(s);
    // One state runs through all the levels. Levels 5 and 8 each add a life, taking the starting 2
    // to 4.
    for (int level = 2; level <= 12; ++level) applyLevelParams(s, float(level));
    EXPECT_EQ(s.lives, 4);
    EXPECT_EQ(s.urnVanishTick, 55); // from level 5 on
}

class LevelBoardTest : public ::testing::Test {
  protected:
    void SetUp() override { f.startBoard(); }

    // The state completeLevel finds: 21 blocks filled, the player off the screen.
    Phase complete(float level, float score) {
        GameState& s = f.game.state;
        // This is the level just finished, so complete(4, 0) leads into level 5.
        s.level = level;
        s.score = score;
        // Sets the count alone; no cells of the map are filled to match it.
        s.filledCount = blocksPerLevel;
        return completeLevel(f.game);
    }

    GameFixture f;
};

TEST_F(LevelBoardTest, CompletingPaysTheBonusAndStartsAFreshBoard) {
    GameState& s = f.game.state;
    s.urnTimer = 60;
    s.lives = 1;
    // A filled cell on the old board, to show below that the new one starts cleared.
    fillBlock(f.game, 6, 3);
    EXPECT_EQ(complete(1, 2100), Phase::play);
    // The bonus is 1000 times the finished level: 2100 + 1000 * 1.
    EXPECT_EQ(s.score, 3100);
    EXPECT_EQ(s.level, 2);
    EXPECT_EQ(s.filledCount, 0);
    EXPECT_EQ(s.gameOver, 0);
    EXPECT_EQ(s.lives, 1);
    EXPECT_EQ(s.urnTimer, 0); // entering level 2 restarts the urn's count
    EXPECT_EQ(f.game.map.at(6, 3), cellUnfilled);
    EXPECT_EQ(s.playerCol, 6);
    EXPECT_EQ(s.playerRow, 1);

    const auto levels = f.events("level");
    ASSERT_EQ(levels.size(), 1u);
    // The event carries the level being entered and the score with the bonus already added.
    EXPECT_EQ(field(levels[0], "level"), "2");
    EXPECT_EQ(field(levels[0], "score"), "3100");
    EXPECT_FALSE(f.events("tone").empty()); // the level tune
    EXPECT_TRUE(f.pc.music.background);
}

TEST_F(LevelBoardTest, TheBonusGrowsWithTheLevelAndExtraLivesComeAtFiveAndEight) {
    GameState& s = f.game.state;
    s.lives = 0;
    complete(4, 0);
    EXPECT_EQ(s.score, 4000);
    EXPECT_EQ(s.lives, 1);
    complete(7, 0);
    EXPECT_EQ(s.score, 7000);
    EXPECT_EQ(s.lives, 2);
    // Entering level 13 pays 12000 on top of the 100 but brings no further life.
    complete(12, 100);
    EXPECT_EQ(s.score, 12100);
    EXPECT_EQ(s.level, 13);
    EXPECT_EQ(s.lives, 2);
}

TEST_F(LevelBoardTest, EvenLevelsFromTenOnShowTheirCarpets) {
    complete(9, 0);
    ASSERT_EQ(f.game.state.level, 10);
    EXPECT_TRUE(carpetsShown(f.game));
    const Screen withCarpets = f.pc.screen;

    // The same board without carpets differs by exactly the two carpet pictures.
    f.game.state.carpetsGone = 1;
    // Blanks the screen from y 21 down, so the redraw starts without the old carpets; the rows
    // above stay as they are.
    f.pc.screen.fillBox(0, 21, 319, 199, 0);
    setUpLevel(f.game, SetUp::redraw);
    EXPECT_FALSE(carpetsShown(f.game));
    Screen& screen = f.pc.screen;
    // Adding both pictures by exclusive-or must give back the saved screen pixel for pixel.
    screen.putImage(233, rightCarpetY, f.game.pictures.CarpetShape, PutMode::exclusiveOr);
    screen.putImage(leftCarpetX, leftCarpetY, f.game.pictures.CarpetShape, PutMode::exclusiveOr);
    EXPECT_EQ(screen.raster(), withCarpets.raster());
}

} // namespace
} // namespace glyph::test
