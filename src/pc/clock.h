// SPDX-License-Identifier: MIT
// The PC's clock as the game reads it: about 18.2 ticks a second.
#pragma once

#include <cstdint>

namespace glyph {

struct Pc;

// The clock tick count, read as one value. It never goes back (the PC's count
// restarts at midnight; ours does not).
std::uint32_t tickCount(Pc& pc);
// Returns at the first moment the tick count is at least `tick`.
void waitForTick(Pc& pc, std::uint32_t tick);

} // namespace glyph
