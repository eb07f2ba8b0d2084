// SPDX-License-Identifier: MIT
// The ghost: hops down the pyramid one row a hop, left or right at random,
// and starts again on the top block.
#pragma once

#include "game/base/outcome.h"

namespace glyph {

struct Game;

void putGhost(Game& game);
Outcome ghostStep(Game& game);

} // namespace glyph
