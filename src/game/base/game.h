// SPDX-License-Identifier: MIT
// The game context: the state record, the board, the pictures and the PC,
// handed by reference to every procedure of the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/base/game_state.h"
#include "game/base/pictures.h"
#include "game/base/pyramid.h"
#include "pc/pc.h"

namespace glyph {

struct GameSettings {
    std::filesystem::path assetsDir; // where GSHP1.BAS ... are read from
    std::filesystem::path dataDir;   // where SCORE.DAT is kept
    // An old SCORE.DAT here is read when dataDir has none (empty: nowhere).
    std::filesystem::path legacyScoreDir = ".";
    std::optional<int> skillAnswer; // answers the skill question (1-3)
    // Each frame of a ride or a fall, and each shifted figure of the death
    // wobble, stays on view for this many clock ticks.
    int animationTicks = 1;
    // SCORE.DAT's bytes as the session began, read instead of the file at the
    // start (a session played again from its recording starts as it did).
    std::optional<std::vector<std::uint8_t>> scoreFileAtStart;
    // While this is true a new record is taken as saved and SCORE.DAT is left
    // alone: such a session saved it when it was played, and a record saved
    // since must not change how it goes now.
    const bool* savesHeld = nullptr;
};

// A game that has ended, as its GAME OVER screen leaves it.
struct GameResult {
    double score = 0;
    double level = 0;         // the level reached
    int skill = 0;            // 1 master, 2 expert, 3 beginner
    std::uint64_t passes = 0; // main-loop passes of this game
    std::uint64_t time = 0;   // the clock (units) at its GAME OVER
    bool operator==(const GameResult&) const = default;
};

// How the last new record's save went, for a front end to show: a record
// that was not saved holds until the program ends, and the person is told.
struct RecordSave {
    enum class Result { none, saved, kept /* a higher one another copy saved */, failed };
    Result result = Result::none;
    std::string message; // when failed: "cannot save the record in \"d/SCORE.DAT\": ..."
};

struct Game {
    explicit Game(Pc& machine) : pc(machine) {}

    GameState state;
    PyramidMap map;
    Pictures pictures;
    BoardPicture boardPicture;
    Pc& pc;
    GameSettings settings;
    std::uint64_t passCount = 0; // main-loop passes since the program started
    RecordSave recordSave;
    std::uint64_t passesAtLastGameOver = 0;
    // Each game over adds its result here when set (the session's list).
    std::vector<GameResult>* endedGames = nullptr;
    // Told each game's result as its GAME OVER comes, before the question.
    std::function<void(const GameResult&)> gameEnded;
    // Told as each game begins, before its first board is set up.
    std::function<void()> gameStarted;

    Trace* trace() const { return pc.trace; }
};

} // namespace glyph
