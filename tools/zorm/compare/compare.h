// zorm compare: is one result faster than another, and by how much? Per
// program the median net figure of each result and its ratio to the first,
// with a verdict that counts a difference only when the runs' ranges show it;
// the context that differs; and, on request, a picture or the same as JSON.
#pragma once

#include "tools/zorm/check/verify.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/result/result_json.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

struct CompareOptions {
    std::string picture_path; // empty: no picture; else a name ending in .png or .svg
    bool json = false;
};

struct ResultFigures {
    ProgramSummary figures; // from the result's runs
    std::optional<double> ratio; // median over the first result's median
    std::string verdict;          // empty for the first result
};

struct ProgramComparison {
    std::string program;
    std::vector<ResultFigures> results; // one per result, in the order given
};

struct ContextDifference {
    std::string name;
    std::vector<std::string> values; // one per result; "(none)" where a result lacks it
};

struct Comparison {
    std::vector<ProgramComparison> programs;
    std::vector<ContextDifference> context;
};

inline constexpr const char* verdict_too_few = "too few runs to tell";
inline constexpr const char* verdict_within = "within the runs' spread";

// "faster" or "slower" only when both sides have at least three counted runs
// and their ranges do not overlap.
std::string verdict_of(const ProgramSummary& first, const ProgramSummary& other);

Comparison compare_results(const std::vector<LoadedResult>& results);
std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison);
std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison);
// A gnuplot script: QUIPS of each result's median run against memory, and
// below it each result's QUIPS over the first's, size by size, on the same axis.
std::string comparison_picture_script(const std::vector<LoadedResult>& results, const Comparison& comparison,
                                      const Picture& picture);

// Arguments are result.json files or the folders holding them. The exit
// status is one of compare_exit_meanings (tools/zorm/exit_status.h).
CommandOutcome compare_files(const std::vector<std::string>& paths, const CompareOptions& options);

} // namespace zorm
