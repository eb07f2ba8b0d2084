// SPDX-License-Identifier: MIT
// The completed level and the table of what each level brings.
#pragma once

#include "game/base/outcome.h"

namespace glyph {

struct Game;
struct GameState;

enum class SetUp { full, redraw };

// Draws a board, places the figures and empties the type-ahead.
void setUpLevel(Game& game, SetUp form);
// Pays the bonus, moves to the next level and sets its board up; returns Phase::play.
Phase completeLevel(Game& game);
// Writes the level table's row for `level` into the state (levels above 9 use the last row).
void applyLevelParams(GameState& state, float level);

} // namespace glyph
