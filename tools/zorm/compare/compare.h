// zorm compare: is one result faster than another, by how much, and how sure
// is that? Per program each result's figures, and each result against the
// first: the ratio of medians, the Hodges-Lehmann ratio with its interval,
// the Mann-Whitney p-value and a verdict (tools/zorm/statistics); then
// everything that differs between the results, most likely cause first; and,
// on request, a picture or the same as JSON.
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/statistics/statistics.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// The version of --json's description (docs/compare-format.md).
inline constexpr int compare_json_schema = 1;

struct CompareOptions {
    std::string picture_path; // empty: no picture; else a name ending in .png or .svg
    bool json = false;
    std::string alpha = "0.05";  // as given: a number strictly between 0 and 1
    std::string threshold = "1"; // as given: percent of the first result's figure, 0 or more
};

struct ResultFigures {
    ProgramSummary figures;      // from the result's runs
    bool present = false;        // the result ran the program at all
    std::optional<double> ratio; // median over the first result's median
    // Against the first result; none for the first itself.
    std::optional<SampleComparison> comparison;
    std::string not_comparable; // why, when the verdict is not_comparable
};

struct ProgramComparison {
    std::string program;
    std::vector<ResultFigures> results; // one per result, in the order given
};

// The kinds of difference, in the order compare lists them: the most likely
// cause of a difference in the figures first, incidental facts last.
enum class DifferenceKind { settings, binary, build, sweep, machine, environment, incidental };

struct Difference {
    DifferenceKind kind = DifferenceKind::machine;
    std::string name;
    std::vector<std::string> values; // one per result; "(none)" where a result lacks it
};

struct Comparison {
    ComparisonCriteria criteria;
    std::vector<ProgramComparison> programs;
    std::vector<Difference> differences;
};

std::string_view difference_kind_name(DifferenceKind kind);

// Results are named A, B, C, ... in the order given (R27 and on past Z).
std::string result_name(std::size_t index);

// How the verdicts are judged, for people: "Each against A: faster or slower
// only when p < 0.05 and ...".
std::string criteria_text(const ComparisonCriteria& criteria);
// A result's verdict against the first, for people: "faster", "no difference
// larger than 1 %", "not comparable: ..."; the result must have a comparison.
std::string verdict_label(const ResultFigures& result, const ComparisonCriteria& criteria);
// A ratio with four decimals, and a fraction as a percentage: "1.0994", "95 %".
std::string ratio_text(double ratio);
std::string percent_text(double fraction);

// The criteria from the options as given, or the one-line fault naming the option.
Checked<ComparisonCriteria> comparison_criteria(const CompareOptions& options);

// A verdict as compare prints it: "slower", "no difference larger than 1 %",
// "not comparable: " and why.
std::string verdict_label(const SampleComparison& comparison, const ComparisonCriteria& criteria,
                          const std::string& not_comparable = "");

Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria);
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
