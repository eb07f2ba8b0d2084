// SPDX-License-Identifier: MIT
#include "game/actors/player.h"

#include "game/actors/carpets.h"
#include "game/actors/cobra.h"
#include "game/actors/ghost.h"
#include "game/base/frame_wait.h"
#include "game/base/game.h"
#include "game/base/jump_keys.h"
#include "game/base/tunes.h"
#include "game/base/urn.h"
#include "pc/rounding.h"

namespace glyph {

namespace {

constexpr int takeOffHz = 60;
constexpr int landingHz = 40;
constexpr float clickTicks = 0.5f;
constexpr int pointsPerBlock = 100;
constexpr int pointsPerUrn = 5000;
constexpr int tallyY = 5;
constexpr int tallyStep = 10;
constexpr int topCol = 6;
constexpr int topRow = 1;

bool at(const GameState& s, float c, float r) {
    return s.playerCol == c && s.playerRow == r;
}

// A catch found by the landing rules shows the figure, as a catch by the ghost
// or the cobra does, so that the death wobble starts from the figure on view.
Outcome caught(Game& game, Outcome cause) {
    putPlayer(game);
    return cause;
}

} // namespace

void fillBlock(Game& game, int c, int r) {
    putGhost(game);
    putCobra(game);
    // This point lies inside the block's top face for every block.
    game.pc.screen.paint(59 + 15 * c, 10 + 27 * r, colourEdge, colourEdge);
    game.state.filledCount += 1;
    game.map.set(c, r, cellFilled);
    putGhost(game);
    putCobra(game);
}

void putPlayer(Game& game) {
    const GameState& s = game.state;
    game.pc.screen.putImage(roundHalfAway(59 + 14 * s.playerCol),
                            roundHalfAway(-8 + 26 * s.playerRow), game.pictures.PlayerShape,
                            PutMode::exclusiveOr);
}

void putPlayerAt(Game& game, float c, float r) {
    game.pc.screen.putImage(roundHalfAway(73 + 14 * c), roundHalfAway(-8 + 26 * r),
                            game.pictures.PlayerShape, PutMode::exclusiveOr);
}

JumpDirection decodeJumpKey(const std::string& key) {
    // A key without a character by its scan code alone; a character only as
    // one of the four capitals.
    for (const JumpKey& jump : jumpKeys)
        if ((key.size() == 2 && static_cast<unsigned char>(key[1]) == jump.cursorScan) ||
            (key.size() == 1 && key[0] == jump.letter))
            return {true, jump.col, jump.row};
    return {};
}

void collectUrn(Game& game) {
    GameState& s = game.state;
    Screen& screen = game.pc.screen;
    playMusic(game.pc, urnTune);
    screen.putImage(urnX, urnY, game.pictures.UrnShape, PutMode::exclusiveOr);
    s.urnTimer = 0;
    s.urnPresent = 0;
    s.score += pointsPerUrn;
    s.urnDone = 1;
    if (game.trace()) game.trace()->event("urn", tickCount(game.pc), {{"score", s.score}});
    // The tally icons build up along the top bar; past the right edge the put
    // is refused and the row simply stops.
    screen.putImage(s.urnTallyX, tallyY, game.pictures.UrnShape, PutMode::copy);
    s.urnTallyX = std::int16_t(s.urnTallyX + tallyStep);
}

Outcome playerStep(Game& game) {
    GameState& s = game.state;
    putPlayer(game);

    const JumpDirection direction = decodeJumpKey(s.jumpKey);
    if (!direction.valid) {
        putPlayer(game);
        return Outcome::carryOn;
    }
    s.playerStepCol = direction.col;
    s.playerStepRow = direction.row;
    s.playerCol += s.playerStepCol;
    s.playerRow += s.playerStepRow;
    const bool whole = isWhole(s.playerCol) && isWhole(s.playerRow);
    if (isWhole(s.playerCol) || isWhole(s.playerRow)) {
        s.playerStepCol = 0;
        s.playerStepRow = 0;
        s.jumpKey.assign(1, ' '); // a space: no direction
    }
    playTone(game.pc, isWhole(s.playerCol) ? landingHz : takeOffHz, clickTicks);

    const int cell = whole ? cellAt(game, s.playerCol, s.playerRow) : -1;
    if (s.scorpionOn == 1 && at(s, scorpionCol, scorpionRow) && cell == cellUnfilled)
        return caught(game, Outcome::caughtByScorpion);
    if (whole && cell == cellUnfilled) {
        fillBlock(game, int(s.playerCol), int(s.playerRow));
        s.score += pointsPerBlock * s.level;
        if (game.trace())
            game.trace()->event(
                "fill", tickCount(game.pc),
                {{"at", Trace::Pair{s.playerCol, s.playerRow}}, {"score", s.score}});
    }
    if (at(s, topCol, topRow) && s.urnPresent == 1) collectUrn(game);
    // The 21st block: the figure stays off the screen and the level ends.
    if (s.filledCount == blocksPerLevel) return Outcome::carryOn;
    if (s.filledCount == blocksPerLevel - 1 && s.scorpionOn == 1) {
        putScorpion(game);
        s.scorpionOn = 0;
    }
    // The rules below read the position of the moment: after a ride the
    // player stands on the top block.
    if (whole && cellAt(game, s.playerCol, s.playerRow) == cellRightStand) {
        if (handsOver(rightCarpetRide(game))) return Outcome::fellOff;
        s.score -= pointsPerBlock * s.level;
    }
    if (whole && cellAt(game, s.playerCol, s.playerRow) == cellLeftStand) {
        if (handsOver(leftCarpetRide(game))) return Outcome::fellOff;
        s.score -= pointsPerBlock * s.level;
    }
    if (whole && cellAt(game, s.playerCol, s.playerRow) == cellOff) return Outcome::fellOff;
    if (s.ghostCol == s.playerCol && s.ghostRow == s.playerRow)
        return caught(game, Outcome::caughtByGhost);
    if (s.cobraCol == s.playerCol && s.cobraRow == s.playerRow)
        return caught(game, Outcome::caughtByCobra);
    putPlayer(game);
    return Outcome::carryOn;
}

} // namespace glyph
