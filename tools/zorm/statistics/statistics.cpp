#include "tools/zorm/statistics/statistics.h"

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

double normal_cdf(double x)
{
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

// Bisection is slow but exact to the last bit, and it is asked for a handful
// of quantiles per comparison.
double normal_quantile(double p)
{
    double low = -40.0, high = 40.0;
    for (int step = 0; step < 200; ++step) {
        const double middle = (low + high) / 2.0;
        (normal_cdf(middle) < p ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

// P(B <= j) for B binomial with n trials of probability one half, in logs so
// that large counts do not underflow.
double half_binomial_cdf(int n, int j)
{
    double total = 0.0;
    for (int i = 0; i <= j; ++i)
        total += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) - n * std::log(2.0));
    return total;
}

// Twice the mid-ranks (1-based) of the pooled figures, in the order given, so
// that a tie's half ranks stay whole numbers.
std::vector<int> doubled_midranks(const std::vector<double>& pooled)
{
    std::vector<std::size_t> order(pooled.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pooled[a] < pooled[b]; });
    std::vector<int> ranks(pooled.size());
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && pooled[order[end]] == pooled[order[start]])
            ++end;
        for (std::size_t i = start; i < end; ++i)
            ranks[order[i]] = static_cast<int>(start + 1 + end);
        start = end;
    }
    return ranks;
}

// Sum of t^3 - t over the groups of tied figures.
double tie_sum(const std::vector<int>& ranks)
{
    std::vector<int> ordered = ranks;
    std::sort(ordered.begin(), ordered.end());
    double total = 0.0;
    for (std::size_t start = 0; start < ordered.size();) {
        std::size_t end = start;
        while (end < ordered.size() && ordered[end] == ordered[start])
            ++end;
        const double t = static_cast<double>(end - start);
        total += t * t * t - t;
        start = end;
    }
    return total;
}

// The null distribution of a rank-sum statistic: how many of the subsets of
// `size` scores have each sum. Counts are kept in doubles; below
// exact_count_limit per side they stay far inside its range.
std::vector<double> subset_sum_counts(const std::vector<int>& scores, int size)
{
    const int most = std::accumulate(scores.begin(), scores.end(), 0);
    std::vector<std::vector<double>> ways(static_cast<std::size_t>(size) + 1,
                                          std::vector<double>(static_cast<std::size_t>(most) + 1, 0.0));
    ways[0][0] = 1.0;
    int reached = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        reached += scores[i];
        for (int j = std::min(size, static_cast<int>(i) + 1); j >= 1; --j)
            for (int sum = reached; sum >= scores[i]; --sum)
                ways[j][sum] += ways[j - 1][sum - scores[i]];
    }
    return ways[size];
}

// The two-sided p of an observed rank sum: the share of subsets whose sum
// lies at least as far from the mean as the observed one. With ties the
// distribution need not be symmetric, and this stays exact where twice the
// smaller tail would not.
double two_sided_p(const std::vector<double>& counts, int observed, int mean)
{
    const int distance = std::abs(observed - mean);
    double total = 0.0, as_far = 0.0;
    for (std::size_t sum = 0; sum < counts.size(); ++sum) {
        total += counts[sum];
        as_far += std::abs(static_cast<int>(sum) - mean) >= distance ? counts[sum] : 0.0;
    }
    return std::min(1.0, as_far / total);
}

bool exact_for(std::size_t first, std::size_t second)
{
    return first < static_cast<std::size_t>(exact_count_limit) && second < static_cast<std::size_t>(exact_count_limit);
}

// P(U <= u) for u = 0, 1, ... up to m·n, for samples of m and n untied figures.
std::vector<double> untied_u_cdf(int m, int n)
{
    const int smaller = std::min(m, n);
    std::vector<int> scores(static_cast<std::size_t>(m + n));
    for (std::size_t i = 0; i < scores.size(); ++i)
        scores[i] = 2 * static_cast<int>(i + 1);
    const std::vector<double> counts = subset_sum_counts(scores, smaller);
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    // The doubled rank sum of the smaller side is 2U plus smaller·(smaller + 1).
    std::vector<double> cdf(static_cast<std::size_t>(m) * static_cast<std::size_t>(n) + 1, 0.0);
    double running = 0.0;
    for (std::size_t u = 0; u < cdf.size(); ++u) {
        running += counts[2 * u + static_cast<std::size_t>(smaller * (smaller + 1))];
        cdf[u] = running / total;
    }
    return cdf;
}

struct PairwiseCut {
    int count = 0;           // order statistics cut from each end; 0 when even the extremes fall short
    double confidence = 0.0; // what the interval between the cuts reaches
};

// How many order statistics of the m·n pairwise differences to cut from each
// end for the level: R's convention, the smallest u with P(U <= u) >= alpha/2.
// Exact below exact_count_limit, else the normal approximation rounded down.
PairwiseCut pairwise_cut(int m, int n, double level)
{
    const double half_alpha = (1.0 - level) / 2.0;
    PairwiseCut cut;
    if (exact_for(static_cast<std::size_t>(m), static_cast<std::size_t>(n))) {
        const std::vector<double> cdf = untied_u_cdf(m, n);
        while (cdf[static_cast<std::size_t>(cut.count)] < half_alpha)
            ++cut.count;
        if (cut.count > 0)
            cut.confidence = 1.0 - 2.0 * cdf[static_cast<std::size_t>(cut.count - 1)];
        return cut;
    }
    const double pairs = static_cast<double>(m) * n;
    const double sigma = std::sqrt(pairs * (m + n + 1) / 12.0);
    cut.count = std::max(0, static_cast<int>(std::floor(pairs / 2.0 - normal_quantile(1.0 - half_alpha) * sigma)));
    if (cut.count > 0)
        cut.confidence = 1.0 - 2.0 * normal_cdf((cut.count - 0.5 - pairs / 2.0) / sigma);
    return cut;
}

std::vector<double> logs_of(const std::vector<double>& figures)
{
    std::vector<double> logs;
    for (double value : figures)
        logs.push_back(std::log(value));
    return logs;
}

// Pooled variance of the log figures over the sides with two or more.
std::optional<double> pooled_log_deviation(const std::vector<double>& first, const std::vector<double>& second)
{
    double squares = 0.0;
    int degrees = 0;
    for (const std::vector<double>* side : {&first, &second}) {
        const SampleSummary summary = summarize_sample(logs_of(*side));
        if (summary.standard_deviation) {
            squares += (summary.count - 1) * *summary.standard_deviation * *summary.standard_deviation;
            degrees += summary.count - 1;
        }
    }
    if (degrees == 0)
        return std::nullopt;
    return std::sqrt(squares / degrees);
}

// The distance of the observed log shift from the nearest edge of the noise
// band that a resolving interval must not cross.
double resolving_margin(double shift, double threshold)
{
    const double up = std::log1p(threshold);
    const double down = threshold < 1.0 ? std::log1p(-threshold) : -std::numeric_limits<double>::infinity();
    if (shift >= up)
        return shift - up;
    if (shift <= down)
        return down - shift;
    return std::min(up - shift, shift - down);
}

// The normal-theory count for an interval of half-width `margin` with the
// power asked for, widened by pi/3, the Hodges-Lehmann estimate's variance
// relative to a difference of means under normal figures.
std::optional<int> runs_to_resolve(const std::vector<double>& first, const std::vector<double>& second, double shift,
                                   const ComparisonCriteria& criteria, int fewest)
{
    const std::optional<double> deviation = pooled_log_deviation(first, second);
    if (!deviation)
        return std::nullopt;
    if (*deviation == 0.0)
        return fewest;
    const double margin = resolving_margin(shift, criteria.threshold);
    const double z = normal_quantile(1.0 - criteria.alpha / 2.0) + normal_quantile(resolving_power);
    const double runs = margin > 0.0 ? std::ceil(2.0 * std::numbers::pi / 3.0 * std::pow(z * *deviation / margin, 2.0))
                                     : std::numeric_limits<double>::infinity();
    return static_cast<int>(std::clamp(runs, static_cast<double>(fewest), static_cast<double>(most_runs_estimated)));
}

bool comparable(const std::vector<double>& figures)
{
    return !figures.empty() && std::all_of(figures.begin(), figures.end(),
                                           [](double value) { return std::isfinite(value) && value > 0.0; });
}

} // namespace

int count_for_median_interval(double level)
{
    int count = 1;
    while (1.0 - 2.0 * std::pow(0.5, count) < level)
        ++count;
    return count;
}

std::optional<ConfidenceInterval> median_confidence_interval(const std::vector<double>& figures, double level)
{
    const int n = static_cast<int>(figures.size());
    if (n < count_for_median_interval(level))
        return std::nullopt;
    int k = 1;
    while (k < n / 2 && 1.0 - 2.0 * half_binomial_cdf(n, k) >= level)
        ++k;
    const std::vector<double> ordered = sorted(figures);
    return ConfidenceInterval{ordered[static_cast<std::size_t>(k - 1)], ordered[static_cast<std::size_t>(n - k)],
                              1.0 - 2.0 * half_binomial_cdf(n, k - 1)};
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
    summary.mean = std::accumulate(ordered.begin(), ordered.end(), 0.0) / summary.count;
    if (summary.count >= 2) {
        double squares = 0.0;
        for (double value : ordered)
            squares += (value - summary.mean) * (value - summary.mean);
        summary.standard_deviation = std::sqrt(squares / (summary.count - 1));
        if (summary.mean != 0.0)
            summary.coefficient_of_variation = *summary.standard_deviation / summary.mean;
    }
    summary.median_interval = median_confidence_interval(ordered, level);
    return summary;
}

RankTest mann_whitney(const std::vector<double>& first, const std::vector<double>& second)
{
    std::vector<double> pooled = first;
    pooled.insert(pooled.end(), second.begin(), second.end());
    const std::vector<int> ranks = doubled_midranks(pooled);
    const double m = static_cast<double>(first.size()), n = static_cast<double>(second.size());
    // Sums of doubled ranks grow with the square of the count: kept wide for the normal approximation.
    const long long second_doubled_sum =
        std::accumulate(ranks.begin() + static_cast<std::ptrdiff_t>(first.size()), ranks.end(), 0LL);

    RankTest test;
    test.u = static_cast<double>(second_doubled_sum) / 2.0 - n * (n + 1.0) / 2.0;
    test.exact = exact_for(first.size(), second.size());
    if (test.exact) {
        // The smaller side's distribution is the cheaper one to count; its
        // tails are the other side's, mirrored.
        const bool second_smaller = second.size() <= first.size();
        const std::vector<int> side(
            second_smaller ? ranks.begin() + static_cast<std::ptrdiff_t>(first.size()) : ranks.begin(),
            second_smaller ? ranks.end() : ranks.begin() + static_cast<std::ptrdiff_t>(first.size()));
        const int observed = std::accumulate(side.begin(), side.end(), 0);
        // Each doubled rank averages N + 1.
        const int mean = static_cast<int>(side.size() * (pooled.size() + 1));
        test.p = two_sided_p(subset_sum_counts(ranks, static_cast<int>(side.size())), observed, mean);
        return test;
    }
    const double total = m + n;
    const double variance = m * n / 12.0 * ((total + 1.0) - tie_sum(ranks) / (total * (total - 1.0)));
    const double distance = test.u - m * n / 2.0;
    if (variance <= 0.0 || distance == 0.0)
        return test;
    const double z = (std::abs(distance) - 0.5) / std::sqrt(variance);
    test.p = std::min(1.0, std::erfc(std::abs(z) / std::numbers::sqrt2));
    return test;
}

RatioEstimate hodges_lehmann_ratio(const std::vector<double>& first, const std::vector<double>& second, double level)
{
    std::vector<double> differences;
    for (double b : logs_of(second))
        for (double a : logs_of(first))
            differences.push_back(b - a);
    std::sort(differences.begin(), differences.end());

    RatioEstimate estimate;
    estimate.ratio = std::exp(median_of_sorted(differences));
    const PairwiseCut cut = pairwise_cut(static_cast<int>(first.size()), static_cast<int>(second.size()), level);
    if (cut.count > 0)
        estimate.interval = ConfidenceInterval{
            std::exp(differences[static_cast<std::size_t>(cut.count - 1)]),
            std::exp(differences[differences.size() - static_cast<std::size_t>(cut.count)]), cut.confidence};
    return estimate;
}

int runs_to_reach_alpha(double alpha)
{
    // The most extreme arrangement of n against n has probability 1 / C(2n, n);
    // an alpha of 0 or below ends where the count of arrangements overflows.
    int runs = 1;
    double arrangements = 2.0;
    while (2.0 / arrangements >= alpha && std::isfinite(arrangements)) {
        arrangements *= (2.0 * runs + 1.0) * (2.0 * runs + 2.0) / ((runs + 1.0) * (runs + 1.0));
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
    comparison.ratio_of_medians = summarize_sample(second).median / summarize_sample(first).median;
    comparison.ratio = hodges_lehmann_ratio(first, second, 1.0 - criteria.alpha);
    comparison.test = mann_whitney(first, second);
    comparison.runs_to_resolve =
        runs_to_resolve(first, second, std::log(comparison.ratio.ratio), criteria, comparison.runs_to_reach_alpha);

    const std::optional<ConfidenceInterval>& interval = comparison.ratio.interval;
    const bool significant = comparison.test.p < criteria.alpha;
    comparison.same_figures = sorted(first) == sorted(second);
    if (comparison.same_figures)
        comparison.verdict = Verdict::no_difference;
    else if (interval && significant && interval->low > 1.0 + criteria.threshold)
        comparison.verdict = Verdict::faster;
    else if (interval && significant && interval->high < 1.0 - criteria.threshold)
        comparison.verdict = Verdict::slower;
    else if (interval && interval->low >= 1.0 - criteria.threshold && interval->high <= 1.0 + criteria.threshold)
        comparison.verdict = Verdict::no_difference;
    else
        comparison.verdict = Verdict::inconclusive;
    return comparison;
}

} // namespace zorm
