// The paired comparison of interleaved blocks against values computed outside
// this code, once, by R 4.2.2 (Debian's r-base-core 4.2.2.20221110-2) with
// the log ratios d = log(b) - log(a):
// - p and V: exactRankTests::wilcox.exact(log(b), log(a), paired = TRUE,
//   exact = TRUE) (Debian's r-cran-exactranktests 0.8-35-1), which leaves
//   zero differences out and gives tied ones their mid-rank, as zorm does;
//   beyond the exact counts wilcox.test(log(b), log(a), paired = TRUE,
//   exact = FALSE, correct = TRUE);
// - the estimate and interval of untied samples: wilcox.test(log(b), log(a),
//   paired = TRUE, exact = TRUE, conf.int = TRUE), exponentiated, the
//   confidence reached 1 - 2 * psignrank(qsignrank(0.025, n) - 1, n);
// - with ties or zeros (where wilcox.test gives up exactness), the interval
//   by its definition over all n blocks: w <- outer(d, d, "+") / 2;
//   w <- sort(w[!lower.tri(w)]); qu <- qsignrank(0.025, n);
//   exp(c(median(w), w[qu], w[length(w) + 1 - qu])).
#include "tools/zorm/statistics/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zorm {

namespace {

std::vector<double> times(const std::vector<double>& figures, const std::vector<double>& factors)
{
    std::vector<double> products;
    for (std::size_t i = 0; i < figures.size(); ++i)
        products.push_back(figures[i] * factors[i]);
    return products;
}

// a = 1000 + 3 i, b = 1000 + (7 i %% 61) 3 + 1 + 2 (i %% 2) for i in 0:59 in R.
std::vector<double> sixty_untied(bool second)
{
    std::vector<double> figures;
    for (int i = 0; i < 60; ++i)
        figures.push_back(second ? 1000 + (i * 7) % 61 * 3 + 1 + 2 * (i % 2) : 1000 + 3 * i);
    return figures;
}

// a = 1000 + (37 i) %% 101, b = 1002 + (53 i) %% 103 for i in 0:299 in R.
std::vector<double> three_hundred(bool second)
{
    std::vector<double> figures;
    for (int i = 0; i < 300; ++i)
        figures.push_back(second ? 1002 + (i * 53) % 103 : 1000 + (i * 37) % 101);
    return figures;
}

const std::vector<double> eight_a = {1000, 1010, 990, 1005, 995, 1020, 1001, 999};
const std::vector<double> eight_b = {1012, 1003, 1001, 1019, 990, 1031, 1014, 1004};
const std::vector<double> six_a = {100, 102, 98, 101, 99, 103};

struct PairedCase {
    std::string name;
    std::vector<double> first;
    std::vector<double> second;
    int ranked;
    double v;
    double p;
    bool exact;
    double ratio;
    std::optional<ConfidenceInterval> interval;
};

TEST(PairedComparison, MatchesReferenceValuesSmallExactTiedZeroAndApproximate)
{
    const std::vector<PairedCase> cases = {
        {"6 blocks, all faster", six_a, times(six_a, {1.05, 1.03, 1.07, 1.04, 1.06, 1.02}), 6, 21, 0.03125, true,
         1.0448923389517222, ConfidenceInterval{1.02, 1.0699999999999992, 0.96875}},
        {"8 blocks, mixed", eight_a, eight_b, 8, 31, 0.078125, true, 1.0082749119402366,
         ConfidenceInterval{0.99901933103528995, 1.01296471431033153, 0.9609375}},
        {"10 blocks, mixed",
         {1000, 1010, 990, 1005, 995, 1020, 1001, 999, 1003, 1008},
         {1012, 1003, 1001, 1019, 990, 1031, 1014, 1004, 996, 1020},
         10,
         46,
         0.064453125,
         true,
         1.0050050050050043,
         ConfidenceInterval{0.99997736404277882, 1.01235610890146965, 0.951171875}},
        // Blocks 1 and 3 are the same pair, block 4 the same pair reversed.
        {"7 blocks, tied ratios",
         {100, 200, 100, 105, 300, 110, 120},
         {105, 210, 105, 100, 291, 121, 126},
         7,
         24,
         0.125,
         true,
         1.0499999999999992,
         ConfidenceInterval{0.97000000000000042, 1.07470926301023395, 0.953125}},
        // Blocks 1 and 3 have the same figure on both sides: left out of the
        // test, kept in the estimate.
        {"8 blocks, two zero",
         {100, 100, 200, 105, 300, 110, 120, 130},
         {100, 105, 200, 100, 291, 121, 126, 131},
         6,
         15.5,
         0.34375,
         true,
         1.0092076099594176,
         ConfidenceInterval{0.97590007294853354, 1.05283500058724222, 0.9609375}},
        {"60 blocks, still exact", sixty_untied(false), sixty_untied(true), 60, 948, 0.81226934726043487, true,
         1.0021208563787276, ConfidenceInterval{0.98477813393705138, 1.01981709374260232, 0.95071849401563868}},
    };
    for (const PairedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SignedRankTest test = signed_rank_test(c.first, c.second);
        EXPECT_EQ(test.ranked, c.ranked);
        EXPECT_DOUBLE_EQ(test.v, c.v);
        EXPECT_NEAR(test.p, c.p, 1e-12);
        EXPECT_EQ(test.exact, c.exact);
        const RatioEstimate estimate = paired_hodges_lehmann_ratio(c.first, c.second, 0.95);
        EXPECT_NEAR(estimate.ratio, c.ratio, 1e-12);
        EXPECT_TRUE(estimate.exact);
        ASSERT_TRUE(estimate.interval);
        EXPECT_NEAR(estimate.interval->low, c.interval->low, 1e-12);
        EXPECT_NEAR(estimate.interval->high, c.interval->high, 1e-12);
        EXPECT_NEAR(estimate.interval->confidence, c.interval->confidence, 1e-12);
    }
}

TEST(PairedComparison, BeyondTheExactCountsTheNormalApproximation)
{
    // R: 300 ranked, V = 24050, p = 0.32681510395123875 (with tie correction).
    const SignedRankTest test = signed_rank_test(three_hundred(false), three_hundred(true));
    EXPECT_EQ(test.ranked, 300);
    EXPECT_DOUBLE_EQ(test.v, 24050);
    EXPECT_NEAR(test.p, 0.32681510395123875, 1e-12);
    EXPECT_FALSE(test.exact);
    const RatioEstimate estimate = paired_hodges_lehmann_ratio(three_hundred(false), three_hundred(true), 0.95);
    EXPECT_FALSE(estimate.exact);
    ASSERT_TRUE(estimate.interval);
    EXPECT_LT(estimate.interval->low, estimate.ratio);
    EXPECT_GT(estimate.interval->high, estimate.ratio);
    EXPECT_GE(estimate.interval->confidence, 0.95);
}

TEST(PairedComparison, FiveBlocksAreTooFewForAnyIntervalAndBlocksToReachAlphaSaySo)
{
    // 2 / 2^5 = 0.0625: even five blocks all one way round are not below 0.05.
    const std::vector<double> first = {1000, 1010, 990, 1005, 995};
    const std::vector<double> second = times(first, {1.1, 1.11, 1.09, 1.1, 1.12});
    EXPECT_DOUBLE_EQ(signed_rank_test(first, second).p, 0.0625);
    EXPECT_FALSE(paired_hodges_lehmann_ratio(first, second, 0.95).interval);
    const PairedComparison comparison = compare_paired(first, second, {});
    EXPECT_EQ(comparison.verdict, Verdict::inconclusive);
    EXPECT_EQ(comparison.blocks_to_reach_alpha, 6);

    // The least N with 2 / 2^N below alpha; 0.0625 itself is not below 0.0625.
    const std::vector<std::pair<double, int>> cases = {{0.05, 6},   {0.1, 5},  {0.0625, 6},
                                                       {0.0626, 5}, {0.01, 8}, {0.5, 3}};
    for (const auto& [alpha, blocks] : cases)
        EXPECT_EQ(blocks_to_reach_alpha(alpha), blocks) << alpha;
}

struct PairedVerdictCase {
    std::string name;
    std::vector<double> first;
    std::vector<double> second;
    Verdict verdict;
};

TEST(PairedComparison, VerdictTable)
{
    const std::vector<double> noise = {1.002, 0.999, 1.001, 0.998, 1.0015, 0.9985, 1.0005, 0.9995};
    const std::vector<PairedVerdictCase> cases = {
        {"8 blocks, 10 % slower", eight_a, times(eight_a, times(noise, std::vector<double>(8, 0.9))), Verdict::slower},
        {"8 blocks, 10 % faster", eight_a, times(eight_a, times(noise, std::vector<double>(8, 1.1))), Verdict::faster},
        {"8 blocks within 0.2 %", eight_a, times(eight_a, noise), Verdict::no_difference},
        {"8 blocks, mixed about 0.8 %", eight_a, eight_b, Verdict::inconclusive},
        {"the same figures", eight_a, eight_a, Verdict::no_difference},
        {"a block missing on one side", eight_a, {1000, 1010, 990}, Verdict::not_comparable},
        {"no blocks", {}, {}, Verdict::not_comparable},
        {"a figure that is not positive", {0, 1000}, {1000, 1000}, Verdict::not_comparable},
    };
    for (const PairedVerdictCase& c : cases)
        EXPECT_EQ(compare_paired(c.first, c.second, {}).verdict, c.verdict) << c.name;
}

TEST(PairedComparison, SaysBlockByBlockRatiosAndTheBlocksThatWouldResolveIt)
{
    const PairedComparison comparison = compare_paired(eight_a, eight_b, {});
    ASSERT_EQ(comparison.block_ratios.size(), 8U);
    EXPECT_DOUBLE_EQ(comparison.block_ratios[0], 1.012);
    EXPECT_DOUBLE_EQ(comparison.block_ratios[4], 990.0 / 995.0);
    // By hand: the ratios' median is that of 1.012, 0.99307, 1.01111, 1.01393,
    // 0.99497, 1.01078, 1.01299, 1.00501: (1.01078 + 1.01111) / 2.
    EXPECT_DOUBLE_EQ(comparison.median_block_ratio, (1031.0 / 1020.0 + 1001.0 / 990.0) / 2.0);
    // By hand: the log ratios' standard deviation is 0.0082721, the estimate
    // log(1.0082749) = 0.0082409 lies 0.0017095 short of log(1.01); with
    // z = 1.959964 + 0.841621, pi / 3 (z 0.0082721 / 0.0017095)^2 = 192.46.
    ASSERT_TRUE(comparison.blocks_to_resolve);
    EXPECT_EQ(*comparison.blocks_to_resolve, 193);
    // But its interval, 0.999 to 1.013, holds 1 within three thresholds: no
    // difference larger than 1 % is in sight, whatever 193 blocks would say.
    EXPECT_FALSE(comparison.difference_in_sight);
}

TEST(PairedComparison, InterleavingCancelsADriftThatSeparateResultsMistakeForADifference)
{
    // One build against itself on a machine whose speed steps down by 15 %
    // half way through, each block's two runs back to back.
    std::vector<double> a, b;
    const std::vector<double> noise = {1.003, 0.998, 1.001, 0.997, 1.002, 0.999};
    for (int block = 0; block < 12; ++block) {
        const double speed = block < 6 ? 1000.0 : 850.0;
        a.push_back(speed * noise[static_cast<std::size_t>(block) % 6]);
        b.push_back(speed * noise[static_cast<std::size_t>(block + 3) % 6]);
    }
    // Two separate results, one before the step and one after it: "slower".
    const std::vector<double> before(a.begin(), a.begin() + 6), after(a.begin() + 6, a.end());
    EXPECT_EQ(compare_samples(before, after, {}).verdict, Verdict::slower);
    // Paired by block, the step falls out.
    const PairedComparison paired = compare_paired(a, b, {});
    EXPECT_EQ(paired.verdict, Verdict::no_difference);
    ASSERT_TRUE(paired.ratio.interval);
    EXPECT_LE(paired.ratio.interval->low, 1.0);
    EXPECT_GE(paired.ratio.interval->high, 1.0);
}

} // namespace

} // namespace zorm
