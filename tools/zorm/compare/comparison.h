// The comparison of results: per program each result's figures, and each
// result against the first: the ratio of medians, the Hodges-Lehmann ratio
// with its interval, the Mann-Whitney p-value and a verdict
// (tools/zorm/statistics); then everything that differs between the
// results, most likely cause first. zorm compare, the report and the archive
// show it through its renderings, one per form: comparison_text.h,
// comparison_json.h and comparison_picture.h.
#pragma once

#include "tools/zorm/result/result_json.h"
#include "tools/zorm/statistics/statistics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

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
    std::string name;                // as result.json names it, for machines
    std::vector<std::string> values; // one per result, as recorded; "(none)" where a result lacks it
    std::string label;               // for people: "logical CPUs"
    std::vector<std::string> shown;  // the values as people read them: "23.5 GiB"
};

struct Comparison {
    ComparisonCriteria criteria;
    std::vector<ProgramComparison> programs;
    std::vector<Difference> differences;
};

std::string_view difference_kind_name(DifferenceKind kind);

// Results are named A, B, C, ... in the order given (R27 and on past Z).
std::string result_name(std::size_t index);

Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria);

} // namespace zorm
