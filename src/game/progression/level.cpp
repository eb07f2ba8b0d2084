// SPDX-License-Identifier: MIT
#include "game/progression/level.h"

#include <array>
#include <cstdint>
#include <optional>

#include "game/actors/carpets.h"
#include "game/actors/cobra.h"
#include "game/actors/ghost.h"
#include "game/actors/player.h"
#include "game/base/game.h"
#include "game/base/tunes.h"
#include "game/progression/death.h"
#include "pc/rounding.h"

namespace glyph {

namespace {

// What a level brings when it begins. An empty urnVanishTick leaves the value
// the previous level had.
struct LevelRow {
    float carpetsGone;
    float cobraSpeed;
    float urnAppearTick;
    // Empty in every row but level 5's, so its 55 stays in force for all later levels, while
    // levels 2 to 4 keep the start value.
    std::optional<float> urnVanishTick;
    std::int16_t scorpionOn;
    // Set for level 2 alone; on entering any later level urnTimer keeps the count it had.
    bool restartUrnTimer;
    bool extraLife;
};

// Rows for the levels 2 to 9; every level above 9 takes the last one.
constexpr std::array<LevelRow, 8> LevelParams = {{
    {1, 0.25f, 15, {}, 0, true, false},  // 2
    {0, 0.25f, 20, {}, 1, false, false}, // 3
    {1, 0.25f, 30, {}, 1, false, false}, // 4
    {0, 0.5f, 35, 55, 1, false, true},   // 5
    {1, 0.5f, 35, {}, 1, false, false},  // 6
    {0, 1, 40, {}, 0, false, false},     // 7
    {1, 1, 40, {}, 0, false, true},      // 8
    {0, 1, 45, {}, 1, false, false},     // 9
}};
constexpr int firstTableLevel = 2;
// Moves together with the size of LevelParams: the last index is 9 - 2 = 7, the eighth row.
constexpr int lastTableLevel = 9;

constexpr float levelBonus = 1000;

} // namespace

// Puts the figures back at their starting places; score, lives and the urn's fields are left
// alone. With SetUp::redraw the screen is not cleared first and the top box is not painted again.
void setUpLevel(Game& game, SetUp form) {
    Screen& screen = game.pc.screen;
    GameState& s = game.state;
    if (game.trace())
        game.trace()->event("board", tickCount(game.pc), {{"level", s.level}, {"lives", s.lives}});

    if (form == SetUp::full) {
        screen.clearScreen();
        screen.fillBox(0, 0, 319, 20, colourEdge);
    }
    game.map.reload();
    putScenery(screen, game.pictures.SideShape, game.boardPicture);

    s.playerCol = 6;
    s.playerRow = 1;
    putPlayer(game);
    s.ghostCol = 7;
    s.ghostRow = 2;
    s.ghostStepCol = 0.5f;
    s.ghostStepRow = -0.5f;
    s.ghostTurnRow = 1.5f;
    // Unlike the other figures, the scorpion gets no starting place here.
    if (s.scorpionOn == 1) putScorpion(game);
    putGhost(game);
    s.cobraCol = 6;
    s.cobraRow = 5;
    s.cobraStepCol = 0;
    s.cobraStepRow = 0;
    putCobra(game);
    s.rightCarpetCol = 11;
    if (carpetsShown(game)) {
        // Column 11 gives x = 68 + 15 * 11 = 233. Exclusive-or drawing means that a second put at
        // the same place wipes the carpet out.
        screen.putImage(68 + roundHalfAway(15 * s.rightCarpetCol), rightCarpetY,
                        game.pictures.CarpetShape, PutMode::exclusiveOr);
        screen.putImage(leftCarpetX, leftCarpetY, game.pictures.CarpetShape, PutMode::exclusiveOr);
    }
    discardTypeAhead(game.pc);
}

// Call it once per level entered: a row with extraLife adds a life at each call.
void applyLevelParams(GameState& s, float level) {
    if (level < firstTableLevel) return; // level 1 runs on the start values
    // Clamping keeps the index inside the table: level 5 gives 3, level 12 gives 7.
    const int index = level >= lastTableLevel ? lastTableLevel - firstTableLevel
                                              : static_cast<int>(level) - firstTableLevel;
    const LevelRow& row = LevelParams[std::size_t(index)];
    s.carpetsGone = row.carpetsGone;
    s.cobraSpeed = row.cobraSpeed;
    s.urnAppearTick = row.urnAppearTick;
    if (row.urnVanishTick) s.urnVanishTick = *row.urnVanishTick;
    s.scorpionOn = row.scorpionOn;
    s.urnDone = 0; // the urn timer runs again on every new level
    if (row.restartUrnTimer) s.urnTimer = 0;
    if (row.extraLife) s.lives += 1;
}

Phase completeLevel(Game& game) {
    GameState& s = game.state;
    // The player is already off the screen, and the scorpion left at the 20th block.
    putGhost(game);
    putCobra(game);
    // Paid before the level goes up, so finishing level 3 adds 3000, not 4000.
    s.score += levelBonus * s.level;
    s.level += 1;
    // Comes before resetBoard, so that the board is reset with the new level's values already in
    // the state.
    applyLevelParams(s, s.level);
    if (game.trace())
        game.trace()->event("level", tickCount(game.pc), {{"level", s.level}, {"score", s.score}});
    playMusic(game.pc, levelTune);
    resetBoard(game);
    return Phase::play;
}

} // namespace glyph
