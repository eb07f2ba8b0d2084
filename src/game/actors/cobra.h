// SPDX-License-Identifier: MIT
// The cobra chases the player; the scorpion sits on its block.
#pragma once

#include "game/base/outcome.h"

namespace glyph {

struct Game;

void putCobra(Game& game);
Outcome cobraStep(Game& game);
void putScorpion(Game& game);

// The scorpion's block and where its picture stands.
constexpr int scorpionCol = 6;
constexpr int scorpionRow = 3;
constexpr int scorpionX = 151;
constexpr int scorpionY = 86;

} // namespace glyph
