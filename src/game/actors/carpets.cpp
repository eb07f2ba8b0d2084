// SPDX-License-Identifier: MIT
#include "game/actors/carpets.h"

#include <cstdint>

#include "game/actors/player.h"
#include "game/base/frame_wait.h"
#include "game/base/game.h"
#include "game/base/tunes.h"
#include "pc/rounding.h"

namespace glyph {

namespace {

// A ride climbs from the stand (row 5) to the top block (row 1) in 17 frames,
// a quarter of a column and a quarter of a row each.
constexpr int rideFrames = 17;
constexpr float rideStep = 0.25f;
constexpr float rideStartRow = 5;
constexpr float rightRideStartCol = 11;
constexpr float leftRideStartCol = 0;
constexpr float topCol = 6;
constexpr float topRow = 1;
constexpr int flyingCarpetY = 17;

// The ride tune's "O=" takes its octave from the ride's height.
constexpr float rideTuneTop = 6;
constexpr float rightTuneHighest = 4;
constexpr float leftTuneHighest = 3;

void putCarpet(Game& game, int x, int y) {
    game.pc.screen.putImage(x, y, game.pictures.CarpetShape, PutMode::exclusiveOr);
}

int rightStandX(const GameState& s) {
    return roundHalfAway(68 + 15 * s.rightCarpetCol);
}

void traceRide(Game& game, std::string_view side) {
    if (game.trace()) game.trace()->event("ride", tickCount(game.pc), {{"side", side}});
}

void playRideTune(Game& game, float rideRow, float highestOctave) {
    const float height = rideTuneTop - rideRow;
    if (height <= highestOctave) playMusic(game.pc, rideTune, float(roundHalfAway(height)));
}

} // namespace

bool carpetsShown(const Game& game) {
    return game.state.carpetsGone == 0;
}

Outcome rightCarpetRide(Game& game) {
    GameState& s = game.state;
    if (s.carpetsGone == 1) return Outcome::fellOff; // no carpet: he falls from the stand
    traceRide(game, "right");

    const int standX = rightStandX(s);
    putCarpet(game, standX, rightCarpetY); // the carpet leaves its stand
    float rideRow = rideStartRow;
    for (int frame = 0; frame < rideFrames; ++frame) {
        const float rideCol = rightRideStartCol - rideStep * float(frame);
        const int carpetX = roundHalfAway(68 + 15 * rideCol);
        const int carpetY = roundHalfAway(flyingCarpetY + 26 * rideRow);
        // The rider stands where the standing player one column further right would.
        putPlayerAt(game, rideCol, rideRow);
        putCarpet(game, carpetX, carpetY);
        playRideTune(game, rideRow, rightTuneHighest);
        holdAnimationFrame(game);
        putPlayerAt(game, rideCol, rideRow);
        putCarpet(game, carpetX, carpetY);
        rideRow -= rideStep;
    }
    putCarpet(game, standX, rightCarpetY); // back on its stand for the next ride
    s.playerCol = topCol;
    s.playerRow = topRow;
    return Outcome::carryOn;
}

Outcome leftCarpetRide(Game& game) {
    GameState& s = game.state;
    if (s.carpetsGone == 1) return Outcome::fellOff;
    traceRide(game, "left");

    Screen& screen = game.pc.screen;
    putCarpet(game, leftCarpetX, leftCarpetY);
    float rideRow = rideStartRow;
    for (int frame = 0; frame < rideFrames; ++frame) {
        const float rideCol = leftRideStartCol + rideStep * float(frame);
        // The rider sits 2 pixels right of and below the standing player's place.
        const int riderX = roundHalfAway(61 + 14 * rideCol);
        const int riderY = roundHalfAway(-6 + 26 * rideRow);
        const int carpetX = roundHalfAway(61 + 15 * rideCol);
        const int carpetY = roundHalfAway(flyingCarpetY + 26 * rideRow);
        screen.putImage(riderX, riderY, game.pictures.PlayerShape, PutMode::exclusiveOr);
        putCarpet(game, carpetX, carpetY);
        playRideTune(game, rideRow, leftTuneHighest);
        holdAnimationFrame(game);
        screen.putImage(riderX, riderY, game.pictures.PlayerShape, PutMode::exclusiveOr);
        putCarpet(game, carpetX, carpetY);
        rideRow -= rideStep;
    }
    putCarpet(game, leftCarpetX, leftCarpetY);
    s.playerCol = topCol;
    s.playerRow = topRow;
    return Outcome::carryOn;
}

} // namespace glyph
