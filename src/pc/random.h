// SPDX-License-Identifier: MIT
// The game's one random generator: a 24-bit linear congruential state shared
// by the ghost and the cobra, reseeded at the start of every game.
#pragma once

#include <cstdint>

namespace glyph {

struct RandomState {
    static constexpr std::uint32_t startValue = 5;
    std::uint32_t state = startValue;

    // Argument 1 (or any non-zero): advance and return the new value.
    // Argument 0: return the last value again without advancing.
    float rnd(int argument = 1);
    // Sets the upper 16 bits of the state to n; the low 8 bits stay.
    void randomize(int n);
};

// The figures' random choice: -1, 0 or +1 from one draw.
int randomChoice(RandomState& random);

} // namespace glyph
