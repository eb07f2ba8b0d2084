// SPDX-License-Identifier: MIT
// The magic carpets that carry the player from their stands to the top.
#pragma once

#include "game/base/outcome.h"

namespace glyph {

struct Game;

// Both return carryOn with the player on the top block, or fellOff when the
// level has no carpets (the fall is then run by fallOff, game/progression/death.h).
Outcome rightCarpetRide(Game& game);
Outcome leftCarpetRide(Game& game);

// Where the carpets lie on their stands.
constexpr int rightCarpetY = 147;
constexpr int leftCarpetX = 61;
constexpr int leftCarpetY = 147;
// The carpets are on their stands (and carry the player) exactly when the
// level has carpets.
bool carpetsShown(const Game& game);

} // namespace glyph
