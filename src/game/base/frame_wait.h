// SPDX-License-Identifier: MIT
// The game's waits on the clock: the frame wait of a pass, and the frames of
// a ride, a fall or the death wobble.
#pragma once

#include "game/base/game.h"

namespace glyph {

// Waits `skill` clock ticks: the pace of the main loop.
void waitFrame(Game& game);

// Keeps a frame of a ride, a fall or the death wobble on view for the
// settings' ticks, so that a player sees it on a fast machine.
inline void holdAnimationFrame(Game& game) {
    if (game.settings.animationTicks <= 0) return;
    waitForTick(game.pc, tickCount(game.pc) + std::uint64_t(game.settings.animationTicks));
}

} // namespace glyph
