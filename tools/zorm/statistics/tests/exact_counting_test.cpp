// The pieces under the exact statistics, against brute force: whole numbers
// and decimal fractions, the counted null distributions against listing
// every arrangement, and the selection of order statistics against sorting
// every pairwise difference and Walsh average.
#include "tools/zorm/statistics/order_statistics.h"
#include "tools/zorm/statistics/rank_distributions.h"
#include "tools/zorm/statistics/whole_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <random>

namespace zorm {

namespace {

// The operands are cut to size so that the built-in side cannot wrap: a and b stay below 2^31, so
// a * b stays below 2^62, and c stays below 2^63, which leaves room for c + a.
TEST(WholeNumber, ArithmeticAgreesWithBuiltInNumbersAndKnownCounts)
{
    std::mt19937_64 random(20240611);
    for (int trial = 0; trial < 1000; ++trial) {
        const std::uint64_t a = random() >> 33, b = random() >> 33, c = random() >> 1;
        EXPECT_EQ(product_of(whole_number(a), whole_number(b)), whole_number(a * b));
        EXPECT_EQ(sum_of(whole_number(c), whole_number(a)), whole_number(c + a));
        EXPECT_EQ(difference_of(whole_number(c + a), whole_number(a)), whole_number(c));
        // Setting the lowest bit keeps the divisor from being 0. It still fits 31 bits, so a *
        // divisor fits 64 bits and divides back to a without a remainder.
        const std::uint32_t divisor = static_cast<std::uint32_t>(b | 1);
        EXPECT_EQ(quotient_of(whole_number(a * divisor), divisor), whole_number(a));
        EXPECT_EQ(compare(whole_number(a), whole_number(b)), a < b ? -1 : a == b ? 0 : 1);
    }
    // C(98, 49), all the splits of 49 runs against 49, by Python's math.comb.
    const WholeNumber splits = arrangements({49, 49});
    // The count has 29 digits, too many for a 64-bit literal, so it is put together as 25477612258
    // · 10^18 plus its last 18 digits.
    EXPECT_EQ(splits, sum_of(product_of(whole_number(25477612258ULL),
                                        product_of(whole_number(1000000000ULL), whole_number(1000000000ULL))),
                             whole_number(980856902730428600ULL)));
    // The ratio is about 3.9e-29, so the tolerance of 1e-42 still asks for some 13 correct digits.
    EXPECT_NEAR(ratio_of(whole_number(1), splits), 1.0 / 25477612258980856902730428600.0, 1e-42);
    // 2^64 is the first power that no 64-bit number holds, hence the product of two halves.
    EXPECT_EQ(power_of_two(64), product_of(whole_number(1ULL << 32), whole_number(1ULL << 32)));
}

TEST(DecimalFraction, IsTheDecimalTheDoublePrintsAs)
{
    // 0.05 as a double is a little more than 1/20, and 1 − 0.95 a little more
    // still; the decimal is exactly 1/20.
    const DecimalFraction alpha = decimal_fraction(0.05);
    // Multiplying crosswise compares the values whether or not the fraction is in lowest terms:
    // numerator · 20 equals the denominator exactly when the fraction is 1/20.
    EXPECT_EQ(product_of(alpha.numerator, whole_number(20)), alpha.denominator);
    const DecimalFraction level = complement_of(decimal_fraction(0.95));
    EXPECT_EQ(product_of(level.numerator, whole_number(20)), level.denominator);
    // 2 · (1/40) is exactly 0.05: neither below nor above.
    EXPECT_EQ(compare_share(2, whole_number(1), whole_number(40), alpha), 0);
    // One step to either side of the tie: 2/41 is about 0.0488 and 2/39 about 0.0513, so the sign
    // must change around 1/20.
    EXPECT_LT(compare_share(2, whole_number(1), whole_number(41), alpha), 0);
    EXPECT_GT(compare_share(2, whole_number(1), whole_number(39), alpha), 0);

    struct Case {
        double value;
        std::uint64_t numerator;
        std::uint64_t denominator;
    };
    // The values cover a plain fraction, digits on both sides of the point, a whole number with no
    // fractional part, and leading zeros after the point.
    for (const Case& c : std::vector<Case>{{0.1, 1, 10}, {123.5, 1235, 10}, {2e5, 200000, 1}, {0.00125, 125, 100000}}) {
        const DecimalFraction fraction = decimal_fraction(c.value);
        EXPECT_EQ(product_of(fraction.numerator, whole_number(c.denominator)),
                  product_of(fraction.denominator, whole_number(c.numerator)))
            << c.value;
    }
    // Far below what 64-bit integers can scale, the numerator must be exactly 1 here, and a share
    // of one in the denominator must tie with the fraction itself.
    const DecimalFraction tiny = decimal_fraction(1e-300);
    EXPECT_EQ(tiny.numerator, whole_number(1));
    EXPECT_EQ(compare_share(1, whole_number(1), tiny.denominator, tiny), 0);
    // Zero is the number without limbs. A NaN and the complement of a fraction above 1 must both
    // come out as that zero, since a whole number has no sign.
    EXPECT_TRUE(decimal_fraction(0.0).numerator.limbs.empty());
    EXPECT_TRUE(decimal_fraction(NAN).numerator.limbs.empty());
    EXPECT_TRUE(complement_of(decimal_fraction(1.5)).numerator.limbs.empty());
}

// Limbs hold 32 bits each, the lowest first, and zero has none. Only the first two are read, so
// this suits counts below 2^64, as all those listed in these tests are.
std::vector<std::uint64_t> counts_of(const CountTable& table)
{
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const WholeNumber count = table.count(i);
        counts.push_back(
            count.limbs.empty() ? 0 : count.limbs[0] + (count.limbs.size() > 1 ? count.limbs[1] * 4294967296ULL : 0));
    }
    return counts;
}

TEST(RankDistributions, CountWhatListingEveryArrangementCounts)
{
    // Every distinct arrangement of a multiset, by its inversions.
    for (const std::vector<std::size_t>& groups :
         std::vector<std::vector<std::size_t>>{{1, 1, 1, 1, 1}, {2, 3}, {3, 1, 2}, {4, 4}, {1, 5, 2, 1}, {6}}) {
        // Group g becomes groups[g] copies of g, in ascending order: {2, 3} gives 0 0 1 1 1.
        // next_permutation needs that sorted start to reach every arrangement, and it visits each
        // distinct one once, so ties are not counted twice.
        std::vector<int> items;
        for (std::size_t g = 0; g < groups.size(); ++g)
            items.insert(items.end(), groups[g], static_cast<int>(g));
        std::map<std::size_t, std::uint64_t> listed;
        std::uint64_t all = 0;
        do {
            std::size_t inversions = 0;
            // Only a strictly greater earlier item counts, so equal items never form an inversion.
            // {2, 3} therefore reaches at most 2 · 3 = 6, and {6} has the single count at 0.
            for (std::size_t i = 0; i < items.size(); ++i)
                for (std::size_t j = i + 1; j < items.size(); ++j)
                    inversions += items[i] > items[j] ? 1u : 0u;
            ++listed[inversions];
            ++all;
        } while (std::next_permutation(items.begin(), items.end()));
        // The map is ordered, so its last key is the largest number of inversions found. Sums
        // missing from the map read as 0 in the comparison below.
        const std::size_t most = listed.rbegin()->first;
        const std::vector<std::uint64_t> counted = counts_of(arrangements_by_inversions(groups, most));
        for (std::size_t i = 0; i <= most; ++i)
            EXPECT_EQ(counted[i], listed[i]) << groups.size() << " groups, " << i << " inversions";
        EXPECT_EQ(arrangements(groups), whole_number(all));
        // Cut short, the counts below the cut are the same.
        EXPECT_EQ(
            counts_of(arrangements_by_inversions(groups, most / 2)),
            std::vector<std::uint64_t>(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(most / 2 + 1)));
    }

    // Every subset of doubled mid-ranks with ties (2, 5, 5, 8, 10, 10), by sum,
    // of any size and of size 3.
    const std::vector<std::size_t> scores = {2, 5, 5, 8, 10, 10};
    std::map<std::size_t, std::uint64_t> any_size, of_three;
    // Each bit of the mask picks one score by position, so equal scores remain separate items: the
    // sum 5 is counted twice, once for each 5.
    for (unsigned subset = 0; subset < (1U << scores.size()); ++subset) {
        std::size_t sum = 0;
        for (std::size_t i = 0; i < scores.size(); ++i)
            sum += (subset >> i) & 1U ? scores[i] : 0;
        ++any_size[sum];
        if (std::popcount(subset) == 3)
            ++of_three[sum];
    }
    // 40 is the sum of all six scores, so the table reaches the full subset. The table for size
    // three is read just as far, although its largest sum is 28.
    const std::vector<std::uint64_t> by_sum = counts_of(subsets_by_sum(scores, 40));
    const std::vector<std::uint64_t> by_sum_of_three = counts_of(subsets_of_size_by_sum(scores, 3));
    for (std::size_t sum = 0; sum <= 40; ++sum) {
        EXPECT_EQ(by_sum[sum], any_size[sum]) << sum;
        EXPECT_EQ(by_sum_of_three[sum], of_three[sum]) << sum;
    }
}

TEST(RankDistributions, TheCutIsTheLargestWhoseTwoTailsStayBelowAlpha)
{
    // U for 1 run against 39: every rank of the one run is equally likely,
    // P(U <= u) = (u + 1) / 40. Twice P(U <= 0) is 0.05 exactly: not below
    // 0.05, so no cut; at 0.0501 one; at 0.5, 2 (u + 1) / 40 < 0.5 up to u = 8.
    CountTable one_against_39 = arrangements_by_inversions({1, 39}, 19);
    // The cut works on tail counts, so the count at each u must first become the count of all
    // values up to u. The table stops at 19, the lower half of 0 to 39, because the distribution
    // is symmetric.
    accumulate(one_against_39);
    EXPECT_EQ(exact_cut(one_against_39, whole_number(40), decimal_fraction(0.05)).count, 0U);
    const OrderCut cut = exact_cut(one_against_39, whole_number(40), decimal_fraction(0.0501));
    // The cut counts the values of u in the tail, so u = 0 alone makes 1. Both tails then hold
    // 2/40, which leaves a confidence of 0.95.
    EXPECT_EQ(cut.count, 1U);
    EXPECT_DOUBLE_EQ(cut.confidence, 0.95);
    // Nine values, u = 0 to 8, give 18/40 = 0.45; a tenth would give 20/40, which equals 0.5 and
    // so is not below it.
    EXPECT_EQ(exact_cut(one_against_39, whole_number(40), decimal_fraction(0.5)).count, 9U);
}

// Figures with many ties (few distinct values), or few: the grids then hold
// long runs of equal values, where the counting is easiest to get wrong.
std::vector<double> random_logs(std::mt19937_64& random, std::size_t count, int distinct)
{
    // The logs are returned in ascending order, as the selection functions are given them. With 3
    // distinct values the figures can only be 1000, 1000.7 and 1001.4.
    std::vector<double> logs;
    for (std::size_t i = 0; i < count; ++i)
        logs.push_back(std::log(1000.0 + static_cast<double>(random() % static_cast<std::uint64_t>(distinct)) * 0.7));
    std::sort(logs.begin(), logs.end());
    return logs;
}

TEST(OrderStatistics, SelectionFindsTheVeryDoubleThatSortingEveryValuePutsThere)
{
    // The fixed seed repeats the same 300 trials in every run, so a trial number in a failure
    // message is enough to find the case again.
    std::mt19937_64 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const std::size_t m = 1 + random() % 30, n = 1 + random() % 30;
        const int distinct = trial % 3 == 0 ? 3 : trial % 3 == 1 ? 40 : 100000;
        const std::vector<double> firsts = random_logs(random, m, distinct), seconds = random_logs(random, n, distinct);
        // The expected values use the plain rounded b - a. The selection has to form its
        // differences the same way, as the bits are compared with no tolerance.
        std::vector<double> differences;
        for (double b : seconds)
            for (double a : firsts)
                differences.push_back(b - a);
        std::sort(differences.begin(), differences.end());
        // k counts from 1, and every rank is tried, including both ends and each place within a
        // run of ties.
        for (std::uint64_t k = 1; k <= differences.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(pairwise_difference_at(firsts, seconds, k)),
                      std::bit_cast<std::uint64_t>(differences[k - 1]))
                << m << " against " << n << ", k = " << k;

        std::vector<double> averages;
        // Starting j at i pairs each value with itself too and takes each pair once, giving n (n +
        // 1) / 2 averages: 465 for 30 values.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i; j < n; ++j)
                averages.push_back((seconds[i] + seconds[j]) / 2.0);
        std::sort(averages.begin(), averages.end());
        for (std::uint64_t k = 1; k <= averages.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(walsh_average_at(seconds, k)),
                      std::bit_cast<std::uint64_t>(averages[k - 1]))
                << n << " values, k = " << k;
    }
}

TEST(OrderStatistics, MedianOfOrderStatisticsTakesTheMiddleOneOrTwo)
{
    const std::vector<double> values = {1, 2, 4, 8};
    // Order statistics are numbered from 1, the vector from 0.
    const auto at = [&](std::uint64_t k) { return values[k - 1]; };
    // The count passed in, not the vector's size, decides the middle: 4 takes the 2nd and 3rd, (2
    // + 4) / 2 = 3, while 3 takes the 2nd alone.
    EXPECT_DOUBLE_EQ(median_of_order_statistics(4, at), 3.0);
    EXPECT_DOUBLE_EQ(median_of_order_statistics(3, at), 2.0);
    EXPECT_DOUBLE_EQ(median_of_order_statistics(1, at), 1.0);
}

} // namespace

} // namespace zorm
