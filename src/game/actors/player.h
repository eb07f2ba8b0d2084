// SPDX-License-Identifier: MIT
// The archaeologist: the jump keys, the two half-steps of a jump, the clicks
// and the landing rules in their fixed order.
#pragma once

#include <string>

#include "game/base/outcome.h"

namespace glyph {

struct Game;

void putPlayer(Game& game);
void putPlayerAt(Game& game, float c, float r); // the rider on the right carpet
// One half-step of the player and the rules that follow it.
Outcome playerStep(Game& game);
void collectUrn(Game& game);
// Fills the top face of the block at (c, r) and marks its cell filled.
void fillBlock(Game& game, int c, int r);

struct JumpDirection {
    bool valid = false;
    float col = 0;
    float row = 0;
};
// Decodes a key: cursor keys and the capitals I, U, Z, X steer.
JumpDirection decodeJumpKey(const std::string& key);

} // namespace glyph
