// Paired blocks of an interleaved run: the signed-rank test and the
// Hodges-Lehmann estimate of the log ratios, block by block.
#include "tools/zorm/statistics/statistics.h"

#include "tools/zorm/statistics/comparison_rule.h"
#include "tools/zorm/statistics/order_statistics.h"
#include "tools/zorm/statistics/rank_distributions.h"
#include "tools/zorm/statistics/whole_number.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zorm {

namespace {

std::vector<double> log_ratios(const std::vector<double>& first, const std::vector<double>& second)
{
    std::vector<double> ratios;
    ratios.reserve(first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ratios.push_back(std::log(second[i]) - std::log(first[i]));
    return ratios;
}

struct CountedSignedRankTest {
    SignedRankTest test;
    TailProbability tail;
};

// The doubled ranks of n blocks sum to n (n + 1), whatever the ties; the
// statistic's null distribution is symmetric about half that, so counting
// up to the middle is enough: n · n (n + 1) / 2 additions of counts of
// n / 32 + 1 limbs.
CountedSignedRankTest counted_signed_rank(const std::vector<double>& first, const std::vector<double>& second)
{
    // A zero log ratio (the two figures equal, or too close for a log to tell
    // apart) is left out.
    std::vector<double> magnitudes;
    std::vector<bool> above;
    for (double ratio : log_ratios(first, second))
        if (ratio != 0.0) {
            magnitudes.push_back(std::abs(ratio));
            above.push_back(ratio > 0.0);
        }
    const std::vector<std::size_t> ranks = doubled_midranks(magnitudes);
    const std::size_t n = ranks.size(), total = n * (n + 1);
    std::size_t observed = 0;
    for (std::size_t i = 0; i < n; ++i)
        observed += above[i] ? ranks[i] : 0;

    CountedSignedRankTest counted;
    SignedRankTest& test = counted.test;
    test.v = static_cast<double>(observed) / 2.0;
    test.ranked = static_cast<int>(n);
    if (affordable(cost_of_subsets_by_sum(n, total / 2))) {
        CountTable counts = subsets_by_sum(ranks, std::min(observed, total - observed));
        accumulate(counts);
        counted.tail = symmetric_tail(counts, power_of_two(n), observed, total);
    } else {
        double squares = 0.0;
        for (std::size_t rank : ranks)
            squares += static_cast<double>(rank) * static_cast<double>(rank);
        // In doubled ranks the statistic moves in steps of 1 or 2: R's
        // continuity correction of a half rank is 1 here.
        counted.tail = approximate_tail(
            normal_p(static_cast<double>(observed) - static_cast<double>(total) / 2.0, std::sqrt(squares / 4.0), 1.0));
    }
    test.p = counted.tail.p;
    test.exact = counted.tail.exact;
    return counted;
}

// How many of the n (n + 1) / 2 Walsh averages to cut from each end, from the
// untied signed-rank distribution of n blocks.
OrderCut walsh_cut(std::size_t n, const DecimalFraction& alpha, double alpha_value)
{
    const std::size_t averages = n * (n + 1) / 2, middle = averages / 2;
    if (affordable(cost_of_subsets_by_sum(n, middle))) {
        std::vector<std::size_t> ranks(n);
        std::iota(ranks.begin(), ranks.end(), std::size_t{1});
        CountTable counts = subsets_by_sum(ranks, middle);
        accumulate(counts);
        return exact_cut(counts, power_of_two(n), alpha);
    }
    const double blocks = static_cast<double>(n);
    return normal_cut(static_cast<double>(averages) / 2.0,
                      std::sqrt(blocks * (blocks + 1.0) * (2.0 * blocks + 1.0) / 24.0), alpha_value);
}

RatioEstimate paired_estimate(const std::vector<double>& first, const std::vector<double>& second,
                              const DecimalFraction& alpha, double alpha_value)
{
    std::vector<double> ratios = log_ratios(first, second);
    std::sort(ratios.begin(), ratios.end());
    const std::uint64_t averages = static_cast<std::uint64_t>(ratios.size()) * (ratios.size() + 1) / 2;
    const auto average_at = [&](std::uint64_t k) { return walsh_average_at(ratios, k); };

    RatioEstimate estimate;
    estimate.ratio = std::exp(median_of_order_statistics(averages, average_at));
    const OrderCut cut = walsh_cut(ratios.size(), alpha, alpha_value);
    estimate.exact = cut.exact;
    if (cut.count > 0)
        estimate.interval = ConfidenceInterval{std::exp(average_at(cut.count)),
                                               std::exp(average_at(averages - cut.count + 1)), cut.confidence};
    return estimate;
}

} // namespace

SignedRankTest signed_rank_test(const std::vector<double>& first, const std::vector<double>& second)
{
    return counted_signed_rank(first, second).test;
}

RatioEstimate paired_hodges_lehmann_ratio(const std::vector<double>& first, const std::vector<double>& second,
                                          double level)
{
    return paired_estimate(first, second, complement_of(decimal_fraction(level)), 1.0 - level);
}

int blocks_to_reach_alpha(double alpha)
{
    const DecimalFraction share = decimal_fraction(alpha > 0.0 ? alpha : std::numeric_limits<double>::denorm_min());
    std::size_t blocks = 1;
    while (compare_share(2, whole_number(1), power_of_two(blocks), share) >= 0)
        ++blocks;
    return static_cast<int>(blocks);
}

PairedComparison compare_paired(const std::vector<double>& first, const std::vector<double>& second,
                                const ComparisonCriteria& criteria)
{
    PairedComparison comparison;
    comparison.blocks_to_reach_alpha = blocks_to_reach_alpha(criteria.alpha);
    if (first.size() != second.size() || !comparable(first) || !comparable(second))
        return comparison;
    const DecimalFraction alpha = decimal_fraction(criteria.alpha);
    for (std::size_t i = 0; i < first.size(); ++i)
        comparison.block_ratios.push_back(second[i] / first[i]);
    comparison.median_block_ratio = median_of(comparison.block_ratios);
    comparison.ratio = paired_estimate(first, second, alpha, criteria.alpha);
    const CountedSignedRankTest counted = counted_signed_rank(first, second);
    comparison.test = counted.test;
    std::vector<double> ratios = log_ratios(first, second);
    std::sort(ratios.begin(), ratios.end());
    comparison.log_spread = spread_of(ratios).deviation;
    if (comparison.log_spread)
        comparison.blocks_to_resolve = runs_to_resolve(*comparison.log_spread, std::log(comparison.ratio.ratio),
                                                       criteria, comparison.blocks_to_reach_alpha, 1);
    comparison.same_figures = first == second;
    comparison.verdict = verdict_of(comparison.same_figures, comparison.ratio.interval,
                                    below(counted.tail, alpha, criteria.alpha), criteria);
    comparison.difference_in_sight = difference_in_sight(comparison.ratio.interval, criteria);
    return comparison;
}

} // namespace zorm
