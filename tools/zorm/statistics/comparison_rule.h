// What a comparison of independent samples and one of paired blocks share:
// the verdict rule, when a difference is in sight, and the estimate of the
// runs that would resolve one.
#pragma once

#include "tools/zorm/statistics/statistics.h"

#include <optional>
#include <vector>

namespace zorm {

std::vector<double> logs_of(const std::vector<double>& figures);

// The mean and standard deviation (with count − 1; none below two values) of
// values in ascending order, summed in that order.
struct Spread {
    double mean = 0.0;
    std::optional<double> deviation;
};

Spread spread_of(const std::vector<double>& ordered);

// Figures there are, all finite and positive.
bool comparable(const std::vector<double>& figures);

Verdict verdict_of(bool same_figures, const std::optional<ConfidenceInterval>& interval, bool significant,
                   const ComparisonCriteria& criteria);

// False when the interval holds 1 and lies within 1 ± thresholds_in_sight
// thresholds; true without an interval.
bool difference_in_sight(const std::optional<ConfidenceInterval>& interval, const ComparisonCriteria& criteria);

// The normal-theory count of runs (per side, or blocks) for an interval of
// the observed log shift that clears the noise band's nearest edge with
// resolving_power, from the standard deviation of what is compared (the log
// figures, or the log ratios), widened by pi/3, the Hodges-Lehmann
// estimate's variance relative to a mean's under normal figures. `samples` is
// 2 for two independent samples (their difference has twice the variance),
// 1 for paired blocks. At least `fewest`, at most most_runs_estimated.
int runs_to_resolve(double deviation, double shift, const ComparisonCriteria& criteria, int fewest, int samples);

} // namespace zorm
