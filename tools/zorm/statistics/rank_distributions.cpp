#include "tools/zorm/statistics/rank_distributions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>

namespace zorm {

namespace {

// to += from, in limbs of one table; the table is wide enough that nothing
// carries out of the top limb.
void add_into(std::uint32_t* to, const std::uint32_t* from, std::size_t width)
{
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < width; ++i) {
        carry += static_cast<std::uint64_t>(to[i]) + from[i];
        to[i] = static_cast<std::uint32_t>(carry & 0xffffffffU);
        carry >>= 32;
    }
}

// to −= from, for to no smaller than from.
void subtract_from(std::uint32_t* to, const std::uint32_t* from, std::size_t width)
{
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint64_t taken = borrow + from[i];
        borrow = to[i] < taken ? 1 : 0;
        to[i] = static_cast<std::uint32_t>((to[i] - taken) & 0xffffffffU);
    }
}

// The limbs that hold every count of a table whose counts add up to `all`.
std::size_t width_for(const WholeNumber& all)
{
    return std::max<std::size_t>(1, all.limbs.size());
}

// A table of counts 0..most, every count 0 but the first, which is 1.
CountTable table_of_one(std::size_t most, const WholeNumber& all)
{
    CountTable table;
    table.width = width_for(all);
    table.limbs.assign((most + 1) * table.width, 0);
    table.limbs[0] = 1;
    return table;
}

// The limbs of a count of about 2^bits.
double limbs_for(double bits)
{
    return std::floor(bits / 32.0) + 1.0;
}

double log2_factorial(double n)
{
    return std::lgamma(n + 1.0) / std::numbers::ln2;
}

std::vector<std::size_t> largest_first(std::vector<std::size_t> sizes)
{
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    while (!sizes.empty() && sizes.back() == 0)
        sizes.pop_back();
    return sizes;
}

} // namespace

std::size_t CountTable::size() const
{
    return limbs.size() / width;
}

WholeNumber CountTable::count(std::size_t i) const
{
    return whole_number(limbs.data() + i * width, width);
}

void accumulate(CountTable& table)
{
    for (std::size_t i = 1; i < table.size(); ++i)
        add_into(table.limbs.data() + i * table.width, table.limbs.data() + (i - 1) * table.width, table.width);
}

bool affordable(const CountingCost& cost)
{
    return cost.additions <= most_exact_additions && cost.limbs <= most_exact_limbs;
}

WholeNumber arrangements(const std::vector<std::size_t>& group_sizes)
{
    // Group by group, the ways to place the next group among those before:
    // C(before + t, t), built up one factor at a time so that each division
    // leaves nothing over.
    const std::vector<std::size_t> sizes = largest_first(group_sizes);
    WholeNumber all = whole_number(1);
    std::size_t before = sizes.empty() ? 0 : sizes.front();
    for (std::size_t g = 1; g < sizes.size(); ++g) {
        for (std::size_t i = 1; i <= sizes[g]; ++i)
            all = quotient_of(product_of(all, whole_number(before + i)), static_cast<std::uint32_t>(i));
        before += sizes[g];
    }
    return all;
}

CountTable arrangements_by_inversions(const std::vector<std::size_t>& group_sizes, std::size_t most)
{
    // The q-multinomial coefficient is the product over the groups after the
    // first of the Gaussian binomials [before + t choose t], each of which is
    // the product over i = 1..t of (1 − q^(before + i)) / (1 − q^i). Dividing
    // by (1 − q^i) is a running sum with stride i, multiplying by
    // (1 − q^k) a subtraction of the counts k lower; after each pair the
    // counts are those of a product of Gaussian binomials again, so none is
    // ever negative, and cutting the series at `most` changes none below it.
    const std::vector<std::size_t> sizes = largest_first(group_sizes);
    CountTable table = table_of_one(most, arrangements(sizes));
    const std::size_t width = table.width;
    std::uint32_t* const counts = table.limbs.data();
    std::size_t before = sizes.empty() ? 0 : sizes.front();
    for (std::size_t g = 1; g < sizes.size(); ++g) {
        for (std::size_t i = 1; i <= sizes[g]; ++i) {
            for (std::size_t d = i; d <= most; ++d)
                add_into(counts + d * width, counts + (d - i) * width, width);
            const std::size_t shift = before + i;
            for (std::size_t d = most; d >= shift && d <= most; --d)
                subtract_from(counts + d * width, counts + (d - shift) * width, width);
        }
        before += sizes[g];
    }
    return table;
}

CountingCost cost_of_arrangements_by_inversions(const std::vector<std::size_t>& group_sizes, std::size_t most)
{
    const std::vector<std::size_t> sizes = largest_first(group_sizes);
    double total = 0.0, log2_all = 0.0;
    for (std::size_t size : sizes) {
        total += static_cast<double>(size);
        log2_all -= log2_factorial(static_cast<double>(size));
    }
    log2_all += log2_factorial(total);
    const double steps = sizes.empty() ? 0.0 : total - static_cast<double>(sizes.front());
    const double counts = static_cast<double>(most) + 1.0, width = limbs_for(log2_all);
    return {2.0 * steps * counts * width, counts * width};
}

CountTable subsets_by_sum(const std::vector<std::size_t>& scores, std::size_t most)
{
    CountTable table = table_of_one(most, power_of_two(scores.size()));
    const std::size_t width = table.width;
    std::uint32_t* const counts = table.limbs.data();
    std::size_t reached = 0;
    for (std::size_t score : scores) {
        reached += score;
        for (std::size_t sum = std::min(reached, most); sum >= score && sum <= most; --sum)
            add_into(counts + sum * width, counts + (sum - score) * width, width);
    }
    return table;
}

CountingCost cost_of_subsets_by_sum(std::size_t count, std::size_t most)
{
    const double counts = static_cast<double>(most) + 1.0, width = limbs_for(static_cast<double>(count) + 1.0);
    return {static_cast<double>(count) * counts * width, counts * width};
}

CountTable subsets_of_size_by_sum(const std::vector<std::size_t>& scores, std::size_t size)
{
    std::size_t most = 0;
    for (std::size_t score : scores)
        most += score;
    // Row j of the work table counts the subsets of j scores; the answer is row `size`.
    const std::size_t width = width_for(arrangements({size, scores.size() - size})), row = (most + 1) * width;
    std::vector<std::uint32_t> work((size + 1) * row, 0);
    work[0] = 1;
    std::size_t reached = 0;
    const std::size_t n = scores.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t score = scores[i];
        reached += score;
        // Rows too low to reach `size` with the scores left are never read again.
        const std::size_t lowest = size > n - 1 - i ? std::max<std::size_t>(1, size - (n - 1 - i)) : 1;
        for (std::size_t j = std::min(size, i + 1); j >= lowest; --j)
            for (std::size_t sum = reached; sum >= score && sum <= reached; --sum)
                add_into(work.data() + j * row + sum * width, work.data() + (j - 1) * row + (sum - score) * width,
                         width);
    }
    CountTable table;
    table.width = width;
    table.limbs.assign(work.begin() + static_cast<std::ptrdiff_t>(size * row), work.end());
    return table;
}

CountingCost cost_of_subsets_of_size_by_sum(std::size_t count, std::size_t size)
{
    // Each score updates up to `size` rows over the sums reached so far, on
    // average half the range.
    const double n = static_cast<double>(count), sums = n * (n + 1.0) + 1.0;
    const double width = limbs_for(log2_factorial(n) - log2_factorial(static_cast<double>(size)) -
                                   log2_factorial(n - static_cast<double>(size)));
    const double rows = static_cast<double>(size) + 1.0;
    return {n * rows * sums / 2.0 * width, rows * sums * width};
}

TailProbability counted_tail(const WholeNumber& extreme, const WholeNumber& all)
{
    return {std::min(1.0, ratio_of(extreme, all)), true, extreme, all};
}

TailProbability approximate_tail(double p)
{
    return {p, false, {}, {}};
}

bool below(const TailProbability& tail, const DecimalFraction& alpha, double alpha_value)
{
    if (!tail.exact)
        return tail.p < alpha_value;
    return compare_share(1, tail.extreme, tail.all, alpha) < 0;
}

TailProbability symmetric_tail(const CountTable& cumulative, const WholeNumber& all, std::size_t observed,
                               std::size_t largest)
{
    const std::size_t nearer = std::min(observed, largest - observed);
    if (2 * nearer >= largest)
        return counted_tail(all, all);
    return counted_tail(product_of(whole_number(2), cumulative.count(nearer)), all);
}

OrderCut exact_cut(const CountTable& cumulative, const WholeNumber& all, const DecimalFraction& alpha)
{
    // The cumulative counts grow, so the last u with 2 · P(X ≤ u) < alpha is
    // found by bisection; c is one more.
    std::size_t low = 0, high = cumulative.size(); // the answer u + 1 lies in [low, high]
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (compare_share(2, cumulative.count(middle - 1), all, alpha) < 0)
            low = middle;
        else
            high = middle - 1;
    }
    OrderCut cut;
    cut.count = low;
    if (low > 0)
        cut.confidence = 1.0 - 2.0 * ratio_of(cumulative.count(low - 1), all);
    return cut;
}

OrderCut normal_cut(double mean, double deviation, double alpha)
{
    OrderCut cut;
    cut.exact = false;
    const double reach = std::floor(mean - normal_quantile(1.0 - alpha / 2.0) * deviation);
    if (reach < 1.0)
        return cut;
    cut.count = static_cast<std::uint64_t>(reach);
    cut.confidence = 1.0 - 2.0 * normal_cdf((reach - 0.5 - mean) / deviation);
    return cut;
}

std::vector<std::size_t> doubled_midranks(const std::vector<double>& values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<std::size_t> ranks(values.size());
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && values[order[end]] == values[order[start]])
            ++end;
        for (std::size_t i = start; i < end; ++i)
            ranks[order[i]] = start + 1 + end;
        start = end;
    }
    return ranks;
}

double tie_sum(const std::vector<std::size_t>& ranks)
{
    std::vector<std::size_t> ordered = ranks;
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

double normal_p(double distance, double deviation, double correction)
{
    if (!(deviation > 0.0) || distance == 0.0)
        return 1.0;
    const double z = std::abs(std::abs(distance) - correction) / deviation;
    return std::min(1.0, std::erfc(z / std::numbers::sqrt2));
}

} // namespace zorm
