// The noise floor's rows in the SQLite store (docs/archive.md, layout 3):
// per stored result and program the settings, the median and an A/A
// result's ratio of its sides, which archive check, compare --archive and
// archive floor read without parsing a document.
#include "tools/zorm/archive/noise_floor.h"
#include "tools/zorm/archive/sqlite_connection.h"
#include "tools/zorm/archive/sqlite_migrations.h"
#include "tools/zorm/archive/store.h"

namespace zorm {

void insert_floor_points(Connection& connection, std::int64_t result_id, const Result& result)
{
    Statement insert(connection, "INSERT INTO floor_points (result_id, program, settings, median, same_build_ratio) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const FloorPoint& point : floor_facts(result)) {
        insert.bind(1, result_id).bind(2, point.program).bind(3, point.settings);
        insert.bind(4, point.median).bind(5, point.same_build_ratio).run();
    }
}

Checked<std::vector<FloorPoint>> Store::floor_points(const FloorFilter& filter)
{
    try {
        std::vector<FloorPoint> points;
        // One host's points are found from its results (the index by host
        // and date), every host's from the points themselves.
        const std::string host_rows =
            filter.host.empty() ? "" : "r.host_id = (SELECT id FROM hosts WHERE name = ?1) AND ";
        const std::string query =
            "SELECT r.id, r.date, h.name, p.program, p.settings, r.build, p.median, p.same_build_ratio "
            "FROM results r JOIN floor_points p ON p.result_id = r.id JOIN hosts h ON h.id = r.host_id "
            "WHERE " +
            host_rows +
            "(?2 = '' OR p.program = ?2) AND (?3 = '' OR p.settings = ?3) "
            "AND (?4 = 0 OR r.date < (SELECT date FROM results WHERE id = ?4) "
            "OR (r.date = (SELECT date FROM results WHERE id = ?4) AND r.id < ?4)) "
            "ORDER BY h.name, p.program, p.settings, r.date, r.id";
        Statement rows(*connection_, query.c_str());
        rows.bind(1, filter.host).bind(2, filter.program).bind(3, filter.settings).bind(4, filter.before);
        while (rows.step())
            points.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), rows.text(5),
                              rows.real(6), rows.real(7)});
        return {std::move(points)};
    } catch (const StoreError& error) {
        return {.problem = error.what()};
    }
}

Checked<std::optional<std::string>> Store::settings_of(std::int64_t id, const std::string& program)
{
    try {
        Statement row(*connection_, "SELECT settings FROM floor_points WHERE result_id = ?1 AND program = ?2");
        if (!row.bind(1, id).bind(2, program).step())
            return {std::optional<std::string>()};
        return {std::optional<std::string>(row.text(0))};
    } catch (const StoreError& error) {
        return {.problem = error.what()};
    }
}

} // namespace zorm
