// SPDX-License-Identifier: MIT
// The hall's games, kept in SQLite or PostgreSQL under one schema
// (src/hall/migrations/, applied in their numbers' order when the store opens).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    std::string name;   // NFC (checkName)
    std::string skeleton;
    std::string claimHash;    // SHA-256 of the claim sent with it; empty when none
    std::string newClaimHash; // of the claim the name gets when it is free
    std::string date;
    const std::vector<std::uint8_t>* bytes = nullptr;
    const Verification* verified = nullptr;
};

// What became of a recording sent in.
struct Kept {
    enum class Result {
        stored,  // a game of it is new to the hall: kept, under the name sent
        known,   // every game of it is ranked already: nothing new kept
        removed, // every game of it was taken out of the hall
        // Nothing kept: the name is claimed and the claim sent is not its own
        // (none, or a wrong one), or it looks like a name someone claimed.
        wrongClaim,
        confusable,
    };
    Result result = Result::stored;
    // Its games the hall ranks, in the order they ended, each under its first
    // submitter's name.
    std::vector<GameEntry> games;
    bool claimed = false;  // the name was free and is now claimed with newClaimHash
    std::string lookalike; // confusable: the claimed name it looks like
};

struct StoredRecording {
    std::vector<std::uint8_t> bytes;
    float startRecord = 0; // SCORE.DAT's record it was replayed from
};

class HallStore {
  public:
    // Opens the database and brings its schema up to date.
    explicit HallStore(std::unique_ptr<SqlDatabase> database);

    // Whether the name may be sent with this claim's hash: a free name (or
    // the name's own claim) gives Result::stored.
    Kept checkClaim(const std::string& name, const std::string& skeleton,
                    const std::string& claimHash);
    // A recording with this digest sent before: what it holds now.
    std::optional<Kept> earlierResult(const std::string& digest);
    // Keeps the recording and its games when one of them is new to the hall
    // (a game already kept, from any recording, stays as it was and keeps
    // its first submitter's name; a removed one stays out).
    Kept add(const NewRecording& recording);
    // Best first; all skills when none is given.
    std::vector<GameEntry> best(std::optional<int> skill, int limit);
    std::optional<GameEntry> game(std::int64_t id);
    std::optional<StoredRecording> recordingOf(std::int64_t gameId);
    // Takes a game out of the hall for good (sent again, it stays out);
    // false when there is no such game.
    bool remove(std::int64_t gameId);

    // Whether other servers may share the database (the limits per address
    // are then kept in it).
    bool shared() const { return database_->shared(); }
    // Takes one from the address's bucket of `burst` that fills at
    // `perSecond`, `now` in seconds since 1970; false when it is empty.
    // Buckets full again for an hour are let go meanwhile.
    bool takeFromBucket(const std::string& address, double burst, double perSecond, double now);

    // Gives every game kept before the hall knew games by their replay its
    // identity: `identities` replays a recording's bytes (empty when it no
    // longer replays). A game found to be a copy of an earlier one is taken
    // out of the hall, the earlier one staying.
    struct Rekeyed {
        std::size_t games = 0;      // given their identity
        std::size_t copies = 0;     // copies taken out
        std::size_t unreplayed = 0; // recordings that do not replay; their games keep the old key
    };
    Rekeyed rekey(const std::function<std::vector<std::string>(const std::vector<std::uint8_t>&)>&
                      identities);

  private:
    void migrate();
    void addWithin(const NewRecording& recording, Kept& result);

    std::unique_ptr<SqlDatabase> database_;
};

// The migrations, numbered from 1, with the dialect's words put in.
std::vector<std::string> schemaMigrations(const SqlDialect& dialect);

} // namespace glyph::hall
