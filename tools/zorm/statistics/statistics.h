// The statistics of whole-program figures: what one sample of runs looks
// like, whether it drifted while it ran, and whether two samples differ (as
// separate results, or block by block as interleaved runs), by how much and
// how sure that is. Everything is distribution-free, since a program's
// figures are skewed (a disturbed run is only ever slower) and a handful of
// runs cannot show their distribution; the tests' distributions are counted
// exactly, and normal approximations stand in only where the counts are too
// large to count cheaply. The unit knows nothing of programs or files: it
// takes figures, higher meaning faster, as for QUIPS.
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

// The figures none describe are those of no figures at all.
struct SampleSummary {
    int count = 0;
    std::optional<double> median;
    std::optional<double> mean;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> standard_deviation;          // from two figures on, with count − 1
    std::optional<double> coefficient_of_variation;    // standard deviation over mean, for a mean that is not 0
    std::optional<ConfidenceInterval> median_interval; // when the count reaches median_interval_count
    int median_interval_count = 0;                     // the smallest count with an interval at the level

    bool operator==(const SampleSummary&) const = default;
};

inline constexpr double median_interval_level = 0.95;

// The middle figure, or the mean of the two middle ones; the figures need
// not be in order, and there is at least one.
double median_of(const std::vector<double>& figures);

// A count of 0 and no figures for no figures.
SampleSummary summarize_sample(const std::vector<double>& figures, double level = median_interval_level);

// The distribution-free interval of the median from order statistics: the
// k-th smallest to the k-th largest figure, k as large as the binomial
// distribution of the count below the median allows for the level. None
// below count_for_median_interval(level) figures.
std::optional<ConfidenceInterval> median_confidence_interval(const std::vector<double>& figures, double level);
int count_for_median_interval(double level);

// Both counts below this, the rank test's p is always exact; beyond, it is
// exact while counting its distribution is cheap (for untied figures far
// beyond: docs/statistics.md says how far), else the normal approximation.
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
    double ratio = 1.0;                         // exp of the median of the estimates of the log shift
    std::optional<ConfidenceInterval> interval; // of that ratio, covering with more than the level asked for
    bool exact = true; // the interval's cut comes from the exact null distribution, not the normal one
};

// The Hodges-Lehmann estimate of the shift of the log figures, as a ratio:
// exp of the median of log(second) − log(first) over all pairs, with its
// distribution-free interval, the order statistics of those differences that
// the null distribution of U puts at the level's tails, so that it covers
// with more than the level. None when the counts are too small for the level.
// The level is taken as the decimal it prints as (0.95 is 95/100). Exact
// while counting that distribution is cheap (docs/statistics.md says how
// far); memory stays in proportion to the counts. Figures must be positive.
RatioEstimate hodges_lehmann_ratio(const std::vector<double>& first, const std::vector<double>& second, double level);

// The smallest number of runs per side (equal on both) at which the exact
// test can give p below alpha at all: when every figure of one side beats
// every figure of the other. Alpha lies in (0, 1); it is taken, here and
// wherever a p or a tail is compared with it, as the decimal it prints as
// (0.05 is 1/20), and the comparison is exact wherever p is.
int runs_to_reach_alpha(double alpha);

struct ComparisonCriteria {
    double alpha = 0.05;     // significance level; the ratio's interval is at 1 − alpha
    double threshold = 0.01; // the noise threshold, as a fraction of the first's figure
};

// An inconclusive verdict whose interval holds 1 and lies within 1 ± this
// many thresholds shows no difference larger than the threshold: a count of
// runs to resolve it would only follow where the estimate wandered (in a
// comparison of a build with itself it jumps between tens and thousands as
// the estimate moves about the threshold).
inline constexpr double thresholds_in_sight = 3.0;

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
    // The spread that estimate comes from: the pooled standard deviation of
    // the log figures, about the runs' relative spread. None as for it.
    std::optional<double> log_spread;
    // False when the interval holds 1 and lies within 1 ± thresholds_in_sight
    // thresholds: then an inconclusive verdict is better told as "no
    // difference larger than the threshold in sight" than by runs_to_resolve.
    bool difference_in_sight = true;
};

// The second sample against the first, as independent samples: separate
// results, or runs that were not paired.
SampleComparison compare_samples(const std::vector<double>& first, const std::vector<double>& second,
                                 const ComparisonCriteria& criteria);

// Paired samples: first[i] and second[i] are the figures of the two sides in
// block i of an interleaved run, made back to back on one machine in one
// state. Each block gives the log ratio log(second[i]) − log(first[i]).

struct SignedRankTest {
    double v = 0.0; // the sum of the (mid-)ranks of |log ratio| over the blocks whose log ratio is above 0
    double p = 1.0; // two-sided
    bool exact = true;
    int ranked = 0; // the blocks ranked: those whose log ratio is not 0
};

// The two-sided Wilcoxon signed-rank test of the log ratios against 0. A
// block whose two figures are the same says nothing about which side is the
// faster and is left out (Wilcoxon's rule); tied |log ratios| share their
// mid-rank. Exact: the permutation distribution of those signed ranks, every
// sign flip equally likely, while counting it is cheap (docs/statistics.md
// says up to how many blocks); beyond, the normal approximation with
// continuity and tie correction. Both sides hold the same count of positive
// figures.
SignedRankTest signed_rank_test(const std::vector<double>& first, const std::vector<double>& second);

// The Hodges-Lehmann estimate of the paired ratio: exp of the median of the
// Walsh averages of the log ratios (every pairwise mean, each with itself
// too), over all blocks, with its interval from the Walsh averages' order
// statistics that the untied signed-rank distribution of that many blocks
// puts at the level's tails (covering with more than the level; none when
// the blocks are too few). Exact while counting that distribution is cheap,
// a little further than the test.
RatioEstimate paired_hodges_lehmann_ratio(const std::vector<double>& first, const std::vector<double>& second,
                                          double level);

// The fewest blocks at which the exact signed-rank test can give p below
// alpha at all: 2 / 2^N, every block the same way round (6 at 0.05).
int blocks_to_reach_alpha(double alpha);

struct PairedComparison {
    Verdict verdict = Verdict::not_comparable;
    bool same_figures = false;        // every block's two figures are the same
    std::vector<double> block_ratios; // second over first, block by block
    double median_block_ratio = 1.0;
    RatioEstimate ratio;
    SignedRankTest test;
    int blocks_to_reach_alpha = 0;
    // From the observed spread of the log ratios, as for independent samples:
    // the blocks that would resolve a difference of the observed size with
    // resolving_power. None below two blocks.
    std::optional<int> blocks_to_resolve;
    std::optional<double> log_spread; // the standard deviation of the log ratios that estimate comes from
    bool difference_in_sight = true;  // as in SampleComparison
};

// The verdict rule, alpha and threshold of compare_samples. Not comparable
// when the sides hold different counts of blocks, none, or a figure that is
// not positive.
PairedComparison compare_paired(const std::vector<double>& first, const std::vector<double>& second,
                                const ComparisonCriteria& criteria);

// A trend across the order of one result's runs: the machine drifting while
// they ran.
struct TrendTest {
    double s = 0.0; // Kendall's S: pairs of runs in which the later is the higher, less those in which it is the lower
    double p = 1.0; // two-sided
    bool exact = true;
    bool trend = false; // p < alpha, compared exactly where p is exact
    // The median of the last third of the runs over the median of the first
    // third, minus 1, in percent (a third is at least one run); none below
    // two runs.
    std::optional<double> change_percent;
};

// The Mann-Kendall test of the figures, in the order their runs were made,
// against that order: exact, the permutation distribution of S given the
// ties among the figures, while counting it is cheap (docs/statistics.md
// says up to how many runs); beyond, the normal approximation with
// continuity and tie correction. No trend can be shown below 5 runs at 0.05.
TrendTest trend_test(const std::vector<double>& figures_in_run_order, double alpha);

} // namespace zorm
