// SPDX-License-Identifier: MIT
// SQLite: one file in WAL mode, one connection kept by a lock.
#include <sqlite3.h>

#include <cstring>
#include <mutex>

#include "hall/sql.h"

namespace glyph::hall {

namespace {

// These replace {id} and {blob} in the migrations. An INTEGER PRIMARY KEY is SQLite's own row id,
// which it numbers itself.
constexpr SqlDialect sqliteDialect{"INTEGER PRIMARY KEY", "BLOB"};
constexpr int busyTimeoutMs = 10'000;

// Borrows a connection without owning it. The connection has no mutex of its own, so whoever makes
// a session for shared use must hold the lock that guards it.
class SqliteSession : public SqlSession {
  public:
    explicit SqliteSession(sqlite3* db) : db_(db) {}

    // Reads every row before returning. Only the number of `columns` is used, as SQLite tells the
    // kind of each value itself; with none, as from run(), the rows come back empty.
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params,
                              const std::vector<SqlType>& columns) override {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement in `sql` is compiled; several at once go through script().
        if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            fail();
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement,
                                                                          sqlite3_finalize);
        // SQLite counts parameters from 1 and treats $1 as a name, numbered by first appearance. A
        // query that mentioned $2 before $1 would get its values swapped.
        for (std::size_t i = 0; i < params.size(); ++i) bind(statement, int(i + 1), params[i]);
        std::vector<SqlRow> rows;
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) break;
            // A failure midway, such as a broken constraint, throws and drops the rows read so
            // far.
            if (step != SQLITE_ROW) fail();
            SqlRow row;
            for (std::size_t c = 0; c < columns.size(); ++c) row.push_back(column(statement, c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void script(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw SqlError("SQLite: " + message);
        }
    }

  private:
    // Reads the connection's latest error, so it must come before another call on that connection.
    [[noreturn]] void fail() { throw SqlError(std::string("SQLite: ") + sqlite3_errmsg(db_)); }

    void bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
        int status = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            status = sqlite3_bind_null(statement, index);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            status = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            status = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT has SQLite copy the bytes, so the statement does not depend on how
            // long `value` lives.
            status = sqlite3_bind_text64(statement, index, text->data(), text->size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            const Blob& blob = std::get<Blob>(value);
            status = sqlite3_bind_blob64(statement, index, blob.bytes.data(), blob.bytes.size(),
                                         SQLITE_TRANSIENT);
        }
        if (status != SQLITE_OK) fail();
    }

    // Goes by the kind of the stored value, not by what the query expected; asInteger and asReal
    // therefore accept either kind of number.
    static SqlValue column(sqlite3_stmt* statement, std::size_t c) {
        const int i = int(c);
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL:
            return nullptr;
        case SQLITE_INTEGER:
            return std::int64_t(sqlite3_column_int64(statement, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, i);
        case SQLITE_BLOB: {
            // An empty blob comes as a null pointer with size 0, which makes an empty vector.
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, i));
            const auto size = std::size_t(sqlite3_column_bytes(statement, i));
            return Blob{std::vector<std::uint8_t>(data, data + size)};
        }
        default: {
            // The text is fetched before its size, since fetching may convert the value and change
            // its length in bytes.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement, i)));
        }
        }
    }

    sqlite3* db_;
};

sqlite3* openConnection(const std::string& file) {
    // NOMUTEX leaves out SQLite's own locking of the connection; SqliteDatabase's two mutexes take
    // its place.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and has to be
        // closed; it is null only when memory ran out.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        // "unable to open database file" says nothing of why: the system does.
        if (const int error = db ? sqlite3_system_errno(db) : 0; error != 0)
            message += std::string(" (") + std::strerror(error) + ")";
        sqlite3_close(db);
        throw SqlError("SQLite: " + file + ": " + message);
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    SqliteSession session(db);
    // WAL stays with the file, but foreign keys are off by default and set for each connection.
    session.script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    return db;
}

// One connection writes; in WAL mode a second one reads meanwhile, so that
// the rankings are read while games are kept (an in-memory database has
// only the one).
class SqliteDatabase : public SqlDatabase {
  public:
    explicit SqliteDatabase(const std::string& file) : db_(openConnection(file)) {
        // A second connection to ":memory:", or to the unnamed temporary database, would open a
        // separate empty one, so reads then share the writer.
        if (file != ":memory:" && !file.empty()) reader_ = openConnection(file);
    }
    ~SqliteDatabase() override {
        sqlite3_close(reader_);
        sqlite3_close(db_);
    }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const SqlDialect& dialect() const override { return sqliteDialect; }

    void transaction(const std::function<void(SqlSession&)>& work) override {
        const std::lock_guard hold(lock_);
        // IMMEDIATE takes the write lock at the start, where the busy timeout applies, rather than
        // failing later when a transaction that has read tries to write. The mutex is not
        // recursive: `work` must not start another transaction here.
        within(db_, "BEGIN IMMEDIATE", work);
    }

    void read(const std::function<void(SqlSession&)>& work) override {
        if (!reader_) {
            transaction(work);
            return;
        }
        // A lock apart from the writer's, so reads wait only for each other.
        const std::lock_guard hold(readLock_);
        within(reader_, "BEGIN", work);
    }

    void migrationLock(const std::function<void(SqlSession&)>& work) override { transaction(work); }

  private:
    // `work` in a transaction begun so on `db`: committed when it returns,
    // rolled back when it throws.
    static void within(sqlite3* db, const char* begin,
                       const std::function<void(SqlSession&)>& work) {
        SqliteSession session(db);
        session.script(begin);
        try {
            work(session);
        } catch (...) {
            session.script("ROLLBACK");
            // Rethrown after the rollback because callers rely on it: HallStore::add learns of a
            // lost claim this way.
            throw;
        }
        session.script("COMMIT");
    }

    sqlite3* db_ = nullptr;
    sqlite3* reader_ = nullptr;
    std::mutex lock_;
    std::mutex readLock_;
};

} // namespace

std::unique_ptr<SqlDatabase> openSqlite(const std::string& file) {
    return std::make_unique<SqliteDatabase>(file);
}

} // namespace glyph::hall
