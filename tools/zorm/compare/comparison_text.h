// The comparison as text for people: what zorm compare prints, and the
// labels of its verdicts and figures that the report and the archive's
// check print too.
#pragma once

#include "tools/zorm/compare/comparison.h"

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
// A ratio with four decimals, and a fraction as a percentage: "1.0994", "95 %".
std::string ratio_text(double ratio);
std::string percent_text(double fraction);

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

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison);

} // namespace zorm
