/*
 * Turns the figures of two sides into a verdict and estimates how many runs would settle an open
 * one. Verdicts work on ratios, where 1 means equal, while the run estimate works on logs, where a
 * ratio becomes a shift around 0. comparable guards the step to logs, and spread_of supplies the
 * deviation that runs_to_resolve takes.
 */
#include "tools/zorm/statistics/comparison_rule.h"

#include "tools/zorm/statistics/rank_distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace zorm {

namespace {

// The distance of the observed log shift from the nearest edge of the noise
// band that a resolving interval must not cross.
double resolving_margin(double shift, double threshold)
{
    // With a threshold of 0.02 the band runs from about -0.0202 to 0.0198, so a shift of 0.05 has
    // a margin of 0.0302 and a shift of 0 one of 0.0198.
    const double up = std::log1p(threshold);
    // A threshold of 1 or more has no lower edge, as log1p would be given -1 or less.
    const double down = threshold < 1.0 ? std::log1p(-threshold) : -std::numeric_limits<double>::infinity();
    if (shift >= up)
        return shift - up;
    if (shift <= down)
        return down - shift;
    return std::min(up - shift, shift - down);
}

} // namespace

std::vector<double> logs_of(const std::vector<double>& figures)
{
    std::vector<double> logs;
    logs.reserve(figures.size());
    for (double value : figures)
        logs.push_back(std::log(value));
    return logs;
}

Spread spread_of(const std::vector<double>& ordered)
{
    Spread spread;
    if (ordered.empty())
        return spread;
    const double count = static_cast<double>(ordered.size());
    spread.mean = std::accumulate(ordered.begin(), ordered.end(), 0.0) / count;
    if (ordered.size() >= 2) {
        double squares = 0.0;
        for (double value : ordered)
            squares += (value - spread.mean) * (value - spread.mean);
        spread.deviation = std::sqrt(squares / (count - 1.0));
    }
    return spread;
}

bool comparable(const std::vector<double>& figures)
{
    return !figures.empty() && std::all_of(figures.begin(), figures.end(),
                                           [](double value) { return std::isfinite(value) && value > 0.0; });
}

Verdict verdict_of(bool same_figures, const std::optional<ConfidenceInterval>& interval, bool significant,
                   const ComparisonCriteria& criteria)
{
    if (same_figures)
        return Verdict::no_difference;
    // With a threshold of 0.02, a significant interval of 1.03 to 1.05 is faster, 0.99 to 1.01 is
    // no difference whether significant or not, and 1.01 to 1.04 is inconclusive.
    if (interval && significant && interval->low > 1.0 + criteria.threshold)
        return Verdict::faster;
    if (interval && significant && interval->high < 1.0 - criteria.threshold)
        return Verdict::slower;
    if (interval && interval->low >= 1.0 - criteria.threshold && interval->high <= 1.0 + criteria.threshold)
        return Verdict::no_difference;
    return Verdict::inconclusive;
}

bool difference_in_sight(const std::optional<ConfidenceInterval>& interval, const ComparisonCriteria& criteria)
{
    if (!interval)
        return true;
    const double reach = thresholds_in_sight * criteria.threshold;
    return !(interval->low <= 1.0 && interval->high >= 1.0 && interval->low >= 1.0 - reach &&
             interval->high <= 1.0 + reach);
}

int runs_to_resolve(double deviation, double shift, const ComparisonCriteria& criteria, int fewest, int samples)
{
    if (deviation == 0.0)
        return fewest;
    const double margin = resolving_margin(shift, criteria.threshold);
    const double z = normal_quantile(1.0 - criteria.alpha / 2.0) + normal_quantile(resolving_power);
    // For two samples and z * deviation / margin = 2 this is 2 * 1.047 * 4 = 8.4, rounded up to 9.
    // A shift exactly on an edge has no margin and no finite count.
    const double runs = margin > 0.0
                            ? std::ceil(samples * std::numbers::pi / 3.0 * std::pow(z * deviation / margin, 2.0))
                            : std::numeric_limits<double>::infinity();
    // The clamp comes before the cast, because converting infinity to int is undefined.
    return static_cast<int>(std::clamp(runs, static_cast<double>(fewest), static_cast<double>(most_runs_estimated)));
}

} // namespace zorm
