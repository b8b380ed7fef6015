// The measurement sweep and its repetition rule, driven by scripted timings.
#include "driver/sweep.h"

#include "tests/scripted_timing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorm {

namespace {

// The sizes from 2 by the factor 1.2589, each truncated, up by one where the
// product does not grow.
const std::vector<Index> size_sequence = {
    2,   3,   4,   5,   6,   7,   8,   10,  12,  15,   18,   22,   27,   33,   41,   51,   64,   80,   100,  125,
    157, 197, 248, 312, 392, 493, 620, 780, 981, 1234, 1553, 1955, 2461, 3098, 3900, 4909, 6179, 7778, 9791, 12325};

constexpr ScriptedOutcome steady = seconds(0.001);
// By the repetition rule tested below this gives 8192 / size calls, at least one: 4096 calls at
// size 2, one at 9791.
const Calibration calibration{4096, 0.25};
constexpr double timer_resolution = 0.001;

// The last size is included. A value that is not in the sequence would return the whole sequence.
std::vector<Index> sizes_up_to(Index last)
{
    std::vector<Index> sizes;
    for (const Index size : size_sequence) {
        sizes.push_back(size);
        if (size == last)
            break;
    }
    return sizes;
}

// Reads just the first sample_count entries, because the callers leave the rest of the array
// without initial values.
std::vector<Index> stored_sizes(const Sample* samples, Index sample_count)
{
    std::vector<Index> sizes;
    for (Index k = 0; k < sample_count; ++k)
        sizes.push_back(samples[k].subintervals);
    return sizes;
}

// One "." reached the console, flushed, before each timing began.
void expect_one_flushed_mark_per_timing()
{
    // console_bytes is what had reached the console when timing k began. The mark comes before the
    // timing, so timing 0 must see 1 byte; a mark left in a buffer would show as a smaller count.
    const std::vector<TimingCall>& calls = timing_calls();
    for (std::size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(calls[k].console_bytes, static_cast<long>(k + 1)) << "timing " << k;
}

using SweepTest = ScriptedTimingTest;

TEST_F(SweepTest, TimesTheSizesOfTheGrowthRuleUpToTheGridWidth)
{
    script_timings(size_sequence, steady);
    // The width is one more than 12325, the last of the 40 sizes, so the whole sequence is timed
    // and the next size, about 15515, is out of range. The largest whole number is 12326 * 24652 -
    // 1.
    const Grid<std::int32_t> grid{12326, 24652, 303860551};
    Sample samples[sample_capacity];
    Index sample_count = 0;

    const std::string console =
        console_of([&] { sample_count = sweep_sizes(samples, grid, calibration, timer_resolution); });

    EXPECT_EQ(timed_sizes(), size_sequence);
    EXPECT_EQ(stored_sizes(samples, sample_count), size_sequence);
    EXPECT_EQ(console, std::string(size_sequence.size(), '.'));
    expect_one_flushed_mark_per_timing();
    for (const TimingCall& call : timing_calls()) {
        // Only shows that the sweep passes on what the rule gives; the rule's own values are
        // checked in RepetitionsTest.
        EXPECT_EQ(call.repetitions, repetitions_for(call.subintervals, calibration)) << call.subintervals;
        EXPECT_EQ(call.grid_width, grid.grid_width);
        EXPECT_EQ(call.grid_height, grid.grid_height);
        EXPECT_EQ(call.max_whole, grid.max_whole);
    }
}

struct SweepEndCase {
    const char* name;
    double grid_width;
    std::vector<std::pair<Index, ScriptedOutcome>> overrides; // on top of a steady sequence
    std::vector<Index> expected_timed;
    // Shorter than expected_timed where the last timing failed: a size that ran out of precision
    // or memory is timed but not stored.
    std::vector<Index> expected_stored;
    std::string expected_after_marks;
};

// Quality 2097151 at bracket width 1: QUIPS at 10 s is exactly a tenth of
// the QUIPS at 1 s.
constexpr double max_whole = 2097151.0;

// A size must be below the grid width to be timed: width 8 ends at 7, and width 12325 ends at
// 9791. A sample that meets a time or QUIPS limit is still stored before the sweep ends. The
// memory message needs a stored sample, so a failure at size 2 prints nothing after its mark.
const SweepEndCase sweep_end_cases[] = {
    {"HundredSecondCallStaysAndEnds", 1024, {{4, seconds(100.0)}}, {2, 3, 4}, {2, 3, 4}, ""},
    {"GridWidthReached", 8, {}, {2, 3, 4, 5, 6, 7}, {2, 3, 4, 5, 6, 7}, ""},
    {"GridWidthEqualToASize", 12325, {}, sizes_up_to(9791), sizes_up_to(9791), ""},
    {"QuipsAtATenthOfThePeakStaysAndEnds", 1024, {{2, seconds(1.0)}, {3, seconds(10.0)}}, {2, 3}, {2, 3}, ""},
    {"PrecisionRunsOut", 1024, {{4, precision_failure}}, {2, 3, 4}, {2, 3}, ""},
    {"MemoryRunsOut",
     1024,
     {{620, memory_failure}},
     sizes_up_to(620),
     sizes_up_to(493),
     "\nThis run was memory limited at 620 subintervals -> 41412 bytes\n"},
    {"MemoryRunsOutAtTheFirstSize", 1024, {{2, memory_failure}}, {2}, {}, ""},
};

class SweepEndTest : public ScriptedTimingTest, public testing::WithParamInterface<SweepEndCase> {};

TEST_P(SweepEndTest, StoresWhatTimedAndStops)
{
    const SweepEndCase& c = GetParam();
    script_timings(size_sequence, steady);
    // Comes after the steady script, so that a case's own outcome stands for its size.
    for (const auto& [size, outcome] : c.overrides)
        script_timing(size, {outcome});
    // The largest whole number is the same whatever the width, so the expected QUIPS depend on the
    // scripted outcome alone.
    const Grid<double> grid{c.grid_width, 2 * c.grid_width, max_whole};
    Sample samples[sample_capacity];
    Index sample_count = 0;

    const std::string console =
        console_of([&] { sample_count = sweep_sizes(samples, grid, calibration, timer_resolution); });

    EXPECT_EQ(timed_sizes(), c.expected_timed);
    EXPECT_EQ(stored_sizes(samples, sample_count), c.expected_stored);
    // A failed timing has its mark too, because the mark is printed before the outcome is known.
    EXPECT_EQ(console, std::string(c.expected_timed.size(), '.') + c.expected_after_marks);
    expect_one_flushed_mark_per_timing();
    for (Index k = 0; k < sample_count; ++k) {
        const ScriptedOutcome outcome = scripted_outcome(samples[k].subintervals);
        EXPECT_EQ(samples[k].time, outcome.time);
        // Exact equality holds because the same quality is divided by the same time; a sweep that
        // reordered the arithmetic could differ in the last bit.
        EXPECT_EQ(samples[k].quips, quality_improvement(outcome.bracket_width, max_whole) / outcome.time);
    }
}

INSTANTIATE_TEST_SUITE_P(Scripted, SweepEndTest, testing::ValuesIn(sweep_end_cases),
                         [](const testing::TestParamInfo<SweepEndCase>& case_info) { return case_info.param.name; });

// The tenth-of-the-peak case above needs this quotient to be exactly the double 0.1. A rounding
// error would put it beside the limit, and the case would no longer test the limit itself.
TEST(SweepPrecondition, QuipsAtTenSecondsIsExactlyATenthOfThePeak)
{
    const double quality = quality_improvement(1.0, max_whole);
    EXPECT_EQ((quality / 10.0) / (quality / 1.0), 0.1);
}

// A time of zero would make the QUIPS a division by zero, so the sweep stores the clock's
// resolution as the time. Width 4 leaves just the sizes 2 and 3.
TEST_F(SweepTest, ZeroTimeCountsAsOneClockStep)
{
    script_timing(2, {{0.0, RunStatus::valid, 4.0}});
    script_timing(3, {steady});
    const Grid<double> grid{4, 8, 31};
    Sample samples[sample_capacity];
    // Differs from timer_resolution, so the stored time can only have come from this argument.
    const double resolution = 0.016;
    Index sample_count = 0;

    console_of([&] { sample_count = sweep_sizes(samples, grid, calibration, resolution); });

    // Stops here on a wrong count, since samples[0] has no value unless a sample was stored.
    ASSERT_EQ(sample_count, 2);
    EXPECT_EQ(samples[0].time, resolution);
    EXPECT_EQ(samples[0].quips, quality_improvement(4.0, 31.0) / resolution);
}

struct RepetitionCase {
    Calibration calibration;
    Index size;
    Index expected;
};

class RepetitionsTest : public testing::TestWithParam<RepetitionCase> {};

TEST_P(RepetitionsTest, ScaleTheCalibratedWorkloadToHalfASecond)
{
    const RepetitionCase& c = GetParam();
    EXPECT_EQ(repetitions_for(c.size, c.calibration), c.expected);
}

// The calls are x = calibrated size * (0.5 / calibrated seconds) / size, truncated, and at least
// 1. For the first case 4096 * 2 / 2 = 4096; for {29, 1.0} at size 5, 14.5 / 5 = 2.9 gives 2. The
// last case gives about 2.7e17 and is held at the largest Index.
INSTANTIATE_TEST_SUITE_P(Rule, RepetitionsTest,
                         testing::Values(RepetitionCase{{4096, 0.25}, 2, 4096}, RepetitionCase{{4096, 0.25}, 4096, 2},
                                         RepetitionCase{{4096, 0.25}, 9791, 1}, // x = 0.8367: one call per trial
                                         RepetitionCase{{29, 1.0}, 5, 2},       // x = 2.9 truncates
                                         // Beyond the Index range: as many calls as an Index counts.
                                         RepetitionCase{{1073741824, 1e-9}, 2, 2147483647}));

} // namespace

} // namespace zorm
