// The comparison as text for people: what zorm compare prints, and the
// labels of its verdicts, figures and advice that the report and the
// archive's check print too.
#pragma once

#include "tools/common/text.h"
#include "tools/zorm/compare/comparison.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// How the verdicts are judged, for people: "Each against A: faster or slower
// only when p < 0.05 and ...".
std::string criteria_text(const ComparisonCriteria& criteria);
// A result's verdict against the first, for people: "faster", "no difference
// larger than 1 %", "not comparable: ..."; the result must have a comparison.
std::string verdict_label(const ResultFigures& result, const ComparisonCriteria& criteria);
// "B had 2 counted runs disturbed by other work and A none: the difference
// may be the disturbance's", when one side's runs were disturbed and the
// first's were not or the other way round; else empty.
std::string disturbance_note(const ResultFigures& result, const ResultFigures& first, const std::string& name);
// A ratio with four decimals: "1.0994".
std::string ratio_text(double ratio);

// A verdict as compare prints it: "slower", "no difference larger than 1 %",
// "not comparable: " and why.
std::string verdict_label(const SampleComparison& comparison, const ComparisonCriteria& criteria,
                          const std::string& not_comparable = "");
std::string verdict_label(Verdict verdict, bool same_figures, const ComparisonCriteria& criteria,
                          const std::string& not_comparable = "");

// The criteria a program is judged by: the comparison's, with the
// program's threshold (--threshold or a noise floor from the archive).
ComparisonCriteria criteria_of(const Comparison& comparison, const ProgramComparison& program);

// A result as the comparison names it: its path, its side of an
// interleaved result with that side's programs folder, its host and date.
std::string result_heading(const LoadedResult& loaded);

// "  threshold 3.2 %: the noise floor ... of node7 (...), above --threshold 1 %",
// where the archive was asked for a noise floor; else empty.
std::string threshold_line(const ProgramComparison& program);

// A ratio's interval with the confidence it reaches: "1.0891 to 1.1097 (97.1 %
// confidence, 95 % asked for)".
std::string ratio_interval_text(const ConfidenceInterval& interval, const ComparisonCriteria& criteria);

// What the advice of an inconclusive verdict rests on, for separate runs or
// for the blocks of paired ones alike.
struct RunsAdvice {
    int fewest = 0;         // the counted runs (or blocks) of the side with fewer
    int to_reach_alpha = 0; // the fewest at which the exact test can reach alpha at all
    std::optional<int> to_resolve;
    std::optional<double> log_spread; // the spread to_resolve comes from (standard deviation of the logs)
    bool difference_in_sight = true;
    std::string unit = "runs per side";     // what is counted, "blocks"
    std::string more = "zorm run --repeat"; // the command that makes more of them
};

RunsAdvice runs_advice(const SampleComparison& comparison, int first_count, int second_count);
// Of either design; paired, the blocks are counted.
RunsAdvice runs_advice(const Judgement& judgement, int first_count, int second_count);

// The advice of an inconclusive verdict, a phrase each: the runs p < alpha
// needs, while a side has fewer; then what would resolve the difference: none
// in sight larger than the threshold, or about how many runs at the observed
// spread and threshold (never once the runs are as many), or that the spread
// is still unknown.
std::vector<std::string> advice_phrases(const RunsAdvice& advice, const ComparisonCriteria& criteria);

// The same in few words, for a table's cell: "about 98 per side (spread
// 5.7 %, threshold 5 %)"; "–" when nothing more is needed.
std::string runs_needed_cell(const RunsAdvice& advice, const ComparisonCriteria& criteria);

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison);

} // namespace zorm
