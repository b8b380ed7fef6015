// The queries with which the SQLite store reads results back, as it runs
// them: each made of only the filters it is given, so that SQLite can walk
// the index of each (docs/archive.md, "Schema"), and every value bound, never
// spliced into the SQL. Declared here for the test that holds their plans.
#pragma once

#include "tools/zorm/archive/sqlite_connection.h"
#include "tools/zorm/archive/store.h"

#include <string>

namespace zorm {

// list: the entries the filter asks for, oldest first.
Query entries_query(const EntryFilter& filter);
// A result's figures per program, in the order it names them: ?1 its id.
extern const char* const figures_sql;
// Every tag, by name: list reads them once for all its entries.
extern const char* const tags_sql;

// trend: the program's points, by host, then date; an empty host for all.
Query history_query(const std::string& program, const std::string& host);
// hosts and check: the hosts by name, one or every one.
Query hosts_query(const std::string& host);
// The first program stored after ?1 in the order of names.
extern const char* const next_program_sql;
// The newest point of host ?1 (its id) and program ?2.
std::string newest_point_sql();
// The counted runs' figures of the result ?1 and program ?2, in run order.
extern const char* const point_runs_sql;
// check's baseline: the count results before the point of its host,
// program and build, newest first.
Query before_query(const ProgramPoint& point, int count);
// check --baseline: the results of the point's host and program tagged tag,
// the point itself left out, newest first.
Query tagged_query(const ProgramPoint& point, const std::string& tag);

} // namespace zorm
