// The archaeologist: the jump keys, the two half-steps of a jump, the clicks
// and the landing rules in their fixed order.
#pragma once

#include <string>

#include "core/outcome.h"

namespace glyph {

struct Game;

void putPlayer(Game& game);
void putPlayerAt(Game& game, float c, float r); // the rider on the right carpet
// One half-step of the player and the rules that follow it.
Outcome playerStep(Game& game);
void collectUrn(Game& game);

struct JumpDirection {
    bool valid = false;
    float col = 0;
    float row = 0;
};
// Decodes a key: cursor keys and the capitals I, U, Z, X steer.
JumpDirection decodeJumpKey(const std::string& key);

constexpr const char* urnTune = "MF T220MS O0 L8 G p8 A AO1A A G A O0D- D- D D E- E- E E";

} // namespace glyph
