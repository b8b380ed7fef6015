// result.json's writer and the one strict reader that zorm run's tests,
// verify and compare all use, both following one description of each record
// (fields.h).
// The reader takes files from anywhere, so every field it expects is checked
// for presence and type, and the first one that is wrong is named by its path
// ("FILE:runs[1].net_quips: expected a number or null").
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/result/records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

std::string result_to_json_text(const Result& result);

// The context's fields under their names in result.json, each as one line of
// text as recorded ("caches": "1 Data 32K, 3 Unified 32768K"), for setting
// contexts side by side, and as people read it, under the label a table for
// people shows it under ("caches": "L1d 32 KiB, L3 32 MiB"; "memory":
// "23.5 GiB").
struct ContextField {
    std::string name;
    std::string label;
    std::string text;
    std::string shown;
};
std::vector<ContextField> context_fields(const Context& context);
// The settings so, a value that was not set as "none".
std::vector<ContextField> settings_fields(const RunSettings& settings);

// A result as read, with the file it came from, which messages about it name.
struct LoadedResult {
    std::string path;
    Result result;
    // One side of the interleaved result read from path, split off as a
    // result of its own (split_sides, summary.h); none for a result as read.
    std::optional<Side> side;
};

// The most JSON values a result.json may hold: a run holds a few hundred, so
// this is thousands of runs. The tree of a document takes many times its
// size in memory when its values are tiny ("[[],[],...]"); a file of more
// values is refused before that tree is built.
inline constexpr std::size_t result_value_limit = std::size_t{1} << 20;

// The deepest its arrays and objects may nest: a result nests five levels
// (runs[0].lines[0].time), and a document nested a hundred thousand levels
// deep would overflow the stack of whatever walks its tree.
inline constexpr std::size_t result_depth_limit = 32;

// Why the reader refuses a document for its size alone, found without
// building its tree: larger than a file zorm reads may be, more values than
// result_value_limit or nested deeper than result_depth_limit ("more than 32
// levels deep, deeper than any result"); empty within them, and for a text
// that is no JSON, which the reader then refuses with its place.
Problem beyond_reading_limits(std::string_view text);

// Whether a file's text is to be read as a result.json, not as a RESULTS
// file: its first character past white space opens a JSON object.
bool looks_like_result_json(std::string_view text);

// The result, or what is wrong: "FILE:FIELD: what", "FILE:LINE: not a
// result.json: not JSON ..." or "FILE: what" for the document as a whole.
Checked<LoadedResult> read_result_json(std::string_view text, const std::string& path);
// A folder stands for the result.json in it; any other name for itself.
std::string result_path(const std::string& named);
Checked<LoadedResult> read_result_file(const std::string& named);
// result_path of each, in their order.
std::vector<std::string> result_paths(const std::vector<std::string>& named);

// Every result that reads, in the order named, and a line for each that does not.
struct ResultsReading {
    std::vector<LoadedResult> results;
    std::string problems; // one line each, "FILE: what"
};
ResultsReading read_result_files(const std::vector<std::string>& named);

// The result.json that zorm run wrote beside the RESULTS file of one of its
// runs (DIR/result.json for DIR/<program>/<i>/RESULTS), as an absolute path;
// none where there is no such file. Several RESULTS files of one result
// share it, so a reader reads it once for all of them.
std::optional<std::string> result_json_beside(const std::string& results_path);
// The index of the run of that result whose folder holds the RESULTS file;
// none when no run of it lies in that folder.
std::optional<std::size_t> run_that_wrote(const Result& result, const std::string& results_path);

} // namespace zorm
