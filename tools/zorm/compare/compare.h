// zorm compare: is one result faster than another, by how much, and how sure
// is that? The comparison (comparison.h) of the results named on the command
// line, printed as text, JSON, Markdown or CSV, and on request drawn.
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/command.h"
#include "tools/zorm/statistics/statistics.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace zorm {

// The forms compare prints in, under the names --format takes.
enum class CompareFormat { text, json, markdown, csv };
inline constexpr std::array<std::pair<CompareFormat, const char*>, 4> compare_format_names = {
    {{CompareFormat::text, "text"},
     {CompareFormat::json, "json"},
     {CompareFormat::markdown, "markdown"},
     {CompareFormat::csv, "csv"}}};

struct CompareOptions {
    std::string picture_path;    // empty: no picture; else a name ending in .png or .svg
    bool json = false;           // --json, the same as --format json
    std::string format = {};     // as given: one of compare_format_names; empty: text, or json with --json
    std::string alpha = "0.05";  // as given: a number strictly between 0 and 1
    std::string threshold = "1"; // as given: percent of the first result's figure, 0 or more
    // Each result's lines through the real kernel too, as zorm verify runs
    // them; without, compare checks all the rest.
    bool verify = false;
    std::string archive = {}; // an archive whose noise floor raises the threshold; empty: none
    // Judge results whose memory caps, pinning or clocks differ, instead of
    // calling them not comparable.
    bool allow_different_settings = false;
};

// The criteria from the options as given, or the one-line fault naming the option.
Checked<ComparisonCriteria> comparison_criteria(const CompareOptions& options);
// The form from --format and --json, or the fault: another form than --json's.
Checked<CompareFormat> compare_format(const CompareOptions& options);

// Arguments are result.json files or the folders holding them. The exit
// status is one of compare_exit_meanings (tools/zorm/exit_status.h).
CommandOutcome compare_files(const std::vector<std::string>& paths, const CompareOptions& options);

} // namespace zorm
