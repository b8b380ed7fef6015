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
// A ratio with four decimals, and a fraction as a percentage: "1.0994", "95 %".
std::string ratio_text(double ratio);
std::string percent_text(double fraction);

// A verdict as compare prints it: "slower", "no difference larger than 1 %",
// "not comparable: " and why.
std::string verdict_label(const SampleComparison& comparison, const ComparisonCriteria& criteria,
                          const std::string& not_comparable = "");

// What a result's faults say of it: "not verified: FAULT; 3 faults in all, ...".
std::string not_verified_text(const std::vector<std::string>& faults);

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison);

} // namespace zorm
