// SPDX-License-Identifier: MIT
#include "pc/random.h"

namespace glyph {

namespace {
// The generator's 24-bit linear congruence.
constexpr std::uint32_t multiplier = 214013;
constexpr std::uint32_t increment = 1744579;
constexpr std::uint32_t stateMask = (1u << 24) - 1;
constexpr float stateScale = 1.0f / 16777216.0f; // 2^-24: every state is exact in a single
} // namespace

float RandomState::rnd(int argument) {
    // The product wraps at 2^32, which leaves its low 24 bits intact.
    if (argument != 0) state = (state * multiplier + increment) & stateMask;
    return float(state) * stateScale;
}

void RandomState::randomize(int n) {
    // The seed replaces the upper 16 bits; the low byte of the old state stays.
    const std::uint32_t seed = std::uint16_t(n);
    state = (seed << 8) | (state & 0xFF);
}

int randomChoice(RandomState& random) {
    // In single precision, as the game computes it: 3 * value never rounds up to 3.
    const float scaled = 3.0f * random.rnd(1);
    return int(scaled) - 1;
}

} // namespace glyph
