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

// Whether results whose measuring settings differ (records.h) are called
// not comparable, or judged all the same (--allow-different-settings) with
// their verdict saying so.
enum class DifferentSettings { not_comparable, judged };

// The option that asks for that, as the texts name it.
inline constexpr const char* allow_different_settings_option = "--allow-different-settings";

// A measuring setting in which a result differs from the one it is set
// against, with its value in each, as "What differs" shows them.
struct SettingDifference {
    std::string setting; // "memory cap", "pinning", "clock"
    std::string first;
    std::string other;

    bool operator==(const SettingDifference&) const = default;
};

struct ResultFigures {
    std::string program;         // the build this result ran of the row's program: "analyzer-i16-fine"
    ProgramSummary figures;      // from the result's runs
    bool present = false;        // the result ran the program at all
    std::optional<double> ratio; // median over the first result's median
    // Against the first result; none for the first itself.
    std::optional<SampleComparison> comparison;
    std::string not_comparable; // why, when the verdict is not_comparable
    // Where its measuring settings differ from the first result's; none for the first.
    std::vector<SettingDifference> different_settings;
};

// One program of the table, with each result's build of it: the build of
// the result's clock, so that a standard result and a fine-clock one meet in
// one row, where the like-with-like rule keeps them apart.
struct ProgramComparison {
    std::string program;                // as the first result that ran it names it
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
    DifferentSettings different_settings = DifferentSettings::not_comparable;
    std::vector<ProgramComparison> programs;
    std::vector<Difference> differences;
};

std::string_view difference_kind_name(DifferenceKind kind);

// Results are named A, B, C, ... in the order given (R27 and on past Z).
std::string result_name(std::size_t index);

// The like-with-like rule: the measuring settings in which other differs
// from first, in the order memory cap, pinning, clock.
std::vector<SettingDifference> settings_differences(const MeasuringSettings& first, const MeasuringSettings& other);
// "memory cap A none, B 64 MiB; clock A standard, B fine"
std::string settings_differences_text(const std::vector<SettingDifference>& differences, const std::string& first_name,
                                      const std::string& other_name);
// Why results whose settings differ are not comparable, naming the
// settings and how to judge them anyway.
std::string different_settings_reason(const std::vector<SettingDifference>& differences, const std::string& first_name,
                                      const std::string& other_name);

Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria,
                           DifferentSettings different_settings);

} // namespace zorm
