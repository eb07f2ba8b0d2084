// SPDX-License-Identifier: MIT
// Scripted games on one board, checked through the trace. With skill 1 a
// pass lasts two ticks: pass n starts at tick 2(n - 1), and a key scripted at
// tick 2n - 3 or 2n - 2 is taken by the key poll of pass n.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/actors/player.h"
#include "game/base/urn.h"
#include "game/flow/main_loop.h"
#include "game/progression/level.h"
#include "game_fixture.h"

namespace glyph::test {
namespace {

// Runs passes until one hands over or `passes` have run.
Outcome runPasses(GameFixture& f, int passes) {
    for (int i = 0; i < passes; ++i)
        if (Outcome o = mainLoopPass(f.game); handsOver(o)) return o;
    return Outcome::carryOn;
}

std::string passField(const GameFixture& f, int n, const std::string& name) {
    const auto passes = f.events("pass");
    return n <= int(passes.size()) ? field(passes[std::size_t(n - 1)], name) : "missing";
}

// Fills every block but the ones listed, with the player's figure off the
// screen as it is whenever the game fills a block.
void fillAllBut(GameFixture& f, std::vector<std::pair<int, int>> keep) {
    putPlayer(f.game);
    for (int r = 1; r <= 6; ++r)
        for (int c = 7 - r; c <= 5 + r; c += 2)
            if (std::find(keep.begin(), keep.end(), std::pair{c, r}) == keep.end())
                fillBlock(f.game, c, r);
    putPlayer(f.game);
}

// Moves the standing player to (c, r) without the landing rules.
void placePlayer(GameFixture& f, float c, float r) {
    putPlayer(f.game);
    f.game.state.playerCol = c;
    f.game.state.playerRow = r;
    putPlayer(f.game);
}

TEST(MainLoopTest, GhostStartsItsHopWithoutADrawAndDrawsInTheThirdPass) {
    GameFixture f;
    f.startBoard();
    ASSERT_EQ(runPasses(f, 4), Outcome::carryOn);
    EXPECT_EQ(passField(f, 1, "ghost"), "[7,2]");
    EXPECT_EQ(passField(f, 2, "ghost"), "[7.5,1.5]");
    EXPECT_EQ(passField(f, 3, "ghost"), "[8,3]");
    // Two draws in all: the cobra's first decision in pass 1, the ghost's hop
    // in pass 3 (0.178 of the second draw: left).
    EXPECT_EQ(f.pc.random.state, 2987687u);
    EXPECT_EQ(passField(f, 4, "ghost"), "[7.5,2.5]");
}

TEST(MainLoopTest, CobraFirstDecisionGoesUpAndToTheSideByChance) {
    GameFixture f;
    f.startBoard();
    ASSERT_EQ(runPasses(f, 5), Outcome::carryOn);
    // Player above in its column; the first draw (0.168) picks the left.
    EXPECT_EQ(passField(f, 1, "cobra"), "[6,5]");
    EXPECT_EQ(passField(f, 2, "cobra"), "[5.75,4.75]");
    EXPECT_EQ(passField(f, 5, "cobra"), "[5,4]");
}

TEST(MainLoopTest, PassRunsLandingStatusPollUrnWaitGhostWaitCobraInOrder) {
    GameFixture f("1 DOWN\n");
    f.startBoard();
    ASSERT_EQ(runPasses(f, 3), Outcome::carryOn);
    // Pass 2 starts at tick 2, takes the key and sounds the take-off before
    // either wait; the landing click opens pass 3 at tick 4.
    std::istringstream in(f.traceText.str());
    std::vector<std::string> pass2;
    for (std::string line; std::getline(in, line);) {
        if (field(line, "t") == "2" || field(line, "t") == "3" || field(line, "t") == "4")
            pass2.push_back(line);
    }
    ASSERT_GE(pass2.size(), 5u);
    EXPECT_EQ(field(pass2[0], "ev"), "\"pass\"");
    EXPECT_EQ(field(pass2[0], "n"), "2");
    EXPECT_EQ(field(pass2[1], "ev"), "\"key\"");
    EXPECT_EQ(field(pass2[1], "op"), "\"poll\"");
    EXPECT_EQ(field(pass2[2], "ev"), "\"tone\"");
    EXPECT_EQ(field(pass2[2], "f"), "60");
    EXPECT_EQ(field(pass2[3], "ev"), "\"pass\"");
    EXPECT_EQ(field(pass2[3], "t"), "4");
    EXPECT_EQ(field(pass2[4], "ev"), "\"tone\"");
    EXPECT_EQ(field(pass2[4], "f"), "40");
    // The ghost moved after the first wait, the cobra after the second.
    EXPECT_EQ(passField(f, 3, "player"), "[5.5,1.5]");
    EXPECT_EQ(f.game.state.playerCol, 5);
    EXPECT_EQ(f.game.state.score, 100);
}

TEST(MainLoopTest, HeldKeyJumpsOncePerPass) {
    std::string keys;
    for (int t = 1; t <= 12; ++t) keys += std::to_string(t) + " DOWN\n";
    GameFixture f(keys);
    f.startBoard();
    // Down-left from the top: five blocks, then off the pyramid at (0, 7).
    EXPECT_EQ(runPasses(f, 10), Outcome::fellOff);
    EXPECT_EQ(passField(f, 2, "player"), "[6,1]");
    EXPECT_EQ(passField(f, 3, "player"), "[5.5,1.5]");
    EXPECT_EQ(passField(f, 4, "player"), "[4.5,2.5]");
    EXPECT_EQ(passField(f, 7, "player"), "[1.5,5.5]");
    const auto fills = f.events("fill");
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(field(fills[0], "at"), "[5,2]");
    EXPECT_EQ(field(fills[4], "at"), "[1,6]");
    EXPECT_EQ(field(fills[4], "score"), "500");
    EXPECT_EQ(f.events("pass").size(), 8u) << "the fall ends the eighth pass at its landing";
}

TEST(MainLoopTest, KeyTypedInTheAirStartsTheNextJumpAndTheRestAreDiscarded) {
    GameFixture f("1 DOWN\n3 RIGHT LEFT LEFT\n");
    f.startBoard();
    ASSERT_EQ(runPasses(f, 6), Outcome::carryOn);
    EXPECT_EQ(passField(f, 3, "player"), "[5.5,1.5]");
    EXPECT_EQ(passField(f, 4, "player"), "[5.5,2.5]") << "landed on (5, 2), off again to the right";
    EXPECT_EQ(passField(f, 5, "player"), "[6,3]");
    EXPECT_EQ(passField(f, 6, "player"), "[6,3]") << "the two LEFT keys were thrown away";
    EXPECT_EQ(f.events("key").size(), 2u);
}

TEST(MainLoopTest, NonDirectionKeysAreTakenAndDoNothing) {
    GameFixture f("1 \"x\"\n3 SPACE\n5 F1\n");
    f.startBoard();
    ASSERT_EQ(runPasses(f, 5), Outcome::carryOn);
    EXPECT_EQ(f.events("key").size(), 3u);
    EXPECT_TRUE(f.events("tone").empty());
    EXPECT_EQ(passField(f, 5, "player"), "[6,1]");
}

TEST(MainLoopTest, UrnComesAfterTenPassesAndGoesAfterFifty) {
    GameFixture f;
    f.startBoard();
    // Keep the player out of every figure's way: the urn timer does not
    // depend on him, and no figure reaches row 0 when the cobra stands still.
    placePlayer(f, 5, 0);
    f.game.state.cobraSpeed = 0;
    const auto empty = f.pc.screen.raster();
    ASSERT_EQ(runPasses(f, 9), Outcome::carryOn);
    EXPECT_EQ(f.game.state.urnPresent, 0);
    ASSERT_EQ(runPasses(f, 1), Outcome::carryOn);
    EXPECT_EQ(f.game.state.urnPresent, 1);
    EXPECT_EQ(f.game.state.urnTimer, 10);
    EXPECT_NE(f.pc.screen.pixel(urnX + 5, urnY + 10), empty[(urnY + 10) * screenWidth + urnX + 5]);
    ASSERT_EQ(runPasses(f, 40), Outcome::carryOn);
    EXPECT_EQ(f.game.state.urnPresent, 0);
    EXPECT_EQ(f.game.state.urnDone, 1);
    ASSERT_EQ(runPasses(f, 10), Outcome::carryOn);
    EXPECT_EQ(f.game.state.urnTimer, 50) << "the timer stands still";
    EXPECT_EQ(passField(f, 11, "urnPresent"), "1");
    EXPECT_EQ(passField(f, 51, "urnDone"), "1");
}

TEST(MainLoopTest, UrnTimerWrapsAt16Bits) {
    GameFixture f;
    f.startBoard();
    f.game.state.urnTimer = 32767;
    urnTimerStep(f.game);
    EXPECT_EQ(f.game.state.urnTimer, -32768);
}

TEST(MainLoopTest, CobraCatchesOnArrival) {
    GameFixture f;
    f.startBoard();
    f.game.state.cobraSpeed = 1;
    const Outcome o = runPasses(f, 10);
    EXPECT_EQ(o, Outcome::caughtByCobra);
    EXPECT_EQ(f.game.state.cobraCol, 6);
    EXPECT_EQ(f.game.state.cobraRow, 1);
}

TEST(MainLoopTest, LandingOnTheCobraFillsTheBlockThenCatches) {
    GameFixture f("1 DOWN\n3 RIGHT\n5 DOWN\n7 RIGHT\n");
    f.startBoard();
    f.game.state.cobraSpeed = 0; // it stays on (6, 5)
    const Outcome o = runPasses(f, 10);
    EXPECT_EQ(o, Outcome::caughtByCobra);
    EXPECT_EQ(f.events("pass").size(), 6u);
    EXPECT_EQ(f.game.state.playerCol, 6);
    EXPECT_EQ(f.game.state.playerRow, 5);
    EXPECT_EQ(f.game.state.score, 400) << "the fill rule comes before the catch";
}

TEST(MainLoopTest, ScorpionGuardsItsBlockUntilTheTwentiethFill) {
    {
        GameFixture f("1 RIGHT\n");
        f.startBoard();
        f.game.state.scorpionOn = 1;
        setUpLevel(f.game, SetUp::full);
        placePlayer(f, 5, 2);
        EXPECT_EQ(runPasses(f, 4), Outcome::caughtByScorpion);
        EXPECT_EQ(f.game.map.at(6, 3), cellUnfilled);
        EXPECT_EQ(f.game.state.score, 0);
    }
    {
        GameFixture f("1 DOWN\n");
        f.startBoard();
        f.game.state.scorpionOn = 1;
        setUpLevel(f.game, SetUp::full);
        fillAllBut(f, {{6, 3}, {5, 2}});
        ASSERT_EQ(f.game.state.filledCount, 19);
        const auto withScorpion = f.pc.screen.raster();
        EXPECT_EQ(runPasses(f, 3), Outcome::carryOn);
        EXPECT_EQ(f.game.state.filledCount, 20);
        EXPECT_EQ(f.game.state.scorpionOn, 0);
        EXPECT_NE(f.pc.screen.raster(), withScorpion);
    }
}

TEST(MainLoopTest, TwentyFirstBlockEndsThePassAtOnce) {
    GameFixture f("1 DOWN\n");
    f.startBoard();
    fillAllBut(f, {{5, 2}});
    ASSERT_EQ(f.game.state.filledCount, 20);
    ASSERT_EQ(runPasses(f, 2), Outcome::carryOn);
    const GameState before = f.game.state;
    EXPECT_EQ(mainLoopPass(f.game), Outcome::levelComplete);
    EXPECT_EQ(f.game.state.filledCount, 21);
    EXPECT_EQ(f.game.state.ghostCol, before.ghostCol);
    EXPECT_EQ(f.game.state.ghostRow, before.ghostRow);
    EXPECT_EQ(f.game.state.cobraCol, before.cobraCol);
    EXPECT_EQ(f.game.state.cobraRow, before.cobraRow);
    EXPECT_EQ(f.game.state.urnTimer, before.urnTimer) << "no urn step after the level check";
}

} // namespace
} // namespace glyph::test
