// SPDX-License-Identifier: MIT
// The dispatcher: runs the start-up, then the chain of phases (board, main
// loop, death or fall or completed level, game over, play again) as one loop.
#pragma once

namespace glyph {

struct Game;

// Plays from the start-up screens to the end of the program.
void runGame(Game& game);
// Plays from a board already set up (the full form when newGame) to the end.
void runPhases(Game& game, bool newGame);

} // namespace glyph
