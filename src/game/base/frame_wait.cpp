// SPDX-License-Identifier: MIT
#include "game/base/frame_wait.h"

namespace glyph {

void waitFrame(Game& game) {
    // The wait ends at the first tick count `skill` ticks above the count
    // read at its start; our count never goes back, so midnight cannot stall it.
    const std::uint64_t target = tickCount(game.pc) + std::uint64_t(game.state.skill);
    waitForTick(game.pc, target);
}

} // namespace glyph
