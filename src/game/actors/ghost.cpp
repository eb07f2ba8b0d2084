// SPDX-License-Identifier: MIT
#include "game/actors/ghost.h"

#include "game/base/game.h"
#include "pc/rounding.h"

namespace glyph {

namespace {
constexpr float riseStep = -0.5f;
constexpr float dropStep = 1.5f;
constexpr float sideStep = 0.5f;
constexpr float restartRow = 8; // below the bottom row: back to the top block
} // namespace

void putGhost(Game& game) {
    const GameState& s = game.state;
    game.pc.screen.putImage(roundHalfAway(40 + 15 * s.ghostCol),
                            roundHalfAway(-1 + 26 * s.ghostRow), game.pictures.GhostShape,
                            PutMode::exclusiveOr);
}

Outcome ghostStep(Game& game) {
    GameState& s = game.state;
    putGhost(game);
    // A hop starts when the ghost has dropped onto a whole position.
    if (isWhole(s.ghostCol) && s.ghostStepRow == dropStep && isWhole(s.ghostRow)) {
        s.ghostStepCol = sideStep * float(randomChoice(game.pc.random));
        s.ghostStepRow = riseStep;
        s.ghostTurnRow = s.ghostRow - 0.5f;
    }
    if (s.ghostStepCol == 0) s.ghostStepCol = -sideStep;
    // The catch uses the ghost's position from before this move; its picture
    // is off the screen and stays off when the catch hands over.
    if (s.ghostRow == s.playerRow && s.ghostCol == s.playerCol) return Outcome::caughtByGhost;
    s.ghostCol += s.ghostStepCol;
    s.ghostRow += s.ghostStepRow;
    if (s.ghostRow == s.ghostTurnRow) s.ghostStepRow = dropStep;
    if (s.ghostRow == restartRow) {
        s.ghostRow = 1;
        s.ghostCol = 6;
        s.ghostTurnRow = 0.5f;
    }
    putGhost(game);
    return Outcome::carryOn;
}

} // namespace glyph
