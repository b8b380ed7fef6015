// The archive on one SQLite file (docs/archive.md): its layout built and
// brought forward by the migrations (sqlite_migrations.cpp), WAL and a busy
// timeout so that several zorm commands can write at once, and every write in
// a transaction that either lands whole or leaves the file as it was.
#include "tools/zorm/archive/store.h"

#include "tools/common/sha256.h"
#include "tools/zorm/archive/sqlite_connection.h"
#include "tools/zorm/archive/sqlite_migrations.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace zorm {

namespace {

// A fleet's controller adds many hosts' results at once; each waits its turn
// for the write lock rather than failing with "database is locked".
constexpr int busy_timeout_ms = 60000;

std::string integrity_problem(Connection& connection)
{
    Statement check(connection, "PRAGMA integrity_check(1)");
    const std::string verdict = check.step() ? check.text(0) : "no answer";
    return verdict == "ok" ? std::string() : verdict;
}

// WAL lets readers go on while one zorm writes. Switching a new store to it
// needs the file to itself, and SQLite answers "busy" at once, without its
// busy handler, when another zorm is opening the same new store: so the
// switch is tried again, until the busy timeout, or until the other zorm has
// made it.
void switch_to_wal(Connection& connection)
{
    constexpr int pause_ms = 10;
    for (int waited_ms = 0;; waited_ms += pause_ms) {
        Statement mode(connection, "PRAGMA journal_mode");
        if (mode.step() && mode.text(0) == "wal")
            return;
        mode.reset();
        const int code = sqlite3_exec(connection.db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK && (code & 0xff) != SQLITE_BUSY)
            fail(connection, code);
        if (waited_ms >= busy_timeout_ms)
            throw StoreError(connection.path + ": could not be switched to write-ahead logging; nothing was changed");
        if (code != SQLITE_OK)
            sqlite3_sleep(pause_ms);
    }
}

// What a store's first read finds: whose file it is, its layout, and
// whether it holds any table at all.
struct StoreHeader {
    std::int64_t application = 0;
    int layout = 0;
    bool empty = true;
};

StoreHeader read_header(Connection& connection)
{
    // The first read of the file, where a file of another kind fails. One
    // statement, so one snapshot: another zorm may be making the archive
    // this moment, and its header and tables must be seen together.
    Statement header(connection, "SELECT (SELECT application_id FROM pragma_application_id), "
                                 "(SELECT user_version FROM pragma_user_version), "
                                 "(SELECT count(*) FROM sqlite_schema)");
    header.step();
    return {header.integer(0), static_cast<int>(header.integer(1)), header.integer(2) == 0};
}

// A query of an archive that is not there yet, or of an empty file, finds
// nothing: it reads an empty archive of its own, in memory, and leaves the
// file system as it is.
void open_empty(Connection& connection)
{
    sqlite3_close(connection.db);
    connection.db = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &connection.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK)
        fail(connection, opened);
    execute(connection, "PRAGMA foreign_keys = ON");
    migrate(connection);
}

void open_connection(Connection& connection, StoreUse use)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(connection.path, error);
    if (use == StoreUse::query && !std::filesystem::exists(status))
        return open_empty(connection);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw StoreError(connection.path + ": not a file, so not an archive");
    const std::filesystem::path folder = std::filesystem::path(connection.path).parent_path();
    if (use == StoreUse::add && !std::filesystem::exists(status) && !folder.empty() &&
        !std::filesystem::create_directories(folder, error) && error)
        throw StoreError(connection.path + ": cannot make its folder: " + error.message());
    // Beside the file SQLite keeps its write-ahead log, so the folder too
    // must take writes; access() also sees a file system mounted read-only.
    if (use == StoreUse::add) {
        for (const std::string& needed : {connection.path, folder.empty() ? std::string(".") : folder.string()})
            if (::access(needed.c_str(), W_OK) != 0 && errno != ENOENT)
                throw StoreError(connection.path + ": cannot be written (" + needed + ": " + std::strerror(errno) +
                                 "); nothing was changed");
    }
    const int flags = SQLITE_OPEN_READWRITE | (use == StoreUse::add ? SQLITE_OPEN_CREATE : 0);
    const int opened = sqlite3_open_v2(connection.path.c_str(), &connection.db, flags, nullptr);
    if (opened != SQLITE_OK)
        fail(connection, opened);
    sqlite3_busy_timeout(connection.db, busy_timeout_ms);

    const auto [application, layout, empty] = read_header(connection);
    if (layout > archive_layout)
        throw StoreError(connection.path + ": an archive of layout " + std::to_string(layout) +
                         ", made by a newer zorm (this one knows layouts up to " + std::to_string(archive_layout) +
                         "); left as it is");
    if (use == StoreUse::query && layout == 0 && empty && application == 0)
        return open_empty(connection);
    if (application != archive_application_id && !(application == 0 && layout == 0 && empty))
        throw StoreError(connection.path + ": an SQLite database, but not a zorm archive; left as it is");

    const bool writes = use == StoreUse::add || layout < archive_layout;
    if (writes && sqlite3_db_readonly(connection.db, "main") == 1)
        throw StoreError(connection.path + ": cannot be written (read-only); nothing was changed");
    // A damaged file is never written to: that could spread the damage.
    if (writes) {
        const std::string damage = integrity_problem(connection);
        if (!damage.empty())
            throw StoreError(connection.path + ": the archive is damaged (integrity check: " + damage +
                             "); left as it is");
    }
    // A new store's pages are 16 KiB: a result.json of a hundred kilobytes
    // then spans a few pages instead of some thirty, and add runs a third
    // faster. The size is fixed once the store has its first table.
    if (writes && empty)
        execute(connection, "PRAGMA page_size = 16384");
    if (writes)
        switch_to_wal(connection);
    execute(connection, "PRAGMA foreign_keys = ON");
    // Every commit reaches the disk before add says "added": a result
    // reported kept survives a power cut.
    execute(connection, "PRAGMA synchronous = FULL");
    if (layout < archive_layout)
        migrate(connection);
}

ProgramSummary summary_row(const Statement& row, int first_column, const std::string& program)
{
    ProgramSummary figures;
    figures.program = program;
    figures.runs = static_cast<int>(row.integer(first_column));
    figures.sample.count = static_cast<int>(row.integer(first_column + 1));
    figures.sample.median = row.real(first_column + 2);
    figures.sample.min = row.real(first_column + 3);
    figures.sample.max = row.real(first_column + 4);
    figures.spread_percent = row.real(first_column + 5);
    return figures;
}

// What every entry query selects, in this order, from results r joined with
// hosts h.
constexpr const char* entry_columns = "r.id, r.sha256, r.date, r.added, h.name, r.processor, r.build, r.verified";

StoredEntry entry_row(Connection& connection, const Statement& row)
{
    StoredEntry entry;
    entry.id = row.integer(0);
    entry.sha256 = row.text(1);
    entry.date = row.text(2);
    entry.added = row.text(3);
    entry.host = row.text(4);
    entry.processor = row.text(5);
    entry.build = row.text(6);
    entry.verified = row.integer(7) != 0;
    Statement tags(connection, "SELECT name FROM tags WHERE result_id = ?1 ORDER BY name");
    tags.bind(1, entry.id);
    while (tags.step())
        entry.tags.push_back(tags.text(0));
    Statement figures(connection, "SELECT program, runs, counted_runs, median, minimum, maximum, spread_percent "
                                  "FROM figures WHERE result_id = ?1 ORDER BY rowid");
    figures.bind(1, entry.id);
    while (figures.step())
        entry.programs.push_back(summary_row(figures, 1, figures.text(0)));
    return entry;
}

// A query of points: the columns point_row reads, from results r, hosts h and
// figures f, then the rest of the query.
std::string point_query(const char* rest)
{
    return std::string("SELECT r.id, r.date, h.name, r.processor, r.build, f.program, f.runs, f.counted_runs, "
                       "f.median, f.minimum, f.maximum, f.spread_percent "
                       "FROM figures f JOIN results r ON r.id = f.result_id JOIN hosts h ON h.id = r.host_id ") +
           rest;
}

ProgramPoint point_row(const Statement& row)
{
    ProgramPoint point;
    point.id = row.integer(0);
    point.date = row.text(1);
    point.host = row.text(2);
    point.processor = row.text(3);
    point.build = row.text(4);
    point.figures = summary_row(row, 6, row.text(5));
    return point;
}

std::vector<ProgramPoint> points_with_runs(Connection& connection, Statement& rows)
{
    std::vector<ProgramPoint> points;
    Statement runs(connection, "SELECT net_quips FROM runs WHERE result_id = ?1 AND program = ?2 "
                               "AND net_quips IS NOT NULL ORDER BY rowid");
    while (rows.step()) {
        ProgramPoint point = point_row(rows);
        runs.bind(1, point.id).bind(2, point.figures.program);
        while (runs.step())
            point.run_figures.push_back(*runs.real(0));
        runs.reset();
        points.push_back(std::move(point));
    }
    return points;
}

// Runs a step of the store, turning its failure into the Problem returned.
template <typename Value, typename Step>
Checked<Value> checked(Step&& step)
{
    try {
        return {step(), {}};
    } catch (const StoreError& error) {
        return {std::nullopt, error.what()};
    }
}

} // namespace

Store::Store(std::unique_ptr<Connection> connection) : connection_(std::move(connection))
{
}
Store::~Store() = default;
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;

Checked<Store> Store::open(const std::string& path, StoreUse use)
{
    return checked<Store>([&] {
        auto connection = std::make_unique<Connection>();
        connection->path = path;
        open_connection(*connection, use);
        return Store(std::move(connection));
    });
}

Checked<AddedResult> Store::add(const ResultToStore& stored)
{
    return checked<AddedResult>([&] {
        Connection& connection = *connection_;
        AddedResult outcome;
        const std::string sha256 = sha256_of_bytes(stored.document);
        WriteTransaction transaction(connection);
        Statement known(connection, "SELECT id FROM results WHERE sha256 = ?1");
        if (known.bind(1, sha256).step()) {
            outcome.id = known.integer(0);
            return outcome;
        }
        const Result& result = stored.result;
        Statement(connection, "INSERT INTO hosts (name) VALUES (?1) ON CONFLICT (name) DO NOTHING")
            .bind(1, result.host)
            .run();
        Statement insert(connection,
                         "INSERT INTO results (sha256, host_id, date, added, verified, processor, build, document) "
                         "VALUES (?1, (SELECT id FROM hosts WHERE name = ?2), ?3, "
                         "strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?4, ?5, ?6, ?7)");
        insert.bind(1, sha256).bind(2, result.host).bind(3, result.date);
        insert.bind(4, std::int64_t{stored.verified ? 1 : 0}).bind(5, result.context.processor);
        insert.bind(6, build_context(result.context)).bind_blob(7, stored.document).run();
        outcome.id = sqlite3_last_insert_rowid(connection.db);

        Statement tag(connection, "INSERT OR IGNORE INTO tags (name, result_id) VALUES (?1, ?2)");
        for (const std::string& name : stored.tags)
            tag.bind(1, name).bind(2, outcome.id).run();
        Statement figures(connection, "INSERT INTO figures (result_id, program, runs, counted_runs, median, "
                                      "minimum, maximum, spread_percent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const ProgramSummary& program : summarize_programs(result.runs, programs_of(result.runs))) {
            figures.bind(1, outcome.id).bind(2, program.program).bind(3, std::int64_t{program.runs});
            figures.bind(4, std::int64_t{program.sample.count}).bind(5, program.sample.median);
            figures.bind(6, program.sample.min).bind(7, program.sample.max).bind(8, program.spread_percent);
            figures.run();
        }
        insert_runs(connection, outcome.id, result);
        transaction.commit();
        outcome.added = true;
        return outcome;
    });
}

Checked<std::vector<StoredEntry>> Store::list(const EntryFilter& filter)
{
    return checked<std::vector<StoredEntry>>([&] {
        Connection& connection = *connection_;
        std::vector<StoredEntry> entries;
        Statement rows(connection,
                       (std::string("SELECT ") + entry_columns +
                        " FROM results r JOIN hosts h ON h.id = r.host_id "
                        "WHERE (?1 = '' OR h.name = ?1) "
                        "AND (?2 = '' OR EXISTS (SELECT 1 FROM figures f WHERE f.result_id = r.id AND f.program = ?2)) "
                        "AND (?3 = '' OR r.date >= ?3) "
                        "AND (?4 = '' OR EXISTS (SELECT 1 FROM tags t WHERE t.result_id = r.id AND t.name = ?4)) "
                        "ORDER BY r.date, r.id")
                           .c_str());
        rows.bind(1, filter.host).bind(2, filter.program).bind(3, filter.since).bind(4, filter.tag);
        while (rows.step())
            entries.push_back(entry_row(connection, rows));
        return entries;
    });
}

Checked<std::optional<StoredDocument>> Store::find(std::int64_t id)
{
    return checked<std::optional<StoredDocument>>([&]() -> std::optional<StoredDocument> {
        Connection& connection = *connection_;
        Statement row(connection, (std::string("SELECT ") + entry_columns +
                                   ", r.document FROM results r JOIN hosts h ON h.id = r.host_id WHERE r.id = ?1")
                                      .c_str());
        if (!row.bind(1, id).step())
            return std::nullopt;
        return StoredDocument{entry_row(connection, row), row.text(8)};
    });
}

Checked<std::vector<ProgramPoint>> Store::history(const std::string& program, const std::string& host)
{
    return checked<std::vector<ProgramPoint>>([&] {
        std::vector<ProgramPoint> points;
        Statement rows(*connection_, point_query("WHERE f.program = ?1 AND (?2 = '' OR h.name = ?2) "
                                                 "ORDER BY h.name, r.date, r.id")
                                         .c_str());
        rows.bind(1, program).bind(2, host);
        while (rows.step())
            points.push_back(point_row(rows));
        return points;
    });
}

Checked<std::vector<ProgramPoint>> Store::newest(const std::string& program, const std::string& host)
{
    return checked<std::vector<ProgramPoint>>([&] {
        std::vector<ProgramPoint> points;
        Connection& connection = *connection_;
        // The programs stored, each found by one search of the program index
        // rather than by reading it whole.
        std::vector<std::string> programs;
        if (!program.empty())
            programs.push_back(program);
        Statement next_program(connection, "SELECT min(program) FROM figures WHERE program > ?1");
        while (program.empty()) {
            next_program.bind(1, programs.empty() ? std::string() : programs.back()).step();
            if (next_program.is_null(0))
                break;
            // Each name found is greater than the one before, unless a
            // damaged store holds a name that is not text (a blob sorts
            // after every text, so the same one would be found for ever).
            std::string next = next_program.text(0);
            if (!programs.empty() && next <= programs.back())
                throw StoreError(connection.path + ": the archive is damaged (a program name that is not text); "
                                                   "left as it is");
            programs.push_back(std::move(next));
            next_program.reset();
        }
        // Per host and program the result of the latest date (the last added
        // of one date): the index on (host_id, date), read backwards.
        Statement hosts(connection, "SELECT id FROM hosts WHERE ?1 = '' OR name = ?1 ORDER BY name");
        Statement latest(connection, point_query("WHERE r.host_id = ?1 AND f.program = ?2 "
                                                 "ORDER BY r.date DESC, r.id DESC LIMIT 1")
                                         .c_str());
        hosts.bind(1, host);
        while (hosts.step()) {
            for (const std::string& name : programs) {
                latest.bind(1, hosts.integer(0)).bind(2, name);
                for (ProgramPoint& point : points_with_runs(connection, latest))
                    points.push_back(std::move(point));
                latest.reset();
            }
        }
        return points;
    });
}

Checked<std::vector<ProgramPoint>> Store::before(const ProgramPoint& point, int count)
{
    return checked<std::vector<ProgramPoint>>([&] {
        Statement rows(*connection_,
                       point_query("WHERE r.host_id = (SELECT id FROM hosts WHERE name = ?1) AND r.build = ?2 "
                                   "AND f.program = ?3 AND (r.date < ?4 OR (r.date = ?4 AND r.id < ?5)) "
                                   "ORDER BY r.date DESC, r.id DESC LIMIT ?6")
                           .c_str());
        rows.bind(1, point.host).bind(2, point.build).bind(3, point.figures.program).bind(4, point.date);
        rows.bind(5, point.id).bind(6, std::int64_t{count});
        return points_with_runs(*connection_, rows);
    });
}

Checked<std::vector<ProgramPoint>> Store::tagged(const ProgramPoint& point, const std::string& tag)
{
    return checked<std::vector<ProgramPoint>>([&] {
        Statement rows(*connection_, point_query("JOIN tags t ON t.result_id = r.id "
                                                 "WHERE h.name = ?1 AND f.program = ?2 AND t.name = ?3 AND r.id <> ?4 "
                                                 "ORDER BY r.date DESC, r.id DESC")
                                         .c_str());
        rows.bind(1, point.host).bind(2, point.figures.program).bind(3, tag).bind(4, point.id);
        return points_with_runs(*connection_, rows);
    });
}

std::string build_context(const Context& context)
{
    return context.compiler_version + ", " + context.build_type + ", " + context.compile_flags;
}

std::string default_archive_path()
{
    const char* chosen = std::getenv("ZORM_ARCHIVE");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    // The XDG base directory rule: a relative XDG_DATA_HOME is ignored.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/')
        return (std::filesystem::path(data_home) / "zorm" / "archive.sqlite").string();
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share" / "zorm" / "archive.sqlite")
        .string();
}

} // namespace zorm
