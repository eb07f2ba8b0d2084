// SPDX-License-Identifier: MIT
// The hall's games, kept in SQLite or PostgreSQL under one schema
// (src/hall/migrations/, applied in their numbers' order when the store opens).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hall/sql.h"
#include "hall/verify.h"

namespace glyph::hall {

struct GameEntry {
    std::int64_t id = 0;
    std::string name;
    float score = 0;
    int level = 0;
    int skill = 0;
    std::uint64_t passes = 0;
    std::string date; // when it was sent in, UTC: 2026-12-19T04:50:26Z
};

struct NewRecording {
    std::string digest; // of its bytes
    std::string name;
    std::string date;
    const std::vector<std::uint8_t>* bytes = nullptr;
    const Verification* verified = nullptr;
};

struct StoredRecording {
    std::vector<std::uint8_t> bytes;
    float startRecord = 0; // SCORE.DAT's record it was replayed from
};

class HallStore {
  public:
    // Opens the database and brings its schema up to date.
    explicit HallStore(std::unique_ptr<SqlDatabase> database);

    // The games of a recording with this digest, when it was sent before.
    std::optional<std::vector<GameEntry>> earlierResult(const std::string& digest);
    // Keeps the recording and its games (a game already kept from another
    // recording of its session stays as it was); gives the games in order.
    std::vector<GameEntry> add(const NewRecording& recording);
    // Best first; all skills when none is given.
    std::vector<GameEntry> best(std::optional<int> skill, int limit);
    std::optional<GameEntry> game(std::int64_t id);
    std::optional<StoredRecording> recordingOf(std::int64_t gameId);
    // Takes a game out of the hall for good (sent again, it stays out);
    // false when there is no such game.
    bool remove(std::int64_t gameId);

  private:
    void migrate();

    std::unique_ptr<SqlDatabase> database_;
};

// The migrations, numbered from 1, with the dialect's words put in.
std::vector<std::string> schemaMigrations(const SqlDialect& dialect);

} // namespace glyph::hall
