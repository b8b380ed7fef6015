// The statistics of whole-program figures: what one sample of runs looks
// like, and whether two samples differ, by how much and how sure that is.
// Everything is distribution-free, since a program's figures are skewed (a
// disturbed run is only ever slower) and a handful of runs cannot show their
// distribution; normal approximations stand in only where the counts are
// large. The unit knows nothing of programs or files: it takes figures,
// higher meaning faster, as for QUIPS.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace zorm {

struct ConfidenceInterval {
    double low = 0.0;
    double high = 0.0;
    double confidence = 0.0; // what the interval reaches: at least the level asked for

    bool operator==(const ConfidenceInterval&) const = default;
};

struct SampleSummary {
    int count = 0;
    double median = 0.0;
    double mean = 0.0;
    double min = 0.0;
    double max = 0.0;
    std::optional<double> standard_deviation;          // from two figures on, with count − 1
    std::optional<double> coefficient_of_variation;    // standard deviation over mean, for a mean that is not 0
    std::optional<ConfidenceInterval> median_interval; // when the count reaches median_interval_count
    int median_interval_count = 0;                     // the smallest count with an interval at the level
};

inline constexpr double median_interval_level = 0.95;

// The middle figure, or the mean of the two middle ones; the figures need
// not be in order, and there is at least one.
double median_of(const std::vector<double>& figures);

// All zero for no figures.
SampleSummary summarize_sample(const std::vector<double>& figures, double level = median_interval_level);

// The distribution-free interval of the median from order statistics: the
// k-th smallest to the k-th largest figure, k as large as the binomial
// distribution of the count below the median allows for the level. None
// below count_for_median_interval(level) figures.
std::optional<ConfidenceInterval> median_confidence_interval(const std::vector<double>& figures, double level);
int count_for_median_interval(double level);

// Both counts below this: exact tests and intervals; from it on, normal
// approximations.
inline constexpr int exact_count_limit = 50;

struct RankTest {
    double u = 0.0; // pairs in which the second sample's figure is the higher, ties counted half
    double p = 1.0; // two-sided
    bool exact = true;
};

// The two-sided Mann-Whitney U test of the second sample against the first.
// Exact: the permutation distribution of the rank sum with mid-ranks for
// ties, p the chance of a sum at least as far from its mean. Normal: with
// continuity and tie correction. Both samples must hold figures.
RankTest mann_whitney(const std::vector<double>& first, const std::vector<double>& second);

struct RatioEstimate {
    double ratio = 1.0;                         // exp of the median of log(second) − log(first) over all pairs
    std::optional<ConfidenceInterval> interval; // of that ratio, at the level asked for
};

// The Hodges-Lehmann estimate of the shift of the log figures, as a ratio,
// with its distribution-free interval: the order statistics of the pairwise
// differences that the U distribution puts at the level's tails. None when
// the counts are too small for the level. Figures must be positive.
RatioEstimate hodges_lehmann_ratio(const std::vector<double>& first, const std::vector<double>& second, double level);

// The smallest number of runs per side (equal on both) at which the exact
// test can give p below alpha at all: when every figure of one side beats
// every figure of the other. Alpha lies in (0, 1).
int runs_to_reach_alpha(double alpha);

struct ComparisonCriteria {
    double alpha = 0.05;     // significance level; the ratio's interval is at 1 − alpha
    double threshold = 0.01; // the noise threshold, as a fraction of the first's figure
};

enum class Verdict {
    faster,         // p < alpha and the whole interval above 1 + threshold
    slower,         // p < alpha and the whole interval below 1 − threshold
    no_difference,  // the whole interval within 1 ± threshold, or the very same figures
    inconclusive,   // anything else
    not_comparable, // a side without figures, or a figure that is not positive
};

std::string_view verdict_name(Verdict verdict);

// Runs per side estimated from more than this are reported as this.
inline constexpr int most_runs_estimated = 10000;

// Power of the estimate of the runs needed: the chance that that many runs
// per side resolve a difference of the observed size.
inline constexpr double resolving_power = 0.8;

struct SampleComparison {
    Verdict verdict = Verdict::not_comparable;
    bool same_figures = false;     // both sides hold the very same figures: no difference at all
    double ratio_of_medians = 1.0; // second over first
    RatioEstimate ratio;
    RankTest test;
    int runs_to_reach_alpha = 0;
    // From the observed spread of the log figures: the runs per side at which
    // a difference of the observed size would be resolved (its interval clear
    // of the threshold, or clear inside it) with resolving_power. None when no
    // side has two figures.
    std::optional<int> runs_to_resolve;
};

SampleComparison compare_samples(const std::vector<double>& first, const std::vector<double>& second,
                                 const ComparisonCriteria& criteria);

} // namespace zorm
