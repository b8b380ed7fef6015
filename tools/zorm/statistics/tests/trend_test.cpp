// The trend test across the runs' order against values computed outside this
// code, once:
// - untied: R 4.2.2 (Debian's r-base-core 4.2.2.20221110-2),
//   cor.test(x, seq_along(x), method = "kendall", exact = TRUE)$p.value, and
//   beyond the exact counts cor.test(..., exact = FALSE, continuity = TRUE),
//   whose variance has the same tie correction (the run order has no ties);
//   S = sum over i < j of sign(x[j] - x[i]);
// - with ties, where R has no exact test: Python 3.11's standard library,
//   listing every distinct arrangement of the figures over the runs
//   (set(itertools.permutations(x))) and counting those whose |S| is at
//   least the observed one, as a fractions.Fraction.
#include "tools/zorm/statistics/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zorm {

namespace {

// 1000 + (37 i) %% 101 - i %/% 4 for i in 0:(count - 1) in R: a slow fall
// under noise, with ties.
std::vector<double> falling_slowly(int count)
{
    std::vector<double> figures;
    for (int i = 0; i < count; ++i)
        figures.push_back(1000 + (i * 37) % 101 - i / 4);
    return figures;
}

struct TrendCase {
    std::string name;
    std::vector<double> figures;
    double s;
    double p;
    bool exact;
};

TEST(TrendTest, MatchesReferenceValuesExactTiedAndApproximate)
{
    const std::vector<TrendCase> cases = {
        {"rising, 5 runs", {10, 11, 12, 13, 14}, 10, 1.0 / 60.0, true},
        {"falling, 8 runs", {20, 19, 21, 17, 16, 18, 14, 13}, -20, 0.014136904761904762, true},
        {"mixed, 12 runs", {3, 1, 4, 8, 5, 9, 2, 6, 12, 7, 10, 11}, 38, 0.008757732750788394, true},
        {"a step down, 20 runs",
         {169, 175, 171, 184, 178, 173, 180, 177, 176, 182, 131, 140, 125, 155, 138, 150, 129, 142, 147, 133},
         -78,
         0.011101359934968412,
         true},
        {"ties, 7 runs", {3, 1, 3, 2, 5, 5, 4}, 9, 8.0 / 35.0, true},
        {"ties, 8 runs", {2, 2, 3, 1, 4, 4, 4, 6}, 18, 1.0 / 42.0, true},
        {"all tied but the last", {1, 1, 1, 1, 2}, 4, 2.0 / 5.0, true},
        {"all tied", {7, 7, 7, 7}, 0, 1.0, true},
        {"200 runs, ties", falling_slowly(200), -4746, 5.2970444008899616e-07, false},
    };
    for (const TrendCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendTest test = trend_test(c.figures, 0.05);
        EXPECT_DOUBLE_EQ(test.s, c.s);
        EXPECT_NEAR(test.p, c.p, 1e-12 * c.p);
        EXPECT_EQ(test.exact, c.exact);
        EXPECT_EQ(test.trend, c.p < 0.05);
    }
}

TEST(TrendTest, TheChangeIsTheLastThirdsMedianOverTheFirstThirds)
{
    // 20 runs: thirds of 6. First 169 175 171 184 178 173, median 174; last
    // 138 150 129 142 147 133, median 140: 140 / 174 - 1.
    const TrendTest step = trend_test(
        {169, 175, 171, 184, 178, 173, 180, 177, 176, 182, 131, 140, 125, 155, 138, 150, 129, 142, 147, 133}, 0.05);
    ASSERT_TRUE(step.change_percent);
    EXPECT_DOUBLE_EQ(*step.change_percent, (140.0 / 174.0 - 1.0) * 100.0);
    EXPECT_TRUE(step.trend);
    // Below 6 runs a third is one run: the first against the last.
    EXPECT_NEAR(*trend_test({1000, 1100}, 0.05).change_percent, 10.0, 1e-12);
    EXPECT_NEAR(*trend_test({1000, 900, 1100, 950, 800}, 0.05).change_percent, -20.0, 1e-12);
    EXPECT_FALSE(trend_test({1000}, 0.05).change_percent);
    EXPECT_FALSE(trend_test({}, 0.05).change_percent);
}

TEST(TrendTest, FewRunsCannotShowATrendAndAlphaIsComparedExactly)
{
    // Four rising runs: p = 2 / 4! = 1/12, above 0.05.
    const TrendTest four = trend_test({10, 11, 12, 13}, 0.05);
    EXPECT_NEAR(four.p, 1.0 / 12.0, 1e-15);
    EXPECT_FALSE(four.trend);
    // p = 2/5 exactly: not below an alpha of 0.4, below the next larger.
    EXPECT_FALSE(trend_test({1, 1, 1, 1, 2}, 0.4).trend);
    EXPECT_TRUE(trend_test({1, 1, 1, 1, 2}, 0.4000000000000001).trend);
    EXPECT_FALSE(trend_test({1000, 1010, 990, 1005, NAN}, 0.05).trend);
}

} // namespace

} // namespace zorm
