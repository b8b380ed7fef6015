/*
 * Turns SQLite's C calls into objects that clean up after themselves, and failing return codes
 * into StoreErrors thrown by fail(). A Statement is bound, stepped and read, then reset before it
 * is bound again, since SQLite refuses a bind in the middle of a run. Statements and transactions
 * hold a reference to their Connection, which must outlive them. A Query gathers SQL and values
 * side by side, so that the nth value meets the nth parameter.
 */
#include "tools/zorm/archive/sqlite_connection.h"

#include <algorithm>

namespace zorm {

Connection::~Connection()
{
    sqlite3_close_v2(db);
}

[[noreturn]] void fail(const Connection& connection, int code)
{
    const std::string& path = connection.path;
    // The low byte is the primary code that extended codes share: SQLITE_READONLY_DIRECTORY, 1544,
    // masks to 8, SQLITE_READONLY.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        throw StoreError(path + ": not an SQLite database, so not an archive; left as it is");
    case SQLITE_CORRUPT:
        throw StoreError(path + ": the archive is damaged (" + sqlite3_errmsg(connection.db) + "); left as it is");
    case SQLITE_READONLY:
        throw StoreError(path + ": cannot be written (" + sqlite3_errmsg(connection.db) + "); nothing was changed");
    case SQLITE_FULL:
        throw StoreError(path + ": the file system is full; nothing was changed");
    default:
        throw StoreError(path + ": " + sqlite3_errmsg(connection.db));
    }
}

Statement::Statement(Connection& connection, const char* sql) : connection_(connection)
{
    const int code = sqlite3_prepare_v2(connection.db, sql, -1, &statement_, nullptr);
    if (code != SQLITE_OK)
        fail(connection, code);
}

// Once the delegated constructor returns, the object counts as built, so a bind that throws here
// still has the statement finalized by the destructor.
Statement::Statement(Connection& connection, const Query& query) : Statement(connection, query.sql.c_str())
{
    int index = 0;
    for (const SqlValue& value : query.values)
        std::visit([&](const auto& one) { bind(++index, one); }, value);
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a caller may pass a temporary.
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<double>& value)
{
    check(value.has_value() ? sqlite3_bind_double(statement_, index, value.value())
                            : sqlite3_bind_null(statement_, index));
    return *this;
}

Statement& Statement::bind_blob(int index, const std::string& bytes)
{
    check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(connection_, code);
}

void Statement::run()
{
    while (step()) {
    }
    // Clears the bindings too, so a loop must bind its values anew for each row; a parameter left
    // unbound is stored as NULL.
    reset();
}

void Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

bool Statement::is_null(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::optional<double> Statement::real(int column) const
{
    // SQLite reads a NULL column as 0.0, so NULL has to be told apart first.
    if (is_null(column))
        return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const
{
    // NULL and a zero-length blob both come back as a null pointer, and both read as an empty
    // string. Taking the size from SQLite keeps any zero bytes inside a document.
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes == nullptr ? std::string()
                            : std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

void Statement::check(int code)
{
    if (code != SQLITE_OK)
        fail(connection_, code);
}

void add_text(Query& query, std::string_view text, std::vector<SqlValue> values)
{
    // Only the store's own SQL comes here, so a miscount is the store's fault.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '?')) != values.size())
        throw std::logic_error("a query's text and its values disagree: " + std::string(text));
    query.sql += text;
    query.values.insert(query.values.end(), std::make_move_iterator(values.begin()),
                        std::make_move_iterator(values.end()));
}

void add_condition(Query& query, std::string_view condition, std::vector<SqlValue> values)
{
    // Two conditions a and b become " WHERE a AND b"; one that holds an OR must bring its own
    // parentheses.
    query.sql += query.conditioned ? " AND " : " WHERE ";
    query.conditioned = true;
    add_text(query, condition, std::move(values));
}

void execute(Connection& connection, const char* sql)
{
    char* message = nullptr;
    const int code = sqlite3_exec(connection.db, sql, nullptr, nullptr, &message);
    // The message can go at once, because fail() asks the connection for it.
    sqlite3_free(message);
    if (code != SQLITE_OK)
        fail(connection, code);
}

std::int64_t single_integer(Connection& connection, const char* sql)
{
    Statement statement(connection, sql);
    return statement.step() ? statement.integer(0) : 0;
}

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection)
{
    execute(connection, "BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    // Not through execute(), which may throw, and a throw from a destructor would end the program.
    if (!committed_)
        sqlite3_exec(connection_.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit()
{
    execute(connection_, "COMMIT");
    // Set only after COMMIT succeeds, so a failed one is still rolled back.
    committed_ = true;
}

} // namespace zorm
