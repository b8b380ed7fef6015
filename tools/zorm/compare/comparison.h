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

// What a verdict rests on: the runs of two separate results, compared as
// independent samples, or the two sides of one interleaved result, paired
// by block.
enum class Design { separate, interleaved };

// "separate results, independent samples", "interleaved, paired by block".
std::string_view design_text(Design design);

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
    // Against the first result, as independent samples; none for the first
    // itself.
    std::optional<SampleComparison> comparison;
    // Side B against side A of one interleaved result, block by block: the
    // comparison its verdict rests on.
    std::optional<PairedComparison> paired;
    std::string not_comparable; // why, when the verdict is not_comparable
    TrendTest drift;            // of its counted runs, in the order they ran
    int disturbed_runs = 0;     // of its counted runs, those other work disturbed
    // Where its measuring settings differ from the first result's; none for the first.
    std::vector<SettingDifference> different_settings;
};

// What a column's verdict against the first rests on, whichever the design:
// the figures every form of the comparison shows.
struct Judgement {
    Design design = Design::separate;
    Verdict verdict = Verdict::not_comparable;
    bool same_figures = false;
    RatioEstimate ratio;
    double p = 1.0;
    bool exact = true;
    int blocks = 0;                   // paired: the blocks compared
    int to_reach_alpha = 0;           // runs per side, or blocks
    std::optional<int> to_resolve;    // runs per side, or blocks
    std::optional<double> log_spread; // the spread to_resolve comes from
    bool difference_in_sight = true;
};

// The result must have a comparison.
Judgement judgement_of(const ResultFigures& result);
Judgement judgement_of(const SampleComparison& comparison);

// The noise threshold a program's verdicts are judged with: --threshold, or
// a host's noise floor from the archive where that is the larger
// (tools/zorm/archive/noise_floor.h).
struct ProgramThreshold {
    double threshold = 0.01;
    std::string from; // empty: --threshold and no archive asked; else which threshold and why
};

// One program of the table, with each result's build of it: the build of
// the result's clock, so that a standard result and a fine-clock one meet in
// one row, where the like-with-like rule keeps them apart.
struct ProgramComparison {
    std::string program;                // as the first result that ran it names it
    std::vector<ResultFigures> results; // one per result, in the order given
    ProgramThreshold threshold;
};

// The kinds of difference, in the order compare lists them: the most likely
// cause of a difference in the figures first, incidental facts last. The
// state is the machine's while the runs went on: a drift across their
// order, runs disturbed by other work, and when results of one host were
// made.
enum class DifferenceKind { settings, binary, build, sweep, machine, environment, state, incidental };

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
    // Per result, what verify finds wrong in it; none when it holds, or when
    // it was not checked.
    std::vector<std::vector<std::string>> faults;
};

std::string_view difference_kind_name(DifferenceKind kind);

// Results are named A, B, C, ... in the order given (R27 and on past Z).
std::string result_name(std::size_t index);

// A program's threshold where it is not the criteria's.
struct ProgramFloor {
    std::string program;
    ProgramThreshold threshold;
};

// The like-with-like rule: the measuring settings in which other differs from first, in the
// order memory cap, pinning, clock.
std::vector<SettingDifference> settings_differences(const MeasuringSettings& first, const MeasuringSettings& other);
// "memory cap A none, B 64 MiB; clock A standard, B fine"
std::string settings_differences_text(const std::vector<SettingDifference>& differences, const std::string& first_name,
                                      const std::string& other_name);
// Why results whose settings differ are not comparable, naming the
// settings and how to judge them anyway.
std::string different_settings_reason(const std::vector<SettingDifference>& differences, const std::string& first_name,
                                      const std::string& other_name);

// Results split into their sides (split_sides, summary.h) are set side by
// side; a column that is side B of the same interleaved result as the first
// column, side A, is judged against it paired by block. Each program is
// judged with its threshold from floors where it has one.
Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria,
                           DifferentSettings different_settings = DifferentSettings::not_comparable,
                           const std::vector<ProgramFloor>& floors = {});

// The faults verify found, one list per result, kept with the comparison;
// every verdict that rests on a result with faults is withheld: against A,
// each such result is not comparable, and every result when A has faults.
void withhold_unverified(Comparison& comparison, std::vector<std::vector<std::string>> faults);

// The faults of results as read, one list per result, as the columns of
// split_sides(results) stand: an interleaved result's, verified whole, for
// each of its sides.
std::vector<std::vector<std::string>> faults_of_columns(const std::vector<LoadedResult>& results,
                                                        const std::vector<std::vector<std::string>>& faults);

} // namespace zorm
