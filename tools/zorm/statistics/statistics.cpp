#include "tools/zorm/statistics/statistics.h"

#include "tools/zorm/statistics/comparison_rule.h"
#include "tools/zorm/statistics/order_statistics.h"
#include "tools/zorm/statistics/rank_distributions.h"
#include "tools/zorm/statistics/whole_number.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace zorm {

namespace {

std::vector<double> sorted(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures;
}

double median_of_sorted(const std::vector<double>& ordered)
{
    const std::size_t middle = ordered.size() / 2;
    return ordered.size() % 2 == 1 ? ordered[middle] : (ordered[middle - 1] + ordered[middle]) / 2.0;
}

// How far out the median's interval goes: the k-th smallest to the k-th
// largest of n figures covers the median with 1 − 2 P(B ≤ k − 1), B binomial
// with n trials of probability one half. k is the largest (up to n / 2)
// whose coverage is at least the level; 0 when even k = 1 falls short.
struct MedianCut {
    int k = 0;
    double coverage = 0.0;
};

// Counted exactly, P(B ≤ j) as the sum of C(n, i) over i ≤ j out of 2^n.
// Each step adds a number of n bits: about n² / 32 limb operations in all.
MedianCut exact_median_cut(int n, const DecimalFraction& two_tails)
{
    const WholeNumber all = power_of_two(static_cast<std::size_t>(n));
    WholeNumber term = whole_number(1), tail = whole_number(1); // C(n, k − 1) and P(B ≤ k − 1) · 2^n
    MedianCut cut;
    while (cut.k < n / 2 && compare_share(2, tail, all, two_tails) <= 0) {
        cut.coverage = 1.0 - 2.0 * ratio_of(tail, all);
        ++cut.k;
        const int factor = n - cut.k + 1; // C(n, k) = C(n, k − 1) · (n − k + 1) / k
        term = quotient_of(product_of(term, whole_number(static_cast<std::uint64_t>(factor))),
                           static_cast<std::uint32_t>(cut.k));
        tail = sum_of(tail, term);
    }
    return cut;
}

// Past the bound of exact counting, the same sums in floating point, term by
// term in logs so that large counts do not underflow; a coverage within
// rounding of the level is the only place where it could differ.
MedianCut floating_median_cut(int n, double level)
{
    const auto term = [n](int i) {
        return std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) - n * std::log(2.0));
    };
    MedianCut cut;
    double tail = term(0);
    while (cut.k < n / 2 && 1.0 - 2.0 * tail >= level) {
        cut.coverage = 1.0 - 2.0 * tail;
        ++cut.k;
        tail += term(cut.k);
    }
    return cut;
}

MedianCut median_cut(int n, double level)
{
    // Per step a product, a quotient, a sum and the comparison's products:
    // about eight passes over the limbs.
    const double limbs = std::floor(n / 32.0) + 1.0;
    if (affordable({n / 2.0 * limbs * 8.0, 4.0 * limbs}))
        return exact_median_cut(n, complement_of(decimal_fraction(level)));
    return floating_median_cut(n, level);
}

bool exact_for(std::size_t first, std::size_t second)
{
    return first < static_cast<std::size_t>(exact_count_limit) && second < static_cast<std::size_t>(exact_count_limit);
}

// The exact two-sided p of an observed rank sum: the share of the subsets
// of the pooled doubled ranks, of the smaller side's size, whose sum lies at
// least as far from the mean as the observed one. With ties the distribution
// need not be symmetric, and this stays exact where twice the smaller tail
// would not.
TailProbability exact_rank_sum_tail(const std::vector<std::size_t>& ranks, std::size_t first_size)
{
    // The smaller side's distribution is the cheaper one to count; its tails
    // are the other side's, mirrored.
    const std::size_t second_size = ranks.size() - first_size;
    const bool second_smaller = second_size <= first_size;
    const auto side_begin = ranks.begin() + static_cast<std::ptrdiff_t>(second_smaller ? first_size : 0);
    const auto side_end = second_smaller ? ranks.end() : ranks.begin() + static_cast<std::ptrdiff_t>(first_size);
    const std::size_t size = second_smaller ? second_size : first_size;
    const std::size_t observed = std::accumulate(side_begin, side_end, std::size_t{0});
    // Each doubled rank averages N + 1.
    const std::size_t mean = size * (ranks.size() + 1);
    const std::size_t distance = observed > mean ? observed - mean : mean - observed;
    const CountTable counts = subsets_of_size_by_sum(ranks, size);
    WholeNumber extreme;
    for (std::size_t sum = 0; sum < counts.size(); ++sum)
        if ((sum > mean ? sum - mean : mean - sum) >= distance)
            extreme = sum_of(extreme, counts.count(sum));
    return counted_tail(extreme, arrangements({size, ranks.size() - size}));
}

struct CountedRankTest {
    RankTest test;
    TailProbability tail;
};

bool any_tie(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return std::adjacent_find(figures.begin(), figures.end()) != figures.end();
}

CountedRankTest counted_mann_whitney(const std::vector<double>& first, const std::vector<double>& second)
{
    std::vector<double> pooled = first;
    pooled.insert(pooled.end(), second.begin(), second.end());
    const std::vector<std::size_t> ranks = doubled_midranks(pooled);
    const std::size_t m = first.size(), n = second.size();
    const std::size_t second_doubled_sum =
        std::accumulate(ranks.begin() + static_cast<std::ptrdiff_t>(m), ranks.end(), std::size_t{0});

    CountedRankTest counted;
    RankTest& test = counted.test;
    test.u =
        static_cast<double>(second_doubled_sum) / 2.0 - static_cast<double>(n) * (static_cast<double>(n) + 1.0) / 2.0;
    const std::size_t pairs = m * n;
    // Untied, U is a whole number whose null distribution is the Gaussian
    // binomial's, symmetric about m·n / 2 and cheap to count far out; with
    // ties, the rank sums of every split are counted, always below
    // exact_count_limit a side and beyond while that is cheap.
    if (!any_tie(pooled) && affordable(cost_of_arrangements_by_inversions({m, n}, pairs / 2))) {
        const std::size_t u = static_cast<std::size_t>(test.u);
        CountTable counts = arrangements_by_inversions({m, n}, std::min(u, pairs - u));
        accumulate(counts);
        counted.tail = symmetric_tail(counts, arrangements({m, n}), u, pairs);
    } else if (exact_for(m, n) || affordable(cost_of_subsets_of_size_by_sum(ranks.size(), std::min(m, n)))) {
        counted.tail = exact_rank_sum_tail(ranks, m);
    } else {
        const double total = static_cast<double>(m + n), pairs_count = static_cast<double>(pairs);
        const double variance = pairs_count / 12.0 * ((total + 1.0) - tie_sum(ranks) / (total * (total - 1.0)));
        counted.tail =
            approximate_tail(variance > 0.0 ? normal_p(test.u - pairs_count / 2.0, std::sqrt(variance), 0.5) : 1.0);
    }
    test.p = counted.tail.p;
    test.exact = counted.tail.exact;
    return counted;
}

// How many order statistics of the m·n pairwise differences to cut from each
// end, from the null distribution of U for untied samples: counted while that
// is cheap (from 0 to m·n / 2: about m·n·min(m, n) limb additions), else the
// normal approximation.
OrderCut pairwise_cut(std::size_t m, std::size_t n, const DecimalFraction& alpha, double alpha_value)
{
    const std::size_t middle = m * n / 2;
    if (affordable(cost_of_arrangements_by_inversions({m, n}, middle))) {
        CountTable counts = arrangements_by_inversions({m, n}, middle);
        accumulate(counts);
        return exact_cut(counts, arrangements({m, n}), alpha);
    }
    const double pairs = static_cast<double>(m) * static_cast<double>(n);
    return normal_cut(pairs / 2.0, std::sqrt(pairs * static_cast<double>(m + n + 1) / 12.0), alpha_value);
}

RatioEstimate ratio_estimate(const std::vector<double>& first, const std::vector<double>& second,
                             const DecimalFraction& alpha, double alpha_value)
{
    const std::vector<double> firsts = sorted(logs_of(first)), seconds = sorted(logs_of(second));
    const std::uint64_t pairs = static_cast<std::uint64_t>(firsts.size()) * seconds.size();
    const auto difference_at = [&](std::uint64_t k) { return pairwise_difference_at(firsts, seconds, k); };

    RatioEstimate estimate;
    estimate.ratio = std::exp(median_of_order_statistics(pairs, difference_at));
    const OrderCut cut = pairwise_cut(firsts.size(), seconds.size(), alpha, alpha_value);
    estimate.exact = cut.exact;
    if (cut.count > 0)
        estimate.interval = ConfidenceInterval{std::exp(difference_at(cut.count)),
                                               std::exp(difference_at(pairs - cut.count + 1)), cut.confidence};
    return estimate;
}

// Pooled standard deviation of the log figures over the sides with two or more.
std::optional<double> pooled_log_deviation(const std::vector<double>& first, const std::vector<double>& second)
{
    double squares = 0.0;
    int degrees = 0;
    for (const std::vector<double>* side : {&first, &second}) {
        const Spread spread = spread_of(sorted(logs_of(*side)));
        if (spread.deviation) {
            const int count = static_cast<int>(side->size());
            squares += (count - 1) * *spread.deviation * *spread.deviation;
            degrees += count - 1;
        }
    }
    if (degrees == 0)
        return std::nullopt;
    return std::sqrt(squares / degrees);
}

} // namespace

int count_for_median_interval(double level)
{
    // The extremes cover the median with 1 − 2 / 2^n; a level of 1 or more is
    // reached by no count.
    const DecimalFraction two_tails = complement_of(decimal_fraction(level));
    if (two_tails.numerator.limbs.empty())
        return std::numeric_limits<int>::max();
    int count = 1;
    while (compare_share(2, whole_number(1), power_of_two(static_cast<std::size_t>(count)), two_tails) > 0)
        ++count;
    return count;
}

std::optional<ConfidenceInterval> median_confidence_interval(const std::vector<double>& figures, double level)
{
    const int n = static_cast<int>(figures.size());
    const MedianCut cut = median_cut(n, level);
    if (cut.k == 0)
        return std::nullopt;
    const std::vector<double> ordered = sorted(figures);
    return ConfidenceInterval{ordered[static_cast<std::size_t>(cut.k - 1)],
                              ordered[static_cast<std::size_t>(n - cut.k)], cut.coverage};
}

double median_of(const std::vector<double>& figures)
{
    return median_of_sorted(sorted(figures));
}

SampleSummary summarize_sample(const std::vector<double>& figures, double level)
{
    SampleSummary summary;
    summary.median_interval_count = count_for_median_interval(level);
    if (figures.empty())
        return summary;
    const std::vector<double> ordered = sorted(figures);
    summary.count = static_cast<int>(ordered.size());
    summary.median = median_of_sorted(ordered);
    summary.min = ordered.front();
    summary.max = ordered.back();
    const Spread spread = spread_of(ordered);
    summary.mean = spread.mean;
    summary.standard_deviation = spread.deviation;
    if (spread.deviation && spread.mean != 0.0)
        summary.coefficient_of_variation = *spread.deviation / spread.mean;
    summary.median_interval = median_confidence_interval(ordered, level);
    return summary;
}

RankTest mann_whitney(const std::vector<double>& first, const std::vector<double>& second)
{
    return counted_mann_whitney(first, second).test;
}

RatioEstimate hodges_lehmann_ratio(const std::vector<double>& first, const std::vector<double>& second, double level)
{
    return ratio_estimate(first, second, complement_of(decimal_fraction(level)), 1.0 - level);
}

int runs_to_reach_alpha(double alpha)
{
    // The most extreme arrangement of n against n has probability 2 / C(2n, n)
    // (either way round); C(2n + 2, n + 1) = C(2n, n) · 2 (2n + 1) / (n + 1).
    const DecimalFraction share = decimal_fraction(alpha > 0.0 ? alpha : std::numeric_limits<double>::denorm_min());
    int runs = 1;
    WholeNumber arrangements_of_runs = whole_number(2);
    while (compare_share(2, whole_number(1), arrangements_of_runs, share) >= 0) {
        arrangements_of_runs =
            quotient_of(product_of(arrangements_of_runs, whole_number(2 * (2 * static_cast<std::uint64_t>(runs) + 1))),
                        static_cast<std::uint32_t>(runs + 1));
        ++runs;
    }
    return runs;
}

std::string_view verdict_name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::faster:
        return "faster";
    case Verdict::slower:
        return "slower";
    case Verdict::no_difference:
        return "no difference";
    case Verdict::inconclusive:
        return "inconclusive";
    case Verdict::not_comparable:
        return "not comparable";
    }
    return "not comparable";
}

SampleComparison compare_samples(const std::vector<double>& first, const std::vector<double>& second,
                                 const ComparisonCriteria& criteria)
{
    SampleComparison comparison;
    comparison.runs_to_reach_alpha = runs_to_reach_alpha(criteria.alpha);
    if (!comparable(first) || !comparable(second))
        return comparison;
    const DecimalFraction alpha = decimal_fraction(criteria.alpha);
    comparison.ratio_of_medians = median_of(second) / median_of(first);
    comparison.ratio = ratio_estimate(first, second, alpha, criteria.alpha);
    const CountedRankTest counted = counted_mann_whitney(first, second);
    comparison.test = counted.test;
    comparison.log_spread = pooled_log_deviation(first, second);
    if (comparison.log_spread)
        comparison.runs_to_resolve = runs_to_resolve(*comparison.log_spread, std::log(comparison.ratio.ratio), criteria,
                                                     comparison.runs_to_reach_alpha, 2);
    comparison.same_figures = sorted(first) == sorted(second);
    comparison.verdict = verdict_of(comparison.same_figures, comparison.ratio.interval,
                                    below(counted.tail, alpha, criteria.alpha), criteria);
    comparison.difference_in_sight = difference_in_sight(comparison.ratio.interval, criteria);
    return comparison;
}

} // namespace zorm
