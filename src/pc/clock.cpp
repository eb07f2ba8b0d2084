// SPDX-License-Identifier: MIT
// The PC's clock as the game reads it: the tick count and the wait for a tick.
#include "pc/clock.h"

#include "pc/pc.h"

namespace glyph {

std::uint64_t tickCount(const Pc& pc) {
    return pc.host->now() / unitsPerTick;
}

void waitForTick(Pc& pc, std::uint64_t tick) {
    const std::uint64_t deadline =
        tick > noDeadline / unitsPerTick ? noDeadline : tick * unitsPerTick;
    while (tickCount(pc) < tick) pc.host->waitUntil(deadline, false);
}

} // namespace glyph
