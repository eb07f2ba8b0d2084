// SPDX-License-Identifier: MIT
#include "game/actors/cobra.h"

#include "game/base/game.h"
#include "pc/rounding.h"

namespace glyph {

namespace {
constexpr float bottomRow = 6;
}

void putCobra(Game& game) {
    const GameState& s = game.state;
    game.pc.screen.putImage(roundHalfAway(60 + 15 * s.cobraCol),
                            roundHalfAway(-8 + 26 * s.cobraRow), game.pictures.CobraShape,
                            PutMode::exclusiveOr);
}

void putScorpion(Game& game) {
    game.pc.screen.putImage(scorpionX, scorpionY, game.pictures.ScorpionShape,
                            PutMode::exclusiveOr);
}

Outcome cobraStep(Game& game) {
    GameState& s = game.state;
    const float speed = s.cobraSpeed;
    const float pc = s.playerCol;
    const float pr = s.playerRow;
    putCobra(game);
    // Between whole positions the cobra keeps going; on one it decides anew.
    if (isWhole(s.cobraCol) && isWhole(s.cobraRow)) {
        if (s.cobraCol < pc) s.cobraStepCol = speed;
        if (s.cobraCol > pc) s.cobraStepCol = -speed;
        if (s.cobraRow > pr) s.cobraStepRow = -speed;
        if (s.cobraRow < pr) s.cobraStepRow = speed;
        if (s.cobraRow == pr || s.cobraCol == pc) {
            s.cobraStepCol = 0;
            s.cobraStepRow = 0;
        }
        if (s.cobraCol == pc && s.cobraRow < pr) {
            // Below it in its column: down, and sideways at random (right 2/3).
            s.cobraStepRow = speed;
            s.cobraStepCol = speed * float(randomChoice(game.pc.random));
            if (s.cobraStepCol == 0) s.cobraStepCol = speed;
        }
        if (s.cobraCol == pc && s.cobraRow > pr) {
            s.cobraStepRow = -speed;
            s.cobraStepCol = speed * float(randomChoice(game.pc.random));
            if (s.cobraStepCol == 0) s.cobraStepCol = -speed;
        }
        if (s.cobraRow == pr && s.cobraCol < pc) {
            // In its row: straight at him, and up unless chance says down; never
            // down past the bottom row.
            s.cobraStepCol = speed;
            s.cobraStepRow = speed * float(randomChoice(game.pc.random));
            if (s.cobraRow + s.cobraStepRow > bottomRow || s.cobraStepRow == 0)
                s.cobraStepRow = -speed;
        }
        if (s.cobraRow == pr && s.cobraCol > pc) {
            s.cobraStepCol = -speed;
            s.cobraStepRow = speed * float(randomChoice(game.pc.random));
            if (s.cobraRow + s.cobraStepRow > bottomRow || s.cobraStepRow == 0)
                s.cobraStepRow = -speed;
        }
    }
    s.cobraCol += s.cobraStepCol;
    s.cobraRow += s.cobraStepRow;
    putCobra(game);
    // The cobra catches on arrival, with both figures on the screen.
    if (s.playerRow == s.cobraRow && s.playerCol == s.cobraCol) return Outcome::caughtByCobra;
    return Outcome::carryOn;
}

} // namespace glyph
