// What zorm export writes, whatever the format: each result named, each of
// its programs' summaries and, on request, each of its runs, as plain
// records; and the same as flat rows of named cells, which the formats for
// programs (CSV, JSON) write alike.
#pragma once

#include "tools/zorm/result/result_json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zorm {

// A result as the export names it: A, B, ... in the order given, as
// compare names them (an interleaved result as its two sides, A then B),
// with the file it came from.
struct ExportedResult {
    std::string name;
    std::string path;
    std::string side; // "A" or "B" of an interleaved result; empty for one of one side
    std::string host;
    std::string date;
};

struct SummaryRow {
    std::size_t result = 0; // of ExportRows::results
    ProgramSummary summary;
};

struct RunRow {
    std::size_t result = 0;
    RunRecord run; // of a side's result, its block kept
};

struct ExportRows {
    std::vector<ExportedResult> results;
    std::vector<SummaryRow> summaries; // per result, its programs in the order its runs first name them
    std::vector<RunRow> runs;          // per result, in the order they ran; only when asked for
    bool with_runs = false;
};

// The summaries are computed from the runs (tools/zorm/result/summary.h), as
// compare and verify compute them, not taken from the file.
ExportRows export_rows(const std::vector<LoadedResult>& results, bool with_runs);

// A cell's value: none (an empty field, JSON's null), a text, a number, a
// whole number, a truth value or a list of texts.
using CellValue = std::variant<std::monostate, std::string, double, std::int64_t, bool, std::vector<std::string>>;

struct Cell {
    std::string name; // the column's name: a CSV header, a JSON member
    CellValue value;
};
using FlatRow = std::vector<Cell>;

// Every row with the same cells in the same order; the names of a table
// without rows are those of a row of nothing (flat_summary_names, flat_run_names).
std::vector<FlatRow> flat_summaries(const ExportRows& rows);
std::vector<FlatRow> flat_runs(const ExportRows& rows);
std::vector<std::string> flat_summary_names();
std::vector<std::string> flat_run_names();

} // namespace zorm
