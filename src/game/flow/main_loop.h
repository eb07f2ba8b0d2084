// SPDX-License-Identifier: MIT
// The main loop on a board: one pass lands or starts a jump, shows the status
// line, runs the urn timer and moves the ghost and then the cobra, with a
// frame wait of `skill` ticks before each of the two.
#pragma once

#include "game/base/outcome.h"

namespace glyph {

struct Game;

// Runs passes until one hands over, and returns what happened.
Outcome mainLoop(Game& game);
// One pass of the main loop.
Outcome mainLoopPass(Game& game);
void drawStatusLine(Game& game);
void urnTimerStep(Game& game);

} // namespace glyph
