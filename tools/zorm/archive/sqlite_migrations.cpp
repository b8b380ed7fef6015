#include "tools/zorm/archive/sqlite_migrations.h"

#include "tools/zorm/archive/store.h"
#include "tools/zorm/result/result_json.h"

#include <functional>
#include <string>
#include <vector>

namespace zorm {

namespace {

// The migrations, each taking the layout from the one before it; a new store
// runs them all. A migration is never changed once released: the next layout
// is a new step at the end.
void create_first_layout(Connection& connection)
{
    execute(connection, R"sql(
        CREATE TABLE hosts (
            id INTEGER PRIMARY KEY,
            name TEXT NOT NULL UNIQUE);
        CREATE TABLE results (
            id INTEGER PRIMARY KEY,
            sha256 TEXT NOT NULL UNIQUE,
            host_id INTEGER NOT NULL REFERENCES hosts (id),
            date TEXT NOT NULL,
            added TEXT NOT NULL,
            verified INTEGER NOT NULL,
            processor TEXT NOT NULL,
            build TEXT NOT NULL,
            document BLOB NOT NULL);
        CREATE INDEX results_by_host ON results (host_id, date);
        CREATE TABLE tags (
            name TEXT NOT NULL,
            result_id INTEGER NOT NULL REFERENCES results (id),
            PRIMARY KEY (name, result_id)) WITHOUT ROWID;
        CREATE TABLE figures (
            result_id INTEGER NOT NULL REFERENCES results (id),
            program TEXT NOT NULL,
            runs INTEGER NOT NULL,
            counted_runs INTEGER NOT NULL,
            median REAL,
            minimum REAL,
            maximum REAL,
            spread_percent REAL,
            PRIMARY KEY (result_id, program));
        CREATE INDEX figures_by_program ON figures (program, result_id);
    )sql");
}

// The rows a new layout draws from the documents already stored, each
// result as its document reads.
void fill_from_documents(Connection& connection, void (*insert)(Connection&, std::int64_t, const Result&))
{
    Statement documents(connection, "SELECT id, document FROM results ORDER BY id");
    while (documents.step()) {
        const Checked<LoadedResult> reading =
            read_result_json(documents.text(1), connection.path + ": result " + std::to_string(documents.integer(0)));
        if (!reading.value)
            throw StoreError(reading.problem + "; the archive was left at its older layout");
        insert(connection, documents.integer(0), reading.value->result);
    }
}

// Layout 2: every run's figure, for the statistics of the check, filled in
// from the documents already stored; and the index its baselines need.
void add_runs_and_build_index(Connection& connection)
{
    execute(connection, R"sql(
        CREATE TABLE runs (
            result_id INTEGER NOT NULL REFERENCES results (id),
            program TEXT NOT NULL,
            run INTEGER NOT NULL,
            outcome TEXT NOT NULL,
            net_quips REAL);
        CREATE INDEX runs_by_result ON runs (result_id, program);
        CREATE INDEX results_by_build ON results (host_id, build, date);
    )sql");
    fill_from_documents(connection, insert_runs);
}

// Layout 3: per result and program what the noise floor reads (the
// settings, the median, an A/A result's ratio of its sides), filled in from
// the documents already stored.
void add_floor_points(Connection& connection)
{
    execute(connection, R"sql(
        CREATE TABLE floor_points (
            result_id INTEGER NOT NULL REFERENCES results (id),
            program TEXT NOT NULL,
            settings TEXT NOT NULL,
            median REAL,
            same_build_ratio REAL,
            PRIMARY KEY (result_id, program));
        CREATE INDEX floor_points_by_program ON floor_points (program, settings, result_id);
    )sql");
    fill_from_documents(connection, insert_floor_points);
}

const std::vector<std::function<void(Connection&)>>& migrations()
{
    static const std::vector<std::function<void(Connection&)>> steps = {create_first_layout, add_runs_and_build_index,
                                                                        add_floor_points};
    return steps;
}

} // namespace

void insert_runs(Connection& connection, std::int64_t result_id, const Result& result)
{
    Statement insert(connection, "INSERT INTO runs (result_id, program, run, outcome, net_quips) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const RunRecord& run : result.runs) {
        if (run.side == Side::b)
            continue;
        insert.bind(1, result_id).bind(2, run.program).bind(3, std::int64_t{run.run});
        insert.bind(4, std::string(outcome_name(run.outcome)));
        // Only a counted run's figure enters the statistics.
        if (run.outcome == Outcome::completed && run.console.net_quips)
            insert.bind(5, run.console.net_quips);
        insert.run();
    }
}

void migrate(Connection& connection)
{
    WriteTransaction transaction(connection);
    const int layout = static_cast<int>(single_integer(connection, "PRAGMA user_version"));
    if (layout >= archive_layout)
        return;
    for (int step = layout; step < archive_layout; ++step)
        migrations()[static_cast<std::size_t>(step)](connection);
    execute(connection, ("PRAGMA application_id = " + std::to_string(archive_application_id)).c_str());
    execute(connection, ("PRAGMA user_version = " + std::to_string(archive_layout)).c_str());
    transaction.commit();
}

} // namespace zorm
