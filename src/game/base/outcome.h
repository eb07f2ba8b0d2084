// SPDX-License-Identifier: MIT
// How control leaves a step. A step that hands over (a catch, a fall, a
// completed level) returns at once with what happened; the main loop returns
// it, and one dispatcher runs the next phase, so the stack never grows.
#pragma once

namespace glyph {

enum class Outcome {
    carryOn,
    caughtByGhost,
    caughtByCobra,
    caughtByScorpion,
    fellOff,       // landed off the pyramid, or on the stand of a missing carpet
    levelComplete, // the 21st block is filled
};

inline bool handsOver(Outcome outcome) {
    return outcome != Outcome::carryOn;
}

// The phases between boards that the dispatcher runs one after another.
enum class Phase {
    newGame,  // setUpLevel in its full form, then play
    play,     // the main loop on the board already set up
    gameOver, // the game-over screen and the PLAY AGAIN question
    quit,     // the end of the program
};

} // namespace glyph
