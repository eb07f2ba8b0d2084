// SPDX-License-Identifier: MIT
// Death, the lost life, the fresh board and the end of a game.
#pragma once

#include "game/base/outcome.h"

namespace glyph {

struct Game;

// The death wobble and tune for a catch (by the ghost, the cobra or the
// scorpion), then the lost life; returns the next phase.
Phase playerDies(Game& game, Outcome cause);
// The fall off the pyramid in a parabola, then the lost life; returns the next phase.
Phase fallOff(Game& game);
// One life less: a fresh board of the same level (Phase::play) or the end of
// the game (Phase::gameOver).
Phase loseLife(Game& game);
// Wipes the play area and sets the board of the current level up again.
void resetBoard(Game& game);
// "GAME OVER", the PLAY AGAIN question and, above the record, the new-high-score
// screen. Returns Phase::newGame (state reset, screen cleared) or Phase::quit.
Phase gameOverScreen(Game& game);

} // namespace glyph
