// SQLite as the archive's store speaks to it: one connection to one file,
// which every problem names; prepared statements, whose values are bound by
// position; and write transactions that land whole or roll back. A failure is
// thrown as a StoreError, which the store's public functions turn into the
// Problem they return.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorm {

struct Connection {
    sqlite3* db = nullptr;
    std::string path;

    ~Connection();
};

// Thrown inside the store, caught at its public functions, where it becomes
// the Problem they return.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws SQLite's failure code as a StoreError naming the file, with what
// became of it where a user can act on that.
[[noreturn]] void fail(const Connection& connection, int code);

// A query put together from only the conditions it needs: its SQL, whose
// values are the anonymous parameters (?) in the order they stand, and those
// values. A filter left out is then no condition at all, rather than a
// condition that is always true, which would keep SQLite from its index.
using SqlValue = std::variant<std::string, std::int64_t>;
struct Query {
    // The query's start, to which its conditions and the rest are added.
    explicit Query(std::string start) : sql(std::move(start)) {}

    std::string sql;
    std::vector<SqlValue> values;
    bool conditioned = false; // its WHERE clause begun
};

// Appends the condition to the query's WHERE clause (" WHERE " first, then
// " AND "), or any other text (a join, ORDER BY, LIMIT), with the values of
// its parameters. A text whose count of ? differs from its values' throws.
void add_condition(Query& query, std::string_view condition, std::vector<SqlValue> values = {});
void add_text(Query& query, std::string_view text, std::vector<SqlValue> values = {});

// A prepared statement, its values bound by position (?1, ?2, ...), which
// outside values only ever reach the SQL through.
class Statement {
public:
    Statement(Connection& connection, const char* sql);
    // Prepared with the query's values bound.
    Statement(Connection& connection, const Query& query);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::optional<double>& value);
    Statement& bind_blob(int index, const std::string& bytes);

    // True while there is a row to read.
    bool step();
    void run();
    void reset();

    std::int64_t integer(int column) const;
    bool is_null(int column) const;
    std::optional<double> real(int column) const;
    std::string text(int column) const;

private:
    void check(int code);

    Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(Connection& connection, const char* sql);

std::int64_t single_integer(Connection& connection, const char* sql);

// BEGIN IMMEDIATE takes the write lock at once, so that a writer waits in
// the busy handler at the start instead of failing half way; a transaction
// that is left by an exception rolls back.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();

private:
    Connection& connection_;
    bool committed_ = false;
};

} // namespace zorm
