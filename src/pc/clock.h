// SPDX-License-Identifier: MIT
// The PC's clock as the game reads it: about 18.2 ticks a second.
#pragma once

#include <cstdint>

namespace glyph {

struct Pc;

// The clock tick count, read as one value. It never goes back (the PC's count
// restarts at midnight; ours does not) and it is as wide as the clock itself,
// so no wait ever aims at a count the clock has already passed.
std::uint64_t tickCount(const Pc& pc);
// Returns at the first moment the tick count is at least `tick`.
void waitForTick(Pc& pc, std::uint64_t tick);

} // namespace glyph
