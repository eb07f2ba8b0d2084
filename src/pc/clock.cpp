// SPDX-License-Identifier: MIT
// The PC's clock as the game reads it: the tick count and the wait for a tick.
#include "pc/clock.h"

#include "pc/pc.h"

namespace glyph {

std::uint32_t tickCount(Pc& pc) {
    return std::uint32_t(pc.host->now() / unitsPerTick);
}

void waitForTick(Pc& pc, std::uint32_t tick) {
    const std::uint64_t deadline = std::uint64_t(tick) * unitsPerTick;
    while (tickCount(pc) < tick) pc.host->waitUntil(deadline, false);
}

} // namespace glyph
