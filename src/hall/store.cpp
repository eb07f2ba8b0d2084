// SPDX-License-Identifier: MIT
#include "hall/store.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace glyph::hall {

// Migration n is entry n - 1, and the database remembers only numbers. New ones go at the end; one
// put in the middle would shift the rest, and databases already past it would skip it.
extern const char* const migrationTexts[];
extern const int migrationCount;

namespace {

// The search goes on after the inserted text, so a `by` that contains `word` is not replaced
// again. `word` must not be empty, as it would match forever.
std::string replaceAll(std::string text, const std::string& word, const std::string& by) {
    for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += by.size())
        text.replace(at, word.size(), by);
    return text;
}

// The columns of a game as every query below names them.
constexpr const char* gameColumns =
    "g.id, r.name, g.score, g.level, g.skill, g.passes, r.submitted";
// In the order of gameColumns, and entryOf reads by the same positions, so the three change
// together. The query in addWithin appends `removed` as an eighth column, index 7.
const std::vector<SqlType> gameTypes = {SqlType::integer, SqlType::text,    SqlType::real,
                                        SqlType::integer, SqlType::integer, SqlType::integer,
                                        SqlType::text};
// The recording joined is the one that first kept the game, so the name and date shown are that
// submission's, even when a later recording holds the game too.
const std::string gameFrom = " FROM games g JOIN recordings r ON r.id = g.recording";

GameEntry entryOf(const SqlRow& row) {
    GameEntry entry;
    entry.id = asInteger(row[0]);
    entry.name = asText(row[1]);
    entry.score = float(asReal(row[2]));
    entry.level = int(asInteger(row[3]));
    entry.skill = int(asInteger(row[4]));
    entry.passes = std::uint64_t(asInteger(row[5]));
    entry.date = asText(row[6]);
    return entry;
}

std::vector<GameEntry> entriesOf(const std::vector<SqlRow>& rows) {
    std::vector<GameEntry> entries;
    for (const SqlRow& row : rows) entries.push_back(entryOf(row));
    return entries;
}

// Goes through recording_games, so it also finds games first kept by another recording, in the
// order this one played them. Removed games are left out, and the list may be empty.
std::vector<GameEntry> gamesOfRecording(SqlSession& session, std::int64_t recording) {
    return entriesOf(session.query(std::string("SELECT ") + gameColumns + gameFrom +
                                       " JOIN recording_games l ON l.game = g.id"
                                       " WHERE l.recording = $1 AND g.removed = 0"
                                       " ORDER BY l.ordinal",
                                   {recording}, gameTypes));
}

Kept keptAs(Kept::Result result, std::vector<GameEntry> games) {
    Kept kept;
    kept.result = result;
    kept.games = std::move(games);
    return kept;
}

// The name's claim, or the claimed name it looks like.
Kept claimIn(SqlSession& session, const std::string& name, const std::string& skeleton,
             const std::string& claimHash) {
    // Left as made, `out` raises no objection: the name is free, or its claim has the right hash.
    // Callers compare the result with `stored`.
    Kept out;
    const std::vector<SqlRow> rows =
        session.query("SELECT name, token_hash FROM claims WHERE name = $1 OR skeleton = $2",
                      {name, skeleton}, {SqlType::text, SqlType::text});
    // The name's own claim decides before any look-alike, wherever it stands among the rows, so an
    // owner with the right hash is not refused for a similar name.
    for (const SqlRow& row : rows) {
        if (asText(row[0]) == name) {
            if (asText(row[1]) != claimHash) out.result = Kept::Result::wrongClaim;
            return out;
        }
    }
    if (!rows.empty()) {
        out.result = Kept::Result::confusable;
        // With several look-alikes, only the first row's name is reported.
        out.lookalike = asText(rows[0][0]);
    }
    return out;
}

bool claimed(SqlSession& session, const std::string& name) {
    return !session.query("SELECT name FROM claims WHERE name = $1", {name}, {SqlType::text})
                .empty();
}

// Thrown inside a transaction to undo it: the name was claimed meanwhile.
struct ClaimTaken {
    Kept answer;
};

} // namespace

std::int64_t asInteger(const SqlValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
    if (const auto* real = std::get_if<double>(&value)) return std::int64_t(*real);
    throw SqlError("a column that should hold a number does not");
}

double asReal(const SqlValue& value) {
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return double(*integer);
    throw SqlError("a column that should hold a number does not");
}

// Numbers are not turned into text, and null throws rather than giving an empty string.
std::string asText(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    throw SqlError("a column that should hold text does not");
}

std::vector<std::string> schemaMigrations(const SqlDialect& dialect) {
    std::vector<std::string> out;
    for (int i = 0; i < migrationCount; ++i)
        out.push_back(
            replaceAll(replaceAll(migrationTexts[i], "{id}", dialect.id), "{blob}", dialect.blob));
    return out;
}

std::unique_ptr<SqlDatabase> openDatabase(const std::string& where) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
        return openPostgres(where);
    return openSqlite(where);
}

HallStore::HallStore(std::unique_ptr<SqlDatabase> database) : database_(std::move(database)) {
    // Migrating here means a constructed store has its whole schema; a failure leaves the
    // constructor as an exception.
    migrate();
}

// Runs the migrations numbered above the highest one recorded. With 3 recorded and 5 known it runs
// numbers 4 and 5, entries 3 and 4. The count is read under the migration lock, so of two servers
// starting together the second finds the work done.
void HallStore::migrate() {
    const std::vector<std::string> migrations = schemaMigrations(database_->dialect());
    database_->migrationLock([&](SqlSession& session) {
        session.script("CREATE TABLE IF NOT EXISTS hall_migrations (number BIGINT PRIMARY KEY)");
        const std::vector<SqlRow> rows = session.query(
            "SELECT COALESCE(MAX(number), 0) FROM hall_migrations", {}, {SqlType::integer});
        const std::int64_t done = rows.empty() ? 0 : asInteger(rows[0][0]);
        // Refused before anything is changed, since this program does not know the newer schema.
        if (done > std::int64_t(migrations.size()))
            throw SqlError("the database was made by a newer hall server (migration " +
                           std::to_string(done) + ")");
        for (std::int64_t n = done + 1; n <= std::int64_t(migrations.size()); ++n) {
            session.script(migrations[std::size_t(n - 1)]);
            // Recorded in the same session as the migration itself; with SQLite both are one
            // transaction, so a failed migration leaves no number behind.
            session.run("INSERT INTO hall_migrations (number) VALUES ($1)", {n});
        }
    });
}

// Only an early answer: the claim can change before the recording is stored, so addWithin asks
// claimIn again inside its own transaction.
Kept HallStore::checkClaim(const std::string& name, const std::string& skeleton,
                           const std::string& claimHash) {
    Kept result;
    database_->read(
        [&](SqlSession& session) { result = claimIn(session, name, skeleton, claimHash); });
    return result;
}

// Looks a recording up by the digest of its bytes alone. No value means these bytes were not kept;
// that says nothing of the games in them, which addWithin compares one by one.
std::optional<Kept> HallStore::earlierResult(const std::string& digest) {
    std::optional<Kept> result;
    database_->read([&](SqlSession& session) {
        const std::vector<SqlRow> rows = session.query(
            "SELECT id FROM recordings WHERE digest = $1", {digest}, {SqlType::integer});
        if (rows.empty()) return;
        // Every recording kept holds a game, so none left means all were removed.
        std::vector<GameEntry> games = gamesOfRecording(session, asInteger(rows[0][0]));
        result = keptAs(Kept::Result::known, std::move(games));
        if (result->games.empty()) result->result = Kept::Result::removed;
    });
    return result;
}

bool HallStore::takeFromBucket(const std::string& address, double burst, double perSecond,
                               double now) {
    // The tokens as they are now: those counted, and those that came since.
    const std::string tokens =
        "CASE WHEN address_buckets.tokens + ($3 - address_buckets.filled) * $4 > $2 THEN $2 "
        "ELSE address_buckets.tokens + ($3 - address_buckets.filled) * $4 END";
    // Checking and taking are one statement, so two servers cannot both spend the last token. With
    // a burst of 5, 0.1 a second, 0.5 tokens and ten seconds passed, the count is 1.5 and 0.5 is
    // stored. Below 1 the WHERE fails, the row stays untouched and nothing is returned, which is
    // the refusal.
    bool taken = false;
    database_->transaction([&](SqlSession& session) {
        // A first visit inserts a full bucket less one token. Without the CAST, PostgreSQL would
        // take $2 for an integer from the 1 beside it.
        taken = !session
                     .query("INSERT INTO address_buckets (address, tokens, filled) "
                            "VALUES ($1, CAST($2 AS DOUBLE PRECISION) - 1, $3) "
                            "ON CONFLICT (address) DO UPDATE SET tokens = (" +
                                tokens + ") - 1, filled = $3 WHERE (" + tokens +
                                ") >= 1 RETURNING tokens",
                            {address, burst, now, perSecond}, {SqlType::real})
                     .empty();
        // Buckets long full again are as good as none (by the index on filled).
        session.run("DELETE FROM address_buckets WHERE filled < $1",
                    {now - std::max(3600.0, burst / perSecond)});
    });
    return taken;
}

// ClaimTaken is caught out here, once the database has rolled back. `result` may by then hold the
// answer of a stored submission, so it is replaced whole.
Kept HallStore::add(const NewRecording& recording) {
    Kept result;
    try {
        addWithin(recording, result);
    } catch (const ClaimTaken& taken) {
        result = taken.answer;
    }
    return result;
}

// Checks the claim, answers at once if no game is new, then keeps the recording, its games and
// their links, and last claims the name. A plain return commits, so each early return must leave
// nothing half stored; only a lost claim undoes the work by throwing.
void HallStore::addWithin(const NewRecording& recording, Kept& result) {
    database_->transaction([&](SqlSession& session) {
        if (Kept claim = claimIn(session, recording.name, recording.skeleton, recording.claimHash);
            claim.result != Kept::Result::stored) {
            result = std::move(claim);
            return;
        }
        // The games the hall has already, removed or not, by their identity.
        const auto earlier = [&] {
            // For three games, one unknown, one ranked and one removed, this gives true, true and
            // the ranked one. It is run again after a conflict, because other submissions may have
            // changed the answer.
            bool anyNew = false, anyRanked = false;
            std::vector<GameEntry> games;
            for (const VerifiedGame& game : recording.verified->games) {
                const std::vector<SqlRow> rows = session.query(
                    std::string("SELECT ") + gameColumns + ", g.removed" + gameFrom +
                        " WHERE g.game_key = $1",
                    {game.key},
                    {SqlType::integer, SqlType::text, SqlType::real, SqlType::integer,
                     SqlType::integer, SqlType::integer, SqlType::text, SqlType::integer});
                if (rows.empty()) {
                    anyNew = true;
                } else if (asInteger(rows[0][7]) == 0) {
                    anyRanked = true;
                    games.push_back(entryOf(rows[0]));
                }
            }
            return std::tuple(anyNew, anyRanked, std::move(games));
        };
        const auto answerKnown = [&](bool anyRanked, std::vector<GameEntry> games) {
            const Kept::Result kind = anyRanked ? Kept::Result::known : Kept::Result::removed;
            result = keptAs(kind, std::move(games));
        };
        // Stops before the bytes are stored: different bytes holding only known games are not
        // kept. A recording without games also ends here, answered as removed.
        if (auto [anyNew, anyRanked, games] = earlier(); !anyNew) {
            answerKnown(anyRanked, std::move(games));
            return;
        }
        // The same bytes kept meanwhile through another server: that answer stands.
        std::vector<SqlRow> rows = session.query(
            "INSERT INTO recordings (digest, name, submitted, rules, start_record, bytes)"
            " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (digest) DO NOTHING RETURNING id",
            {recording.digest, recording.name, recording.date,
             std::int64_t(recording.verified->rulesVersion),
             double(recording.verified->startRecord), Blob{*recording.bytes}},
            {SqlType::integer});
        // No row came back, so the digest is taken. The games are looked up again, and `anyNew` no
        // longer matters.
        if (rows.empty()) {
            auto [anyNew, anyRanked, games] = earlier();
            answerKnown(anyRanked, std::move(games));
            return;
        }
        const std::int64_t id = asInteger(rows[0][0]);
        std::int64_t ordinal = 0;
        bool anyNew = false;
        for (const VerifiedGame& game : recording.verified->games) {
            // The unique identity makes a game kept meanwhile by another
            // submission wait for it and then stay as that one kept it.
            anyNew |= !session
                           .query("INSERT INTO games (recording, game_key, score, level, skill,"
                                  " passes) VALUES ($1, $2, $3, $4, $5, $6)"
                                  " ON CONFLICT (game_key) DO NOTHING RETURNING id",
                                  {id, game.key, double(game.score), std::int64_t(game.level),
                                   std::int64_t(game.skill), std::int64_t(game.passes)},
                                  {SqlType::integer})
                           .empty();
            // Linked by key, since an insert that met an existing game returns no id. Known games
            // are linked too, and ordinals count from 1; rekey relies on that numbering to match
            // its keys.
            session.run("INSERT INTO recording_games (recording, ordinal, game)"
                        " SELECT $1, $2, id FROM games WHERE game_key = $3",
                        {id, ++ordinal, game.key});
        }
        if (!anyNew) {
            // Every game came in meanwhile with another submission.
            session.run("DELETE FROM recording_games WHERE recording = $1", {id});
            session.run("DELETE FROM recordings WHERE id = $1", {id});
            auto [stillNew, anyRanked, games] = earlier();
            answerKnown(anyRanked, std::move(games));
            return;
        }
        // The answer lists each game still ranked, including those an earlier recording kept,
        // which show that recording's name.
        result = keptAs(Kept::Result::stored, gamesOfRecording(session, id));
        // A name already claimed passed the hash check at the start, so only an unclaimed one
        // needs a row. This comes last, after the games, and a loss here undoes them all.
        if (!claimed(session, recording.name)) {
            // Claimed meanwhile through another server, or a look-alike was:
            // nothing of this submission stays.
            if (session
                    .query("INSERT INTO claims (name, skeleton, token_hash, claimed)"
                           " VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING RETURNING name",
                           {recording.name, recording.skeleton, recording.newClaimHash,
                            recording.date},
                           {SqlType::text})
                    .empty()) {
                // Asks again to learn which claim won, the name's own or a look-alike's, so that
                // the refusal can tell the player.
                Kept lost = claimIn(session, recording.name, recording.skeleton, "");
                // The transaction is about to be undone, so the answer must not say `stored`.
                if (lost.result == Kept::Result::stored) lost.result = Kept::Result::wrongClaim;
                throw ClaimTaken{std::move(lost)};
            }
            // Tells the caller that this submission made the claim, under `newClaimHash`.
            result.claimed = true;
        }
    });
}

HallStore::Rekeyed HallStore::rekey(
    const std::function<std::vector<std::string>(const std::vector<std::uint8_t>&)>& identities) {
    // Gives the games new identities computed from their recordings. Only the ids are read up
    // front; the bytes are loaded one recording at a time, and `identities` runs outside any
    // transaction, so a slow replay holds no database lock. Going by ascending id lets the oldest
    // recording take a key first when two games turn out to be the same.
    Rekeyed counts;
    std::vector<std::int64_t> ids;
    database_->read([&](SqlSession& session) {
        for (const SqlRow& row :
             session.query("SELECT id FROM recordings ORDER BY id", {}, {SqlType::integer}))
            ids.push_back(asInteger(row[0]));
    });
    for (const std::int64_t id : ids) {
        std::vector<std::uint8_t> bytes;
        database_->read([&](SqlSession& session) {
            const std::vector<SqlRow> rows =
                session.query("SELECT bytes FROM recordings WHERE id = $1", {id}, {SqlType::blob});
            // A missing row or a value that is not a blob leaves `bytes` empty, and `identities`
            // is still asked.
            if (const Blob* blob = rows.empty() ? nullptr : std::get_if<Blob>(&rows[0][0]))
                bytes = blob->bytes;
        });
        const std::vector<std::string> keys = identities(bytes);
        // No keys means the recording could not be replayed; its games keep the identities they
        // have.
        if (keys.empty()) {
            ++counts.unreplayed;
            continue;
        }
        // One transaction for each recording, so a failure later on leaves the earlier ones done.
        // Running it all again is possible: a game that already has its new key matches neither
        // branch below.
        database_->transaction([&](SqlSession& session) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                // Only the games this recording kept first; the others were
                // given theirs with the recording that kept them.
                const std::vector<SqlRow> game =
                    session.query("SELECT g.id FROM recording_games l JOIN games g ON g.id = l.game"
                                  " WHERE l.recording = $1 AND l.ordinal = $2 AND g.recording = $1",
                                  {id, std::int64_t(i + 1)}, {SqlType::integer});
                // No row also when there are more keys than linked games; the extra keys are
                // passed over.
                if (game.empty()) continue;
                const std::int64_t gameId = asInteger(game[0][0]);
                // Looks for a game that already has the new key: none, this same game, or another
                // one.
                const std::vector<SqlRow> owner = session.query(
                    "SELECT id FROM games WHERE game_key = $1", {keys[i]}, {SqlType::integer});
                if (owner.empty()) {
                    session.run("UPDATE games SET game_key = $1 WHERE id = $2", {keys[i], gameId});
                    ++counts.games;
                } else if (asInteger(owner[0][0]) != gameId) {
                    // Another game has the key, so this one is a duplicate and leaves the
                    // rankings. Its id keeps the stored key unique: key K on game 12 becomes "K
                    // copy 12".
                    session.run("UPDATE games SET game_key = $1, removed = 1 WHERE id = $2",
                                {keys[i] + " copy " + std::to_string(gameId), gameId});
                    ++counts.copies;
                }
            }
        });
    }
    return counts;
}

std::vector<GameEntry> HallStore::best(std::optional<int> skill, int limit) {
    std::vector<GameEntry> result;
    database_->read([&](SqlSession& session) {
        const std::string select = std::string("SELECT ") + gameColumns + gameFrom;
        // Two texts, because parameters are numbered by first appearance: the limit is $2 after a
        // skill and $1 without one. Equal scores go by id, the earlier game first.
        const std::vector<SqlRow> rows =
            skill ? session.query(select + " WHERE g.skill = $1 AND g.removed = 0"
                                           " ORDER BY g.score DESC, g.id LIMIT $2",
                                  {std::int64_t(*skill), std::int64_t(limit)}, gameTypes)
                  : session.query(select +
                                      " WHERE g.removed = 0 ORDER BY g.score DESC, g.id LIMIT $1",
                                  {std::int64_t(limit)}, gameTypes);
        result = entriesOf(rows);
    });
    return result;
}

// A removed game gives no value, the same as an id that does not exist.
std::optional<GameEntry> HallStore::game(std::int64_t id) {
    std::optional<GameEntry> result;
    database_->read([&](SqlSession& session) {
        const std::vector<SqlRow> rows = session.query(
            std::string("SELECT ") + gameColumns + gameFrom + " WHERE g.id = $1 AND g.removed = 0",
            {id}, gameTypes);
        if (!rows.empty()) result = entryOf(rows[0]);
    });
    return result;
}

// Gives the whole recording that first kept the game, which may hold other games as well, with the
// start record stored beside it.
std::optional<StoredRecording> HallStore::recordingOf(std::int64_t gameId) {
    std::optional<StoredRecording> result;
    database_->read([&](SqlSession& session) {
        const std::vector<SqlRow> rows = session.query("SELECT r.bytes, r.start_record" + gameFrom +
                                                           " WHERE g.id = $1 AND g.removed = 0",
                                                       {gameId}, {SqlType::blob, SqlType::real});
        if (rows.empty()) return;
        const Blob* blob = std::get_if<Blob>(&rows[0][0]);
        // Thrown rather than returned as empty, so a damaged row is not mistaken for a game that
        // is absent.
        if (!blob) throw SqlError("a recording's bytes are not bytes");
        result = StoredRecording{blob->bytes, float(asReal(rows[0][1]))};
    });
    return result;
}

// Only marks the game. Its row and key stay, so the same game sent again is recognized and
// answered as removed instead of being ranked anew. False when the id is unknown or the game was
// removed before.
bool HallStore::remove(std::int64_t gameId) {
    bool removed = false;
    database_->transaction([&](SqlSession& session) {
        removed = !session
                       .query("UPDATE games SET removed = 1 WHERE id = $1 AND removed = 0"
                              " RETURNING id",
                              {gameId}, {SqlType::integer})
                       .empty();
    });
    return removed;
}

} // namespace glyph::hall
