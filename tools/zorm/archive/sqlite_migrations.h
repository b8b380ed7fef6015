// The archive's layout in SQLite and how a store is brought to it: the
// migrations, each taking the layout from the one before it, run in one
// write transaction when a store of an older layout is opened.
#pragma once

#include "tools/zorm/archive/sqlite_connection.h"
#include "tools/zorm/result/records.h"

#include <cstdint>

namespace zorm {

// "ZORM" in the file's header, which tells an archive from another
// program's SQLite file.
inline constexpr int archive_application_id = 0x5A4F524D;

// Brings the layout forward inside one write transaction, after looking
// again: another zorm may have done it meanwhile.
void migrate(Connection& connection);

// The rows of a result's runs, as add writes them for a new result and the
// migration to layout 2 for the results stored before it.
// An interleaved result is kept in the history by its side A, the programs
// zorm took as always; side B's runs stay in its document.
void insert_runs(Connection& connection, std::int64_t result_id, const Result& result);

// The rows of the noise floor of a result (sqlite_floor.cpp), as add writes
// them and the migration to layout 3 for the results stored before it.
void insert_floor_points(Connection& connection, std::int64_t result_id, const Result& result);

} // namespace zorm
