// The statistics against values computed outside this code. Unless a case
// says otherwise, the reference figures come from one run of R 4.2.2
// (Debian's r-base-core): wilcox.test(log(b), log(a), exact = TRUE,
// conf.int = TRUE) for the exact p-values and Hodges-Lehmann intervals of
// untied samples, with the confidence reached as 1 - 2 * pwilcox(qu - 1, m, n),
// qu = qwilcox(0.025, m, n); exactRankTests::wilcox.exact(b, a) (Debian's
// r-cran-exactranktests) for exact p-values with ties; wilcox.test(b, a,
// exact = FALSE, correct = TRUE) for the normal approximation; pbinom for the
// coverage of the median's order statistics.
#include "tests/support/emulation.h"
#include "tools/zorm/statistics/statistics.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <new>
#include <string>

namespace zorm {

namespace {

struct RankCase {
    std::string name;
    std::vector<double> first;
    std::vector<double> second;
    double u; // R's W of wilcox.test(second, first)
    double p;
    bool exact;
};

std::vector<double> cycle(double base, int count, int step, int modulus)
{
    std::vector<double> figures;
    for (int i = 0; i < count; ++i)
        figures.push_back(base + (i * step) % modulus);
    return figures;
}

TEST(MannWhitney, MatchesReferenceValuesExactWithTiesAndApproximate)
{
    const std::vector<RankCase> cases = {
        {"separated 3 vs 3", {100, 101, 102}, {110, 111, 112}, 9, 0.1, true},
        {"separated 4 vs 4", {100, 101, 102, 103}, {110, 111, 112, 113}, 16, 0.0285714285714286, true},
        {"separated 5 vs 5", {100, 101, 102, 103, 104}, {110, 111, 112, 113, 114}, 25, 0.00793650793650794, true},
        {"interleaved 5 vs 5", {10, 12, 14, 16, 18}, {11, 13, 15, 17, 19}, 15, 0.69047619047619, true},
        {"overlapping 6 vs 6",
         {96, 99, 100, 101, 103, 104},
         {98, 102, 105, 106, 107, 109},
         29,
         0.0930735930735931,
         true},
        {"4 vs 7", {50, 52, 57, 61}, {55, 58, 60, 63, 64, 66, 70}, 24, 0.0727272727272727, true},
        {"2 vs 3", {5, 7}, {6, 8, 9}, 5, 0.4, true},
        {"separated 8 vs 8",
         {1000, 1004, 1008, 1012, 1016, 1020, 1024, 1028},
         {1100, 1104, 1108, 1112, 1116, 1120, 1124, 1128},
         64,
         0.000155400155400155,
         true},
        {"ties 3 vs 3", {1, 2, 2}, {2, 3, 3}, 8, 0.3, true},
        {"ties 4 vs 5", {10, 10, 11, 12}, {11, 12, 12, 13, 14}, 17.5, 0.0793650793650794, true},
        {"ties 5 vs 5", {3, 3, 4, 5, 5}, {4, 5, 5, 6, 6}, 20.5, 0.142857142857143, true},
        {"ties 3 vs 6", {1, 1, 2}, {1, 2, 2, 3, 3, 3}, 15, 0.238095238095238, true},
        {"all tied", {7, 7, 7}, {7, 7}, 3, 1.0, true},
        // a = 100 + (0:54 * 37) %% 53, b = 103 + (0:59 * 41) %% 61 in R
        {"55 vs 60", cycle(100, 55, 37, 53), cycle(103, 60, 41, 61), 2046, 0.0267870898379607, false},
        {"60 vs 65 with ties", cycle(100, 60, 7, 20), cycle(101, 65, 11, 23), 2413.5, 0.0220103433266926, false},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RankTest test = mann_whitney(c.first, c.second);
        EXPECT_DOUBLE_EQ(test.u, c.u);
        EXPECT_NEAR(test.p, c.p, 1e-12);
        EXPECT_EQ(test.exact, c.exact);
    }
}

TEST(MannWhitney, IsTheSameWhicheverSideIsCountedAndSymmetric)
{
    const std::vector<double> small = {10, 10, 11, 12}, large = {11, 12, 12, 13, 14};
    EXPECT_DOUBLE_EQ(mann_whitney(small, large).p, mann_whitney(large, small).p);
    EXPECT_DOUBLE_EQ(mann_whitney(small, large).u + mann_whitney(large, small).u, 20.0);
}

struct ShiftCase {
    std::string name;
    std::vector<double> first;
    std::vector<double> second;
    double ratio;
    std::optional<ConfidenceInterval> interval;
};

TEST(HodgesLehmannRatio, MatchesReferenceValues)
{
    const std::vector<ShiftCase> cases = {
        // Neither reaches 95 %: even the extremes hold only 90 % and 80 %.
        {"separated 3 vs 3", {100, 101, 102}, {110, 111, 112}, 1.0990099009901, std::nullopt},
        {"2 vs 3", {5, 7}, {6, 8, 9}, 1.24211800681624, std::nullopt},
        {"separated 4 vs 4",
         {100, 101, 102, 103},
         {110, 111, 112, 113},
         1.09852445112279,
         ConfidenceInterval{1.06796116504854, 1.13, 0.971428571428571}},
        {"separated 5 vs 5",
         {100, 101, 102, 103, 104},
         {110, 111, 112, 113, 114},
         1.09803921568627,
         ConfidenceInterval{1.06796116504854, 1.12871287128713, 0.968253968253968}},
        {"interleaved 5 vs 5",
         {10, 12, 14, 16, 18},
         {11, 13, 15, 17, 19},
         1.07142857142857,
         ConfidenceInterval{0.722222222222222, 1.583333333333333, 0.968253968253968}},
        {"overlapping 6 vs 6",
         {96, 99, 100, 101, 103, 104},
         {98, 102, 105, 106, 107, 109},
         1.0438318447099,
         ConfidenceInterval{0.98989898989899, 1.09, 0.958874458874459}},
        {"4 vs 7",
         {50, 52, 57, 61},
         {55, 58, 60, 63, 64, 66, 70},
         1.1351066334546,
         ConfidenceInterval{0.983606557377049, 1.28, 0.957575757575758}},
        {"separated 8 vs 8",
         {1000, 1004, 1008, 1012, 1016, 1020, 1024, 1028},
         {1100, 1104, 1108, 1112, 1116, 1120, 1124, 1128},
         1.09861969582966,
         ConfidenceInterval{1.08661417322835, 1.11067193675889, 0.95011655011655}},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RatioEstimate estimate = hodges_lehmann_ratio(c.first, c.second, 0.95);
        EXPECT_NEAR(estimate.ratio, c.ratio, 1e-12);
        ASSERT_EQ(estimate.interval.has_value(), c.interval.has_value());
        if (c.interval) {
            EXPECT_NEAR(estimate.interval->low, c.interval->low, 1e-12);
            EXPECT_NEAR(estimate.interval->high, c.interval->high, 1e-12);
            EXPECT_NEAR(estimate.interval->confidence, c.interval->confidence, 1e-12);
        }
    }
}

// base, base + step, base + 2 step, ...: untied figures.
std::vector<double> evenly_spaced(double base, int count, double step = 3)
{
    std::vector<double> figures;
    for (int i = 0; i < count; ++i)
        figures.push_back(base + step * i);
    return figures;
}

TEST(HodgesLehmannRatio, IsExactFarBeyondFiftyRunsASide)
{
    // R 4.2.2: wilcox.test(log(b), log(a), exact = TRUE, conf.int = TRUE)
    // with a the first sample, b the second; the confidence reached
    // 1 - 2 * pwilcox(qu - 1, n, m), qu = qwilcox(0.025, n, m); in R
    // a = 1000 + 0:49, b = 2000; a = 1000 + 3 * (0:54), b = 1011 + 3 * (0:59);
    // a = 1000 + 21 * (0:9), b = 1001 + 3 * (0:119); a = 1000 + 3 * (0:69),
    // b = 1041 + 3 * (0:69).
    struct Case {
        std::string name;
        std::vector<double> first;
        std::vector<double> second;
        double ratio;
        ConfidenceInterval interval;
        double p;
    };
    const std::vector<Case> cases = {
        {"1 against 50",
         evenly_spaced(1000, 50, 1),
         {2000},
         1.9521720236075752,
         {1.9065776930409912, 2.0, 0.96078431372549022},
         0.039215686274509803},
        {"55 against 60",
         evenly_spaced(1000, 55),
         evenly_spaced(1011, 60),
         1.0171058464712464,
         {0.99907749077490737, 1.03544776119402981, 0.95054603190283249},
         0.06999717295609803},
        {"10 against 120",
         evenly_spaced(1000, 10, 21),
         evenly_spaced(1001, 120),
         1.0776430073623018,
         {1.0162671232876712, 1.1392285983066790, 0.95015613362197282},
         0.01137351823913926},
        {"70 against 70",
         evenly_spaced(1000, 70),
         evenly_spaced(1041, 70),
         1.0371514744730832,
         {1.017714791851196, 1.057037718491260, 0.95031312949008862},
         0.00032323872749641125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RatioEstimate estimate = hodges_lehmann_ratio(c.first, c.second, 0.95);
        EXPECT_TRUE(estimate.exact);
        EXPECT_NEAR(estimate.ratio, c.ratio, 1e-12);
        ASSERT_TRUE(estimate.interval);
        EXPECT_NEAR(estimate.interval->low, c.interval.low, 1e-12);
        EXPECT_NEAR(estimate.interval->high, c.interval.high, 1e-12);
        EXPECT_NEAR(estimate.interval->confidence, c.interval.confidence, 1e-12);
        // The rank test beside it is exact as far for untied figures.
        const RankTest test = mann_whitney(c.first, c.second);
        EXPECT_TRUE(test.exact);
        EXPECT_NEAR(test.p, c.p, 1e-12);
    }
}

TEST(HodgesLehmannRatio, OneAgainstThirtyNineHasNoIntervalAtExactlyTheLevel)
{
    // P(U <= 0) = 1/40, so the extremes cover with exactly 1 - 2/40 = 0.95,
    // not more than 1 - alpha. (R's wilcox.test raises qwilcox(0.025, 1, 39)
    // = 0 to 1 and gives that interval at 0.95.) The figures lie within
    // 0.4 % of each other: with an interval, "no difference".
    const std::vector<double> first = evenly_spaced(1000, 39, 0.1), second = {1004};
    EXPECT_FALSE(hodges_lehmann_ratio(first, second, 0.95).interval);
    const SampleComparison comparison = compare_samples(first, second, {});
    EXPECT_DOUBLE_EQ(comparison.test.p, 0.05);
    EXPECT_EQ(comparison.verdict, Verdict::inconclusive);
    // A hair more alpha, and the interval is there at 95 %.
    const SampleComparison wider = compare_samples(first, second, {0.0501, 0.01});
    ASSERT_TRUE(wider.ratio.interval);
    EXPECT_DOUBLE_EQ(wider.ratio.interval->confidence, 0.95);
    EXPECT_EQ(wider.verdict, Verdict::no_difference);
}

TEST(HodgesLehmannRatio, LargeCountsTakeTheNormalCutAndReachTheLevel)
{
    // Beyond exact counting: 200 against 210 (docs/statistics.md).
    const std::vector<double> first = cycle(100, 200, 37, 53), second = cycle(103, 210, 41, 61);
    const RatioEstimate estimate = hodges_lehmann_ratio(first, second, 0.95);
    EXPECT_FALSE(estimate.exact);
    ASSERT_TRUE(estimate.interval);
    EXPECT_LT(estimate.interval->low, estimate.ratio);
    EXPECT_GT(estimate.interval->high, estimate.ratio);
    EXPECT_GE(estimate.interval->confidence, 0.95);
    EXPECT_LT(estimate.interval->confidence, 0.96);
}

// The address space this process has mapped now.
[[maybe_unused]] rlim_t mapped_bytes()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(CompareSamples, LargeSamplesStayWithinFlatMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be had under an address-space cap";
#else
    if (under_emulation)
        GTEST_SKIP() << emulation_ignores_memory_caps;
    // 20,000 runs a side have 4·10^8 pairwise differences, 3.2 GB as doubles;
    // the child may map 256 MiB more than it has and must still compare.
    std::vector<double> first, second;
    for (int i = 0; i < 20000; ++i) {
        first.push_back(1000.0 + (i * 7919) % 20011 * 0.01);
        second.push_back(1002.0 + (i * 104729) % 19997 * 0.01);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{mapped_bytes() + (rlim_t{256} << 20), mapped_bytes() + (rlim_t{256} << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        try {
            const SampleComparison comparison = compare_samples(first, second, {});
            if (!comparison.ratio.interval || comparison.ratio.ratio <= 1.0)
                _exit(3);
        } catch (const std::bad_alloc&) {
            _exit(4);
        }
        // The cap does bite: the differences themselves would not fit.
        try {
            std::vector<double> differences(first.size() * second.size());
            _exit(differences.empty() ? 0 : 5);
        } catch (const std::bad_alloc&) {
            _exit(0);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no cap, 3: no interval, 4: out of memory, 5: the cap does not bite";
#endif
}

TEST(MedianInterval, TakesTheOrderStatisticsTheBinomialAllows)
{
    struct Case {
        int count;
        int k; // the interval is the k-th smallest to the k-th largest
        double coverage;
    };
    const std::vector<Case> cases = {
        {6, 1, 0.96875},   {7, 1, 0.984375},     {8, 1, 0.9921875},
        {9, 2, 0.9609375}, {10, 2, 0.978515625}, {20, 6, 0.958610534667969},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<double> figures;
        for (int i = c.count; i >= 1; --i) // unsorted on purpose
            figures.push_back(10.0 * i);
        const std::optional<ConfidenceInterval> interval = median_confidence_interval(figures, 0.95);
        ASSERT_TRUE(interval);
        EXPECT_DOUBLE_EQ(interval->low, 10.0 * c.k);
        EXPECT_DOUBLE_EQ(interval->high, 10.0 * (c.count + 1 - c.k));
        EXPECT_NEAR(interval->confidence, c.coverage, 1e-12);
    }
}

TEST(MedianInterval, NoneBelowTheCountThatReachesTheLevel)
{
    // Five figures: even the extremes cover the median only with 1 - 2/32 = 93.75 %.
    EXPECT_EQ(count_for_median_interval(0.95), 6);
    EXPECT_EQ(count_for_median_interval(0.99), 8);
    EXPECT_FALSE(median_confidence_interval({1, 2, 3, 4, 5}, 0.95));
    EXPECT_FALSE(median_confidence_interval({}, 0.95));
}

TEST(SummarizeSample, CountsCentreSpreadAndExtremes)
{
    // By hand: mean 40 / 8 = 5, squares 32, standard deviation sqrt(32 / 7).
    const SampleSummary summary = summarize_sample({9, 4, 2, 4, 5, 4, 7, 5});
    EXPECT_EQ(summary.count, 8);
    ASSERT_TRUE(summary.median && summary.mean && summary.min && summary.max);
    EXPECT_DOUBLE_EQ(*summary.median, 4.5);
    EXPECT_DOUBLE_EQ(*summary.mean, 5.0);
    EXPECT_DOUBLE_EQ(*summary.min, 2.0);
    EXPECT_DOUBLE_EQ(*summary.max, 9.0);
    ASSERT_TRUE(summary.standard_deviation);
    EXPECT_DOUBLE_EQ(*summary.standard_deviation, std::sqrt(32.0 / 7.0));
    EXPECT_DOUBLE_EQ(*summary.coefficient_of_variation, std::sqrt(32.0 / 7.0) / 5.0);
    ASSERT_TRUE(summary.median_interval);
    EXPECT_DOUBLE_EQ(summary.median_interval->low, 2.0);
    EXPECT_DOUBLE_EQ(summary.median_interval->high, 9.0);
    EXPECT_EQ(summary.median_interval_count, 6);
}

TEST(SummarizeSample, OneFigureHasNoSpreadAndNoneHasNothing)
{
    const SampleSummary one = summarize_sample({3.5});
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.median, 3.5);
    EXPECT_EQ(one.mean, 3.5);
    EXPECT_EQ(one.min, 3.5);
    EXPECT_EQ(one.max, 3.5);
    EXPECT_FALSE(one.standard_deviation);
    EXPECT_FALSE(one.coefficient_of_variation);
    EXPECT_FALSE(one.median_interval);
    const SampleSummary none = summarize_sample({});
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.median || none.mean || none.min || none.max || none.standard_deviation);
    EXPECT_EQ(none.median_interval_count, 6);
}

TEST(RunsToReachAlpha, IsTheFirstCountWhoseMostExtremeArrangementIsBelowAlpha)
{
    // 2 / C(2n, n): n = 3 gives 2/20 = 0.1, 4 gives 2/70, 5 gives 2/252,
    // 6 gives 2/924, 7 gives 2/3432.
    const std::vector<std::pair<double, int>> cases = {{0.2, 3},   {0.1, 4},   {0.05, 4}, {0.01, 5},
                                                       {0.005, 6}, {0.001, 7}, {0.5, 2}};
    for (const auto& [alpha, runs] : cases)
        EXPECT_EQ(runs_to_reach_alpha(alpha), runs) << alpha;
}

struct VerdictCase {
    std::string name;
    std::vector<double> first;
    std::vector<double> second;
    Verdict verdict;
};

TEST(CompareSamples, VerdictTable)
{
    const std::vector<double> base = {1000, 1002, 1004, 1006, 1008};
    const std::vector<VerdictCase> cases = {
        {"separated 3 vs 3, 10 % apart", {1000, 1001, 1002}, {1100, 1101, 1102}, Verdict::inconclusive},
        {"separated 5 vs 5, 10 % faster", base, {1100, 1102, 1104, 1106, 1108}, Verdict::faster},
        {"separated 5 vs 5, 10 % slower", base, {900, 902, 904, 906, 908}, Verdict::slower},
        {"overlapping within 1 %", base, {1001, 1003, 1005, 1007, 1009}, Verdict::no_difference},
        // Significant, but the interval reaches into the noise band.
        {"separated 5 vs 5, about 1 % apart", base, {1009, 1011, 1013, 1015, 1017}, Verdict::inconclusive},
        // Significant and clear of the noise band, but smaller than it: no difference that matters.
        {"separated 8 vs 8, 0.3 % apart",
         {1000, 1000.1, 1000.2, 1000.3, 1000.4, 1000.5, 1000.6, 1000.7},
         {1003, 1003.1, 1003.2, 1003.3, 1003.4, 1003.5, 1003.6, 1003.7},
         Verdict::no_difference},
        {"the same single run", {1000}, {1000}, Verdict::no_difference},
        {"1 against 39 within the threshold", evenly_spaced(1000, 39, 0.1), {1004}, Verdict::inconclusive},
        {"the same runs", base, base, Verdict::no_difference},
        {"no runs on one side", base, {}, Verdict::not_comparable},
        {"a figure that is not positive", {0, 1000}, base, Verdict::not_comparable},
        {"a figure that is not a number", base, {NAN, 1000}, Verdict::not_comparable},
    };
    for (const VerdictCase& c : cases)
        EXPECT_EQ(compare_samples(c.first, c.second, {}).verdict, c.verdict) << c.name;
}

TEST(CompareSamples, SeparatedThreeAgainstThreeSaysWhatItWouldNeed)
{
    const SampleComparison comparison = compare_samples({1000, 1010, 1020}, {1100, 1111, 1122}, {});
    EXPECT_EQ(comparison.verdict, Verdict::inconclusive);
    EXPECT_DOUBLE_EQ(comparison.test.p, 0.1);
    EXPECT_FALSE(comparison.ratio.interval);
    EXPECT_DOUBLE_EQ(comparison.ratio_of_medians, 1.1);
    EXPECT_EQ(comparison.runs_to_reach_alpha, 4);
    // By hand: the pooled standard deviation of the log figures is 0.0099014,
    // the observed shift log(1.1) = 0.0953102, its margin beyond the threshold
    // 0.0953102 - log(1.01) = 0.0853598; with z = 1.959964 + 0.841621,
    // 2 pi / 3 (z 0.0099014 / 0.0853598)^2 = 0.2212: the least count, 4.
    EXPECT_EQ(comparison.runs_to_resolve, 4);
}

TEST(CompareSamples, RunsToResolveGrowWithTheSpread)
{
    // By hand: observed shift log(1.03), margin log(1.03) - log(1.01) =
    // 0.0196085; standard deviation of the logs 0.0400240 on both sides
    // (figures 0.96, 1 and 1.04 times the centre);
    // 2 pi / 3 (2.801585 0.0400240 / 0.0196085)^2 = 68.49, so 69 per side.
    const std::vector<double> first = {960, 1000, 1040}, second = {988.8, 1030, 1071.2};
    const SampleComparison comparison = compare_samples(first, second, {});
    EXPECT_EQ(comparison.verdict, Verdict::inconclusive);
    EXPECT_EQ(comparison.runs_to_resolve, 69);
}

TEST(CompareSamples, RunsToResolveNeedSomeSpreadToEstimateFrom)
{
    EXPECT_FALSE(compare_samples({1000}, {1100}, {}).runs_to_resolve);
    // No spread at all: the exact test's least count is enough.
    EXPECT_EQ(compare_samples({1000, 1000}, {1100, 1100}, {}).runs_to_resolve, 4);
    // Right on the threshold nothing resolves it: the estimate is capped.
    EXPECT_EQ(compare_samples({1000, 990, 1010}, {1010, 999.9, 1020.1}, {}).runs_to_resolve, most_runs_estimated);
}

TEST(CompareSamples, AlphaAndThresholdMoveTheVerdict)
{
    const std::vector<double> first = {1000, 1002, 1004, 1006}, second = {1100, 1102, 1104, 1106};
    EXPECT_EQ(compare_samples(first, second, {0.05, 0.01}).verdict, Verdict::faster);
    // At alpha 0.01 four runs per side are too few: 2/70 is not below it.
    EXPECT_EQ(compare_samples(first, second, {0.01, 0.01}).verdict, Verdict::inconclusive);
    EXPECT_EQ(compare_samples(first, second, {0.01, 0.01}).runs_to_reach_alpha, 5);
    // A threshold of 20 %: the 10 % difference is noise.
    EXPECT_EQ(compare_samples(first, second, {0.05, 0.2}).verdict, Verdict::no_difference);
}

TEST(CompareSamples, AnIntervalAroundOneWithinAFewThresholdsShowsNoDifferenceInSight)
{
    struct Case {
        std::string name;
        std::vector<double> first;
        std::vector<double> second;
        bool in_sight;
    };
    const std::vector<Case> cases = {
        // A build against itself: the interval holds 1 and lies within ±3 %.
        {"noise of a build against itself",
         {1000, 1012, 995, 1020, 1003, 990},
         {1008, 997, 1015, 992, 1010, 1001},
         false},
        // Clear of 1, though not of the noise band: a real difference of about 1 %.
        {"about 1 % apart", {1000, 1002, 1004, 1006, 1008}, {1009, 1011, 1013, 1015, 1017}, true},
        // Holding 1 but reaching far beyond the band: anything may be there.
        {"a wide spread", {900, 1000, 1100, 950, 1060}, {920, 1080, 1010, 990, 1150}, true},
        // No interval at all.
        {"3 against 3", {1000, 1001, 1002}, {1000.5, 1001.5, 1002.5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleComparison comparison = compare_samples(c.first, c.second, {});
        EXPECT_EQ(comparison.verdict, Verdict::inconclusive);
        EXPECT_EQ(comparison.difference_in_sight, c.in_sight);
        EXPECT_TRUE(comparison.runs_to_resolve);
    }
}

TEST(CompareSamples, ItselfIsNoDifferenceWithPOne)
{
    const std::vector<double> figures = {1000, 1003, 998, 1010};
    const SampleComparison comparison = compare_samples(figures, figures, {});
    EXPECT_EQ(comparison.verdict, Verdict::no_difference);
    EXPECT_TRUE(comparison.same_figures);
    EXPECT_DOUBLE_EQ(comparison.test.p, 1.0);
    EXPECT_DOUBLE_EQ(comparison.ratio_of_medians, 1.0);
    EXPECT_DOUBLE_EQ(comparison.ratio.ratio, 1.0);
}

TEST(VerdictName, NamesEveryVerdict)
{
    EXPECT_EQ(verdict_name(Verdict::faster), "faster");
    EXPECT_EQ(verdict_name(Verdict::slower), "slower");
    EXPECT_EQ(verdict_name(Verdict::no_difference), "no difference");
    EXPECT_EQ(verdict_name(Verdict::inconclusive), "inconclusive");
    EXPECT_EQ(verdict_name(Verdict::not_comparable), "not comparable");
}

} // namespace

} // namespace zorm
