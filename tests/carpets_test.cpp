// SPDX-License-Identifier: MIT
// The carpet rides from the stands to the top, and the fall off the pyramid.
// Each frame stays on view for one clock tick, so a frame count is a tick
// count, and a screenshot scripted at tick k shows frame k.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/actors/carpets.h"
#include "game/actors/player.h"
#include "game/progression/death.h"
#include "game_fixture.h"
#include "media/png_file.h"
#include "program_run.h"
#include "screen_text.h"

namespace glyph::test {
namespace {

struct Put {
    int x, y;
    ShapeImage Pictures::*picture;
};

Screen withPuts(Screen screen, const Pictures& pictures, std::initializer_list<Put> puts) {
    for (const Put& p : puts) screen.putImage(p.x, p.y, pictures.*p.picture, PutMode::exclusiveOr);
    return screen;
}

::testing::AssertionResult shotShows(const std::filesystem::path& shot, const Screen& expected) {
    RgbImage seen;
    if (!readPng(shot, seen)) return ::testing::AssertionFailure() << "no screenshot " << shot;
    const RgbImage want = renderRgb(expected);
    if (seen.width != want.width || seen.height != want.height || seen.pixels != want.pixels)
        return ::testing::AssertionFailure() << shot << " differs from the expected frame";
    return ::testing::AssertionSuccess();
}

// A board of level 1 with the player taken off, standing at (c, r): the
// screen as the landing rules leave it when they start a ride or a fall.
void landAt(GameFixture& f, float c, float r) {
    f.startBoard();
    putPlayer(f.game);
    f.game.state.playerCol = c;
    f.game.state.playerRow = r;
}

// The tones of the tunes started at each tick, silences left out.
std::map<int, std::vector<int>> tonesByTick(const GameFixture& f) {
    std::map<int, std::vector<int>> tones;
    for (const std::string& line : f.events("tone")) {
        const int frequency = std::stoi(field(line, "f"));
        if (frequency > 0) tones[std::stoi(field(line, "t"))].push_back(frequency);
    }
    return tones;
}

// The ride tune's notes G, B flat, C sharp, E, G, B flat in octave n.
std::vector<int> rideTuneIn(int octave) {
    std::vector<int> notes;
    for (int semitone : {7, 10, 1, 4, 7, 10}) notes.push_back(noteFrequency(octave, semitone));
    return notes;
}

struct RideCase {
    const char* side;
    float standCol;
    Outcome (*ride)(Game&);
    std::vector<int> octaves; // of the sounding frames, from the first
    Put firstRider, lastRider, lastCarpet, stand;
};

const RideCase rides[] = {
    {"right",
     12,
     rightCarpetRide,
     {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4},
     {227, 122, &Pictures::PlayerShape},
     {171, 18, &Pictures::PlayerShape},
     {173, 43, &Pictures::CarpetShape},
     {233, 147, &Pictures::CarpetShape}},
    {"left",
     0,
     leftCarpetRide,
     {1, 1, 2, 2, 2, 2, 3, 3, 3},
     {61, 124, &Pictures::PlayerShape},
     {117, 20, &Pictures::PlayerShape},
     {121, 43, &Pictures::CarpetShape},
     {61, 147, &Pictures::CarpetShape}},
};

void PrintTo(const RideCase& c, std::ostream* out) {
    *out << c.side << " ride";
}

class CarpetRideTest : public ::testing::TestWithParam<RideCase> {};

TEST_P(CarpetRideTest, CarriesThePlayerToTheTopInSeventeenFrames) {
    const RideCase& c = GetParam();
    const auto dir = scratchDir();
    GameFixture f("1 shot:" + (dir / "first.png").string() +
                  "\n17 shot:" + (dir / "last.png").string() + "\n");
    landAt(f, c.standCol, 5);
    const Screen before = f.pc.screen;
    const Pictures& pics = f.game.pictures;

    EXPECT_EQ(c.ride(f.game), Outcome::carryOn);
    EXPECT_EQ(tickCount(f.pc), 17u);
    EXPECT_EQ(f.game.state.playerCol, 6);
    EXPECT_EQ(f.game.state.playerRow, 1);
    // Every put is taken back and the carpet is on its stand again.
    EXPECT_TRUE(samePicture(f.pc.screen, before));

    // The first frame: the carpet has left its stand and carries him from it;
    // the last: both just below the top block.
    EXPECT_TRUE(shotShows(dir / "first.png", withPuts(before, pics, {c.firstRider})));
    EXPECT_TRUE(
        shotShows(dir / "last.png", withPuts(before, pics, {c.stand, c.lastRider, c.lastCarpet})));

    const auto ridesSeen = f.events("ride");
    ASSERT_EQ(ridesSeen.size(), 1u);
    EXPECT_EQ(field(ridesSeen[0], "side"), std::string("\"") + c.side + "\"");

    // The tune rises an octave every few frames and falls silent near the top.
    std::map<int, std::vector<int>> expected;
    for (std::size_t frame = 0; frame < c.octaves.size(); ++frame)
        expected[int(frame)] = rideTuneIn(c.octaves[frame]);
    EXPECT_EQ(tonesByTick(f), expected);
}

TEST_P(CarpetRideTest, WithoutCarpetsTheStandIsAFall) {
    const RideCase& c = GetParam();
    GameFixture f;
    landAt(f, c.standCol, 5);
    f.game.state.carpetsGone = 1;
    f.game.state.score = 500;
    const Screen before = f.pc.screen;

    EXPECT_EQ(c.ride(f.game), Outcome::fellOff);
    EXPECT_EQ(tickCount(f.pc), 0u);
    EXPECT_EQ(f.game.state.playerCol, c.standCol);
    EXPECT_EQ(f.game.state.playerRow, 5);
    EXPECT_EQ(f.game.state.score, 500);
    EXPECT_TRUE(samePicture(f.pc.screen, before));
    EXPECT_TRUE(f.events("ride").empty());
    EXPECT_TRUE(f.events("tone").empty());
}

INSTANTIATE_TEST_SUITE_P(Sides, CarpetRideTest, ::testing::ValuesIn(rides),
                         [](const auto& test) { return std::string(test.param.side); });

struct FallCase {
    float col, row;
    std::uint32_t frames;
    int drift; // +1 to the right, -1 to the left
};

const FallCase falls[] = {
    {12, 5, 19, +1}, {0, 5, 19, -1},  // the carpet stands
    {12, 6, 15, +1},                  // the bottom row's own height
    {0, 7, 15, -1},  {2, 7, 15, -1},  // below the bottom row, counted from row 6
    {6, 7, 15, +1},  {12, 7, 15, +1}, // from the middle column he falls to the right
    {5, 0, 29, -1},  {7, 0, 29, +1},  // over the top, up and out of the screen
    {4, 1, 27, -1},  {8, 1, 27, +1},
};

TEST(FallTest, LastsAsManyFramesAsItsStartRowGives) {
    for (const FallCase& c : falls) {
        SCOPED_TRACE(testing::Message() << "from " << c.col << "," << c.row);
        GameFixture f;
        landAt(f, c.col, c.row);
        f.game.state.lives = 0; // the last life: the board stays to be looked at
        const Screen before = f.pc.screen;

        EXPECT_EQ(fallOff(f.game), Phase::gameOver);
        EXPECT_EQ(tickCount(f.pc), c.frames);
        EXPECT_TRUE(samePicture(f.pc.screen, before));
        const GameState& s = f.game.state;
        EXPECT_EQ(s.playerRow, c.row); // the fall has its own row
        EXPECT_EQ(s.playerStepCol, 0.12f * float(c.drift));
        EXPECT_GT((s.playerCol - c.col) * float(c.drift), 0.12f * float(c.frames) - 0.01f);
        EXPECT_TRUE(f.events("tone").empty()); // a fall makes no sound

        const auto fallsSeen = f.events("fall");
        ASSERT_EQ(fallsSeen.size(), 1u);
        EXPECT_EQ(field(fallsSeen[0], "from"),
                  "[" + formatFloat(c.col) + "," + formatFloat(c.row) + "]");
    }
}

TEST(FallTest, FirstFrameRisesAndDriftsAwayFromTheMiddle) {
    const auto dir = scratchDir();
    for (const auto& [col, x] : {std::pair{12.0f, 217}, std::pair{0.0f, 45}}) {
        const auto shot = dir / ("from" + std::to_string(int(col)) + ".png");
        GameFixture f("1 shot:" + shot.string() + "\n");
        landAt(f, col, 5);
        const Screen before = f.pc.screen;
        fallOff(f.game);
        EXPECT_TRUE(
            shotShows(shot, withPuts(before, f.game.pictures, {{x, 120, &Pictures::PlayerShape}})));
    }
}

TEST(FallTest, WithLivesLeftTheBoardStartsAgain) {
    GameFixture f;
    landAt(f, 12, 6);
    fillBlock(f.game, 6, 3);
    f.game.state.score = 300;
    EXPECT_EQ(fallOff(f.game), Phase::play);
    EXPECT_EQ(f.game.state.lives, 1);
    EXPECT_EQ(f.game.state.score, 300);
    EXPECT_EQ(f.game.state.filledCount, 0);
    EXPECT_EQ(f.game.state.playerCol, 6);
    EXPECT_EQ(f.game.state.playerRow, 1);
}

} // namespace
} // namespace glyph::test
