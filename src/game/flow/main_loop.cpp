// SPDX-License-Identifier: MIT
#include "game/flow/main_loop.h"

#include "game/actors/cobra.h"
#include "game/actors/ghost.h"
#include "game/actors/player.h"
#include "game/base/frame_wait.h"
#include "game/base/game.h"
#include "game/base/urn.h"
#include "pc/rounding.h"

namespace glyph {

namespace {

constexpr int statusRow = 2;
constexpr int scoreColumn = 2;
constexpr int menColumn = 25;
constexpr int levelColumn = 32;

// Needs a live trace: the caller tests for one first. The event holds the state as the previous
// pass left it, since it is sent before the landing, the key and the chasers.
void tracePass(Game& game) {
    const GameState& s = game.state;
    game.trace()->event("pass", tickCount(game.pc),
                        {{"n", std::int64_t(game.passCount)},
                         {"level", s.level},
                         {"score", s.score},
                         {"lives", s.lives},
                         {"filled", s.filledCount},
                         {"player", Trace::Pair{s.playerCol, s.playerRow}},
                         {"ghost", Trace::Pair{s.ghostCol, s.ghostRow}},
                         {"cobra", Trace::Pair{s.cobraCol, s.cobraRow}},
                         {"urnTimer", std::int64_t(s.urnTimer)},
                         {"urnPresent", s.urnPresent},
                         {"urnDone", std::int64_t(s.urnDone)},
                         {"scorpionOn", std::int64_t(s.scorpionOn)}});
}

} // namespace

void drawStatusLine(Game& game) {
    Screen& screen = game.pc.screen;
    screen.locate(statusRow, scoreColumn);
    screen.printText("SCORE ", false);
    screen.printNumber(game.state.score, true);
    screen.locate(statusRow, menColumn);
    screen.printText("MEN", false);
    screen.printNumber(game.state.lives, true);
    screen.locate(statusRow, levelColumn);
    screen.printText("LEVEL", false);
    screen.printNumber(game.state.level, true);
}

// Counts passes, not clock time. If the timer stands at 9 with 10 to appear and 15 to vanish, the
// next call shows the urn and the sixth removes it; urnDone then stops the count. A lost life sets
// urnDone too, ending the count early.
void urnTimerStep(Game& game) {
    GameState& s = game.state;
    if (s.urnDone != 0) return;
    s.urnTimer = std::int16_t(s.urnTimer + 1);
    if (s.urnTimer == s.urnAppearTick) {
        // Exclusive-or drawing: the same put at the same place, made once more, restores the
        // pixels underneath.
        game.pc.screen.putImage(urnX, urnY, game.pictures.UrnShape, PutMode::exclusiveOr);
        s.urnPresent = 1;
    } else if (s.urnTimer == s.urnVanishTick) {
        // Only an urn that is on view is taken off: one the counter never
        // showed on this board (it started above the appearing count) must not
        // turn up as a picture that nothing removes.
        if (s.urnPresent == 1)
            game.pc.screen.putImage(urnX, urnY, game.pictures.UrnShape, PutMode::exclusiveOr);
        s.urnPresent = 0;
        s.urnDone = 1;
    }
}

Outcome mainLoopPass(Game& game) {
    GameState& s = game.state;
    ++game.passCount;
    if (game.trace()) tracePass(game);

    // The landing of a jump under way.
    if (!isWhole(s.playerCol) || !isWhole(s.playerRow)) {
        // A hand-over here ends the pass at once, so neither the urn timer nor the ghost and cobra
        // advance.
        if (Outcome o = playerStep(game); handsOver(o)) return o;
    }
    // Tested after the landing, which may fill the last block, and before the poll, so that no new
    // jump starts on a finished board.
    if (s.filledCount == blocksPerLevel) return Outcome::levelComplete;
    drawStatusLine(game);

    // Kept in the state because playerStep receives only the game. A pass that has just landed a
    // jump can start the next one here.
    s.jumpKey = pollKey(game.pc);
    if (!s.jumpKey.empty()) {
        if (Outcome o = playerStep(game); handsOver(o)) return o;
    }
    urnTimerStep(game);
    // Keys typed after the poll are thrown away: only the first counts.
    discardTypeAhead(game.pc);
    waitFrame(game);
    // A catch by the ghost skips the second wait and the cobra's move.
    if (Outcome o = ghostStep(game); handsOver(o)) return o;
    waitFrame(game);
    return cobraStep(game);
}

Outcome mainLoop(Game& game) {
    for (;;) {
        if (Outcome o = mainLoopPass(game); handsOver(o)) return o;
    }
}

} // namespace glyph
