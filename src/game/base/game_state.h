// SPDX-License-Identifier: MIT
// The one record of every value of the game that lives longer than a step.
#pragma once

#include <cstdint>
#include <string>

namespace glyph {

// The skill answered at start-up; also the clock ticks of each frame wait.
enum SkillLevel : int { master = 1, expert = 2, beginner = 3 };

// Every counter and position is single precision, as the game computes with
// it: the score prints in single-precision decimal form (seven digits, then
// the E form), the lives and level can be added to without limit, and the
// positions change in quarters and halves that are compared exactly. An
// integer type would print and round differently.
struct GameState {
    // Progress and result.
    float score = 0;
    float level = 0;
    float lives = 0;
    float filledCount = 0;
    float gameOver = 0;

    // Per-level parameters, written by the level table.
    float cobraSpeed = 0;
    std::int16_t scorpionOn = 0;
    float carpetsGone = 0;

    // The urn.
    std::int16_t urnTimer = 0; // counts passes; wraps from 32767 to -32768
    float urnAppearTick = 0;
    float urnVanishTick = 0;
    std::int16_t urnDone = 0;
    float urnPresent = 0;
    std::int16_t urnTallyX = 0;

    // Figures on the board, in map units.
    float playerCol = 0, playerRow = 0;
    float playerStepCol = 0, playerStepRow = 0;
    float ghostCol = 0, ghostRow = 0;
    float ghostStepCol = 0, ghostStepRow = 0;
    float ghostTurnRow = 0;
    float cobraCol = 0, cobraRow = 0;
    float cobraStepCol = 0, cobraStepRow = 0;
    float rightCarpetCol = 0;
    // The key that started the jump under way; a landing leaves " ".
    std::string jumpKey;

    // Settings of the run.
    float skill = 0;
    float highScore = 0;
    std::string highScoreName;
};

void setStartValues(GameState& state);
void resetForNewGame(GameState& state);

} // namespace glyph
