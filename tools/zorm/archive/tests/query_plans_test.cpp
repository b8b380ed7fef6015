// The store's queries walk their indexes: each query's plan (SQLite's
// EXPLAIN QUERY PLAN), held here line by line, searches the results, figures,
// runs and tags by an index and never reads one of those tables whole. A
// filter that is given is a condition, one left out none, so that each plan
// is the plan of only the filters asked for.
#include "harness/files.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/sqlite_queries.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

// The plan's lines, each indented by its depth in SQLite's tree of them.
std::vector<std::string> plan_of(Connection& connection, const std::string& sql)
{
    Statement plan(connection, ("EXPLAIN QUERY PLAN " + sql).c_str());
    std::vector<std::pair<std::int64_t, std::size_t>> depths; // node id, depth
    std::vector<std::string> lines;
    while (plan.step()) {
        std::size_t depth = 0;
        for (const auto& [id, its_depth] : depths)
            if (id == plan.integer(1))
                depth = its_depth + 1;
        depths.emplace_back(plan.integer(0), depth);
        lines.push_back(std::string(2 * depth, ' ') + plan.text(3));
    }
    return lines;
}

} // namespace

TEST(ArchiveQueryPlans, EachFilterWalksItsIndex)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "archive.sqlite";
    std::vector<ProgramPoint> newest;
    {
        Checked<Store> store = Store::open(path.string(), StoreUse::add);
        ASSERT_TRUE(store.value) << store.problem;
        for (int i = 0; i < 12; ++i) {
            const std::string date = "2026-12-" + std::to_string(10 + i) + "T10:00:00Z";
            ResultToStore result = unverified(synthetic_result("host" + std::to_string(i % 3), date,
                                                               {{"analyzer-f64", {100.0 + i}}, {"analyzer-i64", {50}}}),
                                              {i % 2 == 0 ? "even" : "odd"});
            ASSERT_TRUE(store.value->add(result).value);
        }
        newest = *store.value->newest("analyzer-f64", "host1").value;
    }
    ASSERT_EQ(newest.size(), 1u);
    Connection connection;
    connection.path = path.string();
    ASSERT_EQ(sqlite3_open_v2(connection.path.c_str(), &connection.db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);

    const ProgramPoint point = newest.front();
    // What a list without filters or with --since alone asks for is every
    // result, or every one of a date on: that reads the results whole (no
    // index holds the dates alone), as it reads the tags once for all.
    const struct {
        const char* what;
        std::string sql;
        std::vector<std::string> plan;
    } queries[] = {
        {"list",
         entries_query({}).sql,
         {"SCAN r USING INDEX results_by_host", "SEARCH h USING INTEGER PRIMARY KEY (rowid=?)",
          "USE TEMP B-TREE FOR ORDER BY"}},
        {"list --host",
         entries_query({"host1", "", "", ""}).sql,
         {"SEARCH h USING COVERING INDEX sqlite_autoindex_hosts_1 (name=?)",
          "SEARCH r USING INDEX results_by_host (host_id=?)"}},
        {"list --program",
         entries_query({"", "analyzer-i64", "", ""}).sql,
         {"SEARCH r USING INTEGER PRIMARY KEY (rowid=?)", "LIST SUBQUERY 1",
          "  SEARCH figures USING COVERING INDEX figures_by_program (program=?)",
          "SEARCH h USING INTEGER PRIMARY KEY (rowid=?)", "USE TEMP B-TREE FOR ORDER BY"}},
        {"list --tag",
         entries_query({"", "", "", "even"}).sql,
         {"SEARCH r USING INTEGER PRIMARY KEY (rowid=?)", "LIST SUBQUERY 1", "  SEARCH tags USING PRIMARY KEY (name=?)",
          "SEARCH h USING INTEGER PRIMARY KEY (rowid=?)", "USE TEMP B-TREE FOR ORDER BY"}},
        {"list --host --program --since",
         entries_query({"host1", "analyzer-i64", "2026-12-12", ""}).sql,
         {"SEARCH h USING COVERING INDEX sqlite_autoindex_hosts_1 (name=?)",
          "SEARCH r USING INDEX results_by_host (host_id=? AND date>?)", "LIST SUBQUERY 1",
          "  SEARCH figures USING COVERING INDEX figures_by_program (program=?)"}},
        {"list's figures of each result",
         figures_sql,
         {"SEARCH figures USING INDEX sqlite_autoindex_figures_1 (result_id=?)", "USE TEMP B-TREE FOR ORDER BY"}},
        {"list's tags, once for every result", tags_sql, {"SCAN tags"}},
        {"trend",
         history_query("analyzer-f64", "").sql,
         {"SEARCH f USING INDEX figures_by_program (program=?)", "SEARCH r USING INTEGER PRIMARY KEY (rowid=?)",
          "SEARCH h USING INTEGER PRIMARY KEY (rowid=?)", "USE TEMP B-TREE FOR ORDER BY"}},
        {"trend --host",
         history_query("analyzer-f64", "host1").sql,
         {"SEARCH h USING COVERING INDEX sqlite_autoindex_hosts_1 (name=?)",
          "SEARCH r USING INDEX results_by_host (host_id=?)",
          "SEARCH f USING INDEX sqlite_autoindex_figures_1 (result_id=? AND program=?)"}},
        {"hosts and check: every host",
         hosts_query("").sql,
         {"SCAN hosts USING COVERING INDEX sqlite_autoindex_hosts_1"}},
        {"check --host",
         hosts_query("host1").sql,
         {"SEARCH hosts USING COVERING INDEX sqlite_autoindex_hosts_1 (name=?)"}},
        {"hosts and check: the next program",
         next_program_sql,
         {"SEARCH figures USING COVERING INDEX figures_by_program (program>?)"}},
        {"hosts and check: a host's newest",
         newest_point_sql(),
         {"SEARCH h USING INTEGER PRIMARY KEY (rowid=?)", "SEARCH r USING INDEX results_by_host (host_id=?)",
          "SEARCH f USING INDEX sqlite_autoindex_figures_1 (result_id=? AND program=?)"}},
        {"hosts and check: a result's runs",
         point_runs_sql,
         {"SEARCH runs USING INDEX runs_by_result (result_id=? AND program=?)"}},
        {"check's baseline",
         before_query(point, 5).sql,
         {"SEARCH h USING INTEGER PRIMARY KEY (rowid=?)", "SCALAR SUBQUERY 1",
          "  SEARCH hosts USING COVERING INDEX sqlite_autoindex_hosts_1 (name=?)", "REUSE SUBQUERY 1",
          "SEARCH r USING INDEX results_by_build (host_id=? AND build=? AND date<?)",
          "SEARCH f USING INDEX sqlite_autoindex_figures_1 (result_id=? AND program=?)"}},
        {"check --baseline",
         tagged_query(point, "even").sql,
         {"SEARCH h USING COVERING INDEX sqlite_autoindex_hosts_1 (name=?)",
          "SEARCH r USING INDEX results_by_host (host_id=?)",
          "SEARCH f USING INDEX sqlite_autoindex_figures_1 (result_id=? AND program=?)",
          "SEARCH t USING PRIMARY KEY (name=? AND result_id=?)"}},
    };
    for (const auto& query : queries)
        EXPECT_EQ(plan_of(connection, query.sql), query.plan) << query.what << ": " << query.sql;
}

} // namespace zorm
