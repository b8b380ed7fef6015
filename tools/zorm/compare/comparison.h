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

struct ResultFigures {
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

struct ProgramComparison {
    std::string program;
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
    std::vector<ProgramComparison> programs;
    std::vector<Difference> differences;
};

std::string_view difference_kind_name(DifferenceKind kind);

// Results are named A, B, C, ... in the order given (R27 and on past Z).
std::string result_name(std::size_t index);

// A program's threshold where it is not the criteria's.
struct ProgramFloor {
    std::string program;
    ProgramThreshold threshold;
};

// Results split into their sides (split_sides, summary.h) are set side by
// side; a column that is side B of the same interleaved result as the first
// column, side A, is judged against it paired by block.
Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria,
                           const std::vector<ProgramFloor>& floors = {});

} // namespace zorm
