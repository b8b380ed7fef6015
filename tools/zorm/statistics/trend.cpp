// A trend across the order in which one result's runs were made.
#include "tools/zorm/statistics/statistics.h"

#include "tools/zorm/statistics/rank_distributions.h"
#include "tools/zorm/statistics/whole_number.h"

#include <algorithm>
#include <cmath>

namespace zorm {

namespace {

// The pairs of runs whose earlier figure is the higher (equal figures never),
// by merge sort: O(n log n), so that a long result costs little.
std::uint64_t inversions_of(std::vector<double> figures)
{
    std::uint64_t inversions = 0;
    std::vector<double> merged(figures.size());
    for (std::size_t width = 1; width < figures.size(); width *= 2) {
        for (std::size_t start = 0; start < figures.size(); start += 2 * width) {
            const std::size_t middle = std::min(start + width, figures.size());
            const std::size_t end = std::min(start + 2 * width, figures.size());
            std::size_t left = start, right = middle, out = start;
            while (left < middle || right < end) {
                // An equal figure on the left goes first: equal pairs are no inversion.
                if (right == end || (left < middle && figures[left] <= figures[right])) {
                    merged[out++] = figures[left++];
                } else {
                    inversions += middle - left;
                    merged[out++] = figures[right++];
                }
            }
        }
        figures.swap(merged);
    }
    return inversions;
}

// The sizes of the groups of equal figures.
std::vector<std::size_t> tie_groups(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    std::vector<std::size_t> groups;
    for (std::size_t start = 0; start < figures.size();) {
        std::size_t end = start + 1;
        while (end < figures.size() && figures[end] == figures[start])
            ++end;
        groups.push_back(end - start);
        start = end;
    }
    return groups;
}

// A third of the runs, at least one.
double change_percent_of(const std::vector<double>& figures)
{
    const std::size_t third = std::max<std::size_t>(1, figures.size() / 3);
    const std::vector<double> first(figures.begin(), figures.begin() + static_cast<std::ptrdiff_t>(third));
    const std::vector<double> last(figures.end() - static_cast<std::ptrdiff_t>(third), figures.end());
    return (median_of(last) / median_of(first) - 1.0) * 100.0;
}

} // namespace

TrendTest trend_test(const std::vector<double>& figures_in_run_order, double alpha)
{
    TrendTest test;
    const std::vector<double>& figures = figures_in_run_order;
    const std::size_t n = figures.size();
    if (n < 2 || !std::all_of(figures.begin(), figures.end(), [](double value) { return std::isfinite(value); }))
        return test;
    test.change_percent = change_percent_of(figures);

    // Of the pairs whose figures differ, S counts those in order less those
    // out of order: S = untied − 2 · inversions. Under no trend every
    // arrangement of the figures over the runs is equally likely, so the
    // inversions follow the q-multinomial distribution of the tie groups,
    // symmetric about half the untied pairs.
    const std::vector<std::size_t> groups = tie_groups(figures);
    std::size_t untied = n * (n - 1) / 2;
    double tie_terms = 0.0;
    for (std::size_t t : groups) {
        untied -= t * (t - 1) / 2;
        const double size = static_cast<double>(t);
        tie_terms += size * (size - 1.0) * (2.0 * size + 5.0);
    }
    const std::uint64_t inversions = inversions_of(figures);
    test.s = static_cast<double>(untied) - 2.0 * static_cast<double>(inversions);

    TailProbability tail;
    if (affordable(cost_of_arrangements_by_inversions(groups, untied / 2))) {
        const std::size_t observed = static_cast<std::size_t>(inversions);
        CountTable counts = arrangements_by_inversions(groups, std::min(observed, untied - observed));
        accumulate(counts);
        tail = symmetric_tail(counts, arrangements(groups), observed, untied);
    } else {
        const double runs = static_cast<double>(n);
        const double variance = (runs * (runs - 1.0) * (2.0 * runs + 5.0) - tie_terms) / 18.0;
        tail = approximate_tail(normal_p(test.s, std::sqrt(variance), 1.0));
    }
    test.p = tail.p;
    test.exact = tail.exact;
    test.trend = below(tail, decimal_fraction(alpha), alpha);
    return test;
}

} // namespace zorm
