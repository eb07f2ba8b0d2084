// SPDX-License-Identifier: MIT
// The two databases the hall keeps its games in, behind one small seam: a
// statement with bound parameters ($1, $2, ... in the order they first
// appear) and its rows. The hall's store (store.h) is written once over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace glyph::hall {

struct Blob {
    std::vector<std::uint8_t> bytes;
};
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;
using SqlRow = std::vector<SqlValue>;

// A column's kind, so that a database that answers in text gives the value.
enum class SqlType { integer, real, text, blob };

struct SqlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words in which the two databases differ, in the schema's {id} and {blob}.
struct SqlDialect {
    const char* id;   // a key numbered by the database
    const char* blob; // bytes
};

// One session with the database; used by one thread at a time.
class SqlSession {
  public:
    virtual ~SqlSession() = default;
    virtual std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params,
                                      const std::vector<SqlType>& columns) = 0;
    // Statements without parameters or rows, several at once (a migration).
    virtual void script(const std::string& sql) = 0;
    void run(const std::string& sql, const std::vector<SqlValue>& params) {
        query(sql, params, {});
    }
};

// Called by the store (store.cpp): hands out sessions, each inside a
// transaction that commits when `work` returns and rolls back when it throws.
class SqlDatabase {
  public:
    virtual ~SqlDatabase() = default;
    virtual const SqlDialect& dialect() const = 0;
    virtual void transaction(const std::function<void(SqlSession&)>& work) = 0;
    // A transaction that only reads: it never waits for one that writes.
    virtual void read(const std::function<void(SqlSession&)>& work) { transaction(work); }
    // Held across the migrations: one server migrates at a time.
    virtual void migrationLock(const std::function<void(SqlSession&)>& work) = 0;
    // Whether several servers may use the database at once.
    virtual bool shared() const { return false; }
};

// "postgresql://..." or "postgres://...": PostgreSQL; anything else names a
// SQLite file (":memory:" keeps it in memory). Throws SqlError.
std::unique_ptr<SqlDatabase> openDatabase(const std::string& where);
std::unique_ptr<SqlDatabase> openSqlite(const std::string& file);
std::unique_ptr<SqlDatabase> openPostgres(const std::string& url);

std::int64_t asInteger(const SqlValue& value);
double asReal(const SqlValue& value);
std::string asText(const SqlValue& value);

} // namespace glyph::hall
