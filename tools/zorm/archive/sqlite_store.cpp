// The archive on one SQLite file (docs/archive.md): its layout built and
// brought forward by the migrations (sqlite_migrations.cpp), WAL and a busy
// timeout so that several zorm commands can write at once, and every write in
// a transaction that either lands whole or leaves the file as it was.
#include "tools/zorm/archive/store.h"

#include "core/clock_kinds.h"
#include "tools/common/sha256.h"
#include "tools/zorm/archive/sqlite_connection.h"
#include "tools/zorm/archive/sqlite_migrations.h"
#include "tools/zorm/archive/sqlite_queries.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace zorm {

namespace {

// A fleet's controller adds many hosts' results at once; each waits its turn
// for the write lock rather than failing with "database is locked".
constexpr int busy_timeout_ms = 60000;

// SQLite's check of every page, index and row of the store: what it found,
// at most limit lines of it, or nothing when the store is sound.
std::vector<std::string> integrity_problems(Connection& connection, int limit)
{
    Statement check(connection, "SELECT integrity_check FROM pragma_integrity_check(?1)");
    check.bind(1, std::int64_t{limit});
    std::vector<std::string> found;
    while (check.step()) {
        // A row may hold several lines, the first naming the schema
        // ("*** in database main ***"), which is always the store's.
        const std::string text = check.text(0);
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (const std::string line = text.substr(start, end - start); line.rfind("*** ", 0) != 0)
                found.push_back(line);
            start = end + 1;
        }
    }
    if (found.empty())
        found.push_back("no answer");
    if (found.size() == 1 && found.front() == "ok")
        found.clear();
    return found;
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

    const bool migrates = layout < archive_layout;
    const bool writes = use == StoreUse::add || migrates;
    if (writes && sqlite3_db_readonly(connection.db, "main") == 1)
        throw StoreError(connection.path + ": cannot be written (read-only); nothing was changed");
    // SQLite checks each page it reads; this makes it check the sizes of the
    // page's cells too, at no cost the archive's benchmark can tell, so that
    // damage met by a query or an add is more often reported as damage.
    execute(connection, "PRAGMA cell_size_check = ON");
    // A migration rewrites the whole store, so the whole store is checked
    // before it: a damaged file is never rewritten, which could spread the
    // damage. An add touches a few pages, each checked as it is read, and
    // does not pay for a check of all of them, which grows with the store
    // (zorm archive check-store makes it).
    if (migrates) {
        const std::vector<std::string> damage = integrity_problems(connection, 1);
        if (!damage.empty())
            throw StoreError(connection.path + ": the archive is damaged (integrity check: " + damage.front() +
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

// A stored document is read back only as the bytes its identity names: one
// changed byte in the store (which SQLite's own checks cannot see) is
// damage, and said to be.
void check_identity(Connection& connection, std::int64_t id, const std::string& sha256, const std::string& document)
{
    if (sha256_of_bytes(document) != sha256)
        throw StoreError(connection.path + ": the archive is damaged (result #" + std::to_string(id) +
                         ": its document is not the bytes of its identity, SHA-256 " + sha256 + "); left as it is");
    connection.whole_documents.insert(id);
}

// The documents behind the points, each checked against its identity.
void check_identities(Connection& connection, const std::vector<ProgramPoint>& points)
{
    Statement row(connection, "SELECT sha256, document FROM results WHERE id = ?1");
    for (const ProgramPoint& point : points) {
        if (connection.whole_documents.contains(point.id))
            continue;
        if (row.bind(1, point.id).step())
            check_identity(connection, point.id, row.text(0), row.text(1));
        row.reset();
    }
}

// The condition that holds for a result r of a plausible date, with the
// allowance (date_allowance_modifier) bound to its parameter: no later than
// that after the time it was added.
constexpr const char* plausible_date = "r.date <= strftime('%Y-%m-%dT%H:%M:%SZ', r.added, ?)";

std::string date_allowance_modifier()
{
    // Built without operator+ on a literal, which g++ 12 warns about.
    std::string modifier = std::to_string(date_allowance_hours);
    modifier.insert(0, 1, '+');
    return modifier.append(" hours");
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

// The verified column: 0 not verified, 1 verified by add, 2 verified just
// before it was added, by whoever added it (--already-verified), which an
// older zorm reads as verified too.
constexpr std::int64_t verified_on_add = 1;
constexpr std::int64_t verified_before_add = 2;

StoredEntry entry_row(const Statement& row)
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
    entry.verified_before_add = row.integer(7) == verified_before_add;
    return entry;
}

void read_figures(Statement& figures, StoredEntry& entry)
{
    figures.bind(1, entry.id);
    while (figures.step())
        entry.programs.push_back(summary_row(figures, 1, figures.text(0)));
    figures.reset();
}

// The tags of the entries, each entry's by name. The tags are kept by name,
// so they are read once for all the entries, in that order, rather than
// searched once per entry.
void read_tags(Connection& connection, std::vector<StoredEntry>& entries)
{
    if (entries.empty())
        return;
    std::unordered_map<std::int64_t, StoredEntry*> by_id;
    for (StoredEntry& entry : entries)
        by_id.emplace(entry.id, &entry);
    Statement tags(connection, tags_sql);
    while (tags.step())
        if (const auto found = by_id.find(tags.integer(0)); found != by_id.end())
            found->second->tags.push_back(tags.text(1));
}

// A query of points: the columns point_row reads, from results r, hosts h and
// figures f.
std::string point_columns()
{
    return "SELECT r.id, r.date, h.name, r.processor, r.build, f.program, f.runs, f.counted_runs, "
           "f.median, f.minimum, f.maximum, f.spread_percent, r.memory_bytes, r.pinned, r.clock "
           "FROM figures f JOIN results r ON r.id = f.result_id JOIN hosts h ON h.id = r.host_id";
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
    point.settings.memory_bytes = row.optional_integer(12);
    point.settings.pinned = row.integer(13) != 0;
    // The migration and add write only the kinds' names.
    point.settings.clock = clock_kind_named(row.text(14)).value_or(ClockKind::standard);
    return point;
}

// The condition that a figure is of a build of the program, with any clock
// ("f.program IN (?, ?)", with the names of its builds); "+f.program" keeps
// SQLite from walking the figures' index for it.
void add_any_build_of_program(Query& query, std::string_view column, const std::string& program)
{
    const std::string_view standard_program = program_build_of(program).standard_program;
    std::string condition;
    std::vector<SqlValue> names;
    for (const ClockKindRow& kind : clock_kinds) {
        condition += condition.empty() ? std::string(column) + " IN (?" : std::string(", ?");
        names.emplace_back(program_with_clock(standard_program, kind.kind));
    }
    add_condition(query, condition + ")", std::move(names));
}

// The condition that a result has the measuring settings given: one more
// equality each, a missing cap as NULL.
void add_same_settings(Query& query, const MeasuringSettings& settings)
{
    if (settings.memory_bytes)
        add_condition(query, "r.memory_bytes = ?", {*settings.memory_bytes});
    else
        add_condition(query, "r.memory_bytes IS NULL");
    add_condition(query, "r.pinned = ?", {std::int64_t{settings.pinned ? 1 : 0}});
    add_condition(query, "r.clock = ?", {std::string(clock_kind_row(settings.clock).name)});
}

std::vector<ProgramPoint> points_with_runs(Connection& connection, Statement& rows)
{
    std::vector<ProgramPoint> points;
    Statement runs(connection, point_runs_sql);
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

Query entries_query(const EntryFilter& filter)
{
    Query query(std::string("SELECT ") + entry_columns + " FROM results r JOIN hosts h ON h.id = r.host_id");
    if (!filter.host.empty())
        add_condition(query, "h.name = ?", {filter.host});
    if (!filter.program.empty())
        add_condition(query, "r.id IN (SELECT result_id FROM figures WHERE program = ?)", {filter.program});
    if (!filter.since.empty())
        add_condition(query, "r.date >= ?", {filter.since});
    if (!filter.tag.empty())
        add_condition(query, "r.id IN (SELECT result_id FROM tags WHERE name = ?)", {filter.tag});
    add_text(query, " ORDER BY r.date, r.id");
    return query;
}

const char* const figures_sql = "SELECT program, runs, counted_runs, median, minimum, maximum, spread_percent "
                                "FROM figures WHERE result_id = ?1 ORDER BY rowid";

const char* const tags_sql = "SELECT result_id, name FROM tags ORDER BY name, result_id";

Query history_query(const std::string& program, const std::string& host)
{
    Query query(point_columns());
    add_condition(query, "f.program = ?", {program});
    if (!host.empty())
        add_condition(query, "h.name = ?", {host});
    add_text(query, " ORDER BY h.name, r.date, r.id");
    return query;
}

Query hosts_query(const std::string& host)
{
    Query query("SELECT id FROM hosts");
    if (!host.empty())
        add_condition(query, "name = ?", {host});
    add_text(query, " ORDER BY name");
    return query;
}

const char* const next_program_sql = "SELECT min(program) FROM figures WHERE program > ?1";

// The host's results come by their index in the order added, from the last,
// and each one's few programs are looked up: "+" keeps SQLite from walking
// every result of the program instead.
std::string newest_point_sql()
{
    return point_columns() + " WHERE r.host_id = ?1 AND +f.program = ?2 AND " + plausible_date +
           " ORDER BY r.id DESC LIMIT 1";
}

const char* const point_runs_sql = "SELECT net_quips FROM runs WHERE result_id = ?1 AND program = ?2 "
                                   "AND net_quips IS NOT NULL ORDER BY rowid";

Query before_query(const ProgramPoint& point, int count, BaselineSettings settings)
{
    // By the host's results in the order added, from the point back, as
    // newest reads them: those of its build, of a plausible date.
    Query query(point_columns());
    add_condition(query, "r.host_id = (SELECT id FROM hosts WHERE name = ?)", {point.host});
    add_condition(query, "r.build = ?", {point.build});
    add_any_build_of_program(query, "+f.program", point.figures.program);
    add_condition(query, "r.id < ?", {point.id});
    add_condition(query, plausible_date, {date_allowance_modifier()});
    if (settings == BaselineSettings::same)
        add_same_settings(query, point.settings);
    add_text(query, " ORDER BY r.id DESC LIMIT ?", {std::int64_t{count}});
    return query;
}

Query tagged_query(const ProgramPoint& point, const std::string& tag)
{
    Query query(point_columns() + " JOIN tags t ON t.result_id = r.id");
    add_condition(query, "h.name = ?", {point.host});
    add_any_build_of_program(query, "f.program", point.figures.program);
    add_condition(query, "t.name = ?", {tag});
    add_condition(query, "r.id <> ?", {point.id});
    add_text(query, " ORDER BY r.date DESC, r.id DESC");
    return query;
}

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
        Statement insert(connection, "INSERT INTO results (sha256, host_id, date, added, verified, processor, build, "
                                     "document, memory_bytes, pinned, clock) "
                                     "VALUES (?1, (SELECT id FROM hosts WHERE name = ?2), ?3, "
                                     "strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        insert.bind(1, sha256).bind(2, result.host).bind(3, result.date);
        const std::int64_t verified = !stored.verified             ? 0
                                      : stored.verified_before_add ? verified_before_add
                                                                   : verified_on_add;
        insert.bind(4, verified).bind(5, result.context.processor);
        insert.bind(6, build_context(result.context)).bind_blob(7, stored.document);
        bind_measuring_settings(insert, 8, measuring_settings(result.settings)).run();
        outcome.id = sqlite3_last_insert_rowid(connection.db);

        Statement tag(connection, "INSERT OR IGNORE INTO tags (name, result_id) VALUES (?1, ?2)");
        for (const std::string& name : stored.tags)
            tag.bind(1, name).bind(2, outcome.id).run();
        Statement figures(connection, "INSERT INTO figures (result_id, program, runs, counted_runs, median, "
                                      "minimum, maximum, spread_percent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        // An interleaved result stands in the history by its side A.
        const Result kept = result.settings.interleaved ? side_result(result, Side::a) : result;
        for (const ProgramSummary& program : summarize_programs(kept.runs, programs_of(kept.runs))) {
            figures.bind(1, outcome.id).bind(2, program.program).bind(3, std::int64_t{program.runs});
            figures.bind(4, std::int64_t{program.sample.count}).bind(5, program.sample.median);
            figures.bind(6, program.sample.min).bind(7, program.sample.max).bind(8, program.spread_percent);
            figures.run();
        }
        insert_runs(connection, outcome.id, result);
        insert_floor_points(connection, outcome.id, result);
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
        Statement rows(connection, entries_query(filter));
        Statement figures(connection, figures_sql);
        while (rows.step()) {
            entries.push_back(entry_row(rows));
            read_figures(figures, entries.back());
        }
        read_tags(connection, entries);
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
        std::vector<StoredEntry> entry = {entry_row(row)};
        Statement figures(connection, figures_sql);
        read_figures(figures, entry.front());
        read_tags(connection, entry);
        StoredDocument stored{std::move(entry.front()), row.text(8)};
        check_identity(connection, id, stored.entry.sha256, stored.document);
        return stored;
    });
}

Checked<std::optional<std::int64_t>> Store::stored_as(const std::string& document)
{
    return checked<std::optional<std::int64_t>>([&]() -> std::optional<std::int64_t> {
        Statement known(*connection_, "SELECT id FROM results WHERE sha256 = ?1");
        if (!known.bind(1, sha256_of_bytes(document)).step())
            return std::nullopt;
        return known.integer(0);
    });
}

Checked<std::vector<std::string>> Store::damage()
{
    return checked<std::vector<std::string>>([&] { return integrity_problems(*connection_, 100); });
}

Checked<std::vector<ProgramPoint>> Store::history(const std::string& program, const std::string& host)
{
    return checked<std::vector<ProgramPoint>>([&] {
        std::vector<ProgramPoint> points;
        Statement rows(*connection_, history_query(program, host));
        while (rows.step())
            points.push_back(point_row(rows));
        check_identities(*connection_, points);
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
        Statement next_program(connection, next_program_sql);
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
        // Per host and program the result added last of those of a plausible
        // date: a result dated after it was added, which would stay the
        // newest for ever, is never newest.
        Statement hosts(connection, hosts_query(host));
        Statement latest(connection, newest_point_sql().c_str());
        while (hosts.step()) {
            for (const std::string& name : programs) {
                latest.bind(1, hosts.integer(0)).bind(2, name).bind(3, date_allowance_modifier());
                for (ProgramPoint& point : points_with_runs(connection, latest))
                    points.push_back(std::move(point));
                latest.reset();
            }
        }
        check_identities(connection, points);
        return points;
    });
}

Checked<std::vector<ProgramPoint>> Store::before(const ProgramPoint& point, int count, BaselineSettings settings)
{
    return checked<std::vector<ProgramPoint>>([&] {
        Statement rows(*connection_, before_query(point, count, settings));
        std::vector<ProgramPoint> points = points_with_runs(*connection_, rows);
        check_identities(*connection_, points);
        return points;
    });
}

Checked<std::vector<ProgramPoint>> Store::tagged(const ProgramPoint& point, const std::string& tag)
{
    return checked<std::vector<ProgramPoint>>([&] {
        Statement rows(*connection_, tagged_query(point, tag));
        std::vector<ProgramPoint> points = points_with_runs(*connection_, rows);
        check_identities(*connection_, points);
        return points;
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
