// SPDX-License-Identifier: MIT
#include "game/base/game_state.h"

namespace glyph {

void setStartValues(GameState& s) {
    s.cobraSpeed = 0.25f;
    s.level = 1;
    s.urnAppearTick = 10;
    s.urnVanishTick = 50;
    s.urnDone = 0;
    s.scorpionOn = 0;
    s.lives = 2;
    s.urnTallyX = 120;
}

void resetForNewGame(GameState& s) {
    s.cobraSpeed = 0.25f;
    s.level = 1;
    s.urnAppearTick = 10;
    s.urnPresent = 0;
    s.urnVanishTick = 70;
    s.urnDone = 0;
    s.scorpionOn = 0;
    s.lives = 2;
    s.urnTallyX = 120;
    s.filledCount = 0;
    s.gameOver = 0;
    s.score = 0;
    s.carpetsGone = 0;
    // A new game's urn counts from 0 again; left alone, the count of the game
    // before would keep level 1's urn away until the counter wrapped.
    s.urnTimer = 0;
}

} // namespace glyph
