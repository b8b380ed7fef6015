// The workload calibration, driven by scripted timings.
#include "driver/calibration.h"

#include "tests/scripted_timing.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorm {

namespace {

// One scripted calibration: script gives the outcome of timing each count, expected_timed the
// counts that must be timed, in order, and expected_console the entire console text, empty when no
// warning is due.
struct CalibrationCase {
    const char* name;
    std::int32_t grid_width;
    std::vector<std::pair<Index, ScriptedOutcome>> script;
    std::vector<Index> expected_timed;
    Calibration expected;
    std::string expected_console;
};

// These strings must stay above calibration_cases, which copies them during its own
// initialization; objects in one file are initialized in order of definition.
const std::string memory_warning = "Memory is not sufficient for > 0.5 second runs.\n";
const std::string precision_warning = "Precision is not sufficient for > 0.5 second runs.\n";
const std::string too_small = "Data type for analyzer-test is too small\n";

// Counts start at 2 and double until a time exceeds 0.5 s: in the first case 0.5 does not suffice,
// so 4 is timed and its 0.7 ends the search. A failure at 16 hands on 8 with its 0.4; a failure at
// 2 hands on 1 with no time. On a width of 128 the doubling ends at 64, as 128 would reach the
// width. Wherever the time handed on is 0.0, too_small is expected instead of a warning.
const CalibrationCase calibration_cases[] = {
    {"HalfSecondIsNotAboveTheThreshold", 1024, {{2, seconds(0.5)}, {4, seconds(0.7)}}, {2, 4}, {4, 0.7}, ""},
    {"ZeroTimesThenAboveHalfSecond",
     1024,
     {{2, seconds(0.0)},
      {4, seconds(0.0)},
      {8, seconds(0.0)},
      {16, seconds(0.0)},
      {32, seconds(0.0)},
      {64, seconds(0.0)},
      {128, seconds(0.2)},
      {256, seconds(0.7)}},
     {2, 4, 8, 16, 32, 64, 128, 256},
     {256, 0.7},
     ""},
    {"MemoryRunsOut",
     1024,
     {{2, seconds(0.1)}, {4, seconds(0.2)}, {8, seconds(0.4)}, {16, memory_failure}},
     {2, 4, 8, 16},
     {8, 0.4},
     memory_warning},
    {"PrecisionRunsOut",
     1024,
     {{2, seconds(0.1)}, {4, seconds(0.2)}, {8, seconds(0.4)}, {16, precision_failure}},
     {2, 4, 8, 16},
     {8, 0.4},
     precision_warning},
    // The count handed on is the last one timed, with its own time.
    {"GridStopsTheDoubling",
     128,
     {{2, seconds(0.01)},
      {4, seconds(0.02)},
      {8, seconds(0.04)},
      {16, seconds(0.08)},
      {32, seconds(0.16)},
      {64, seconds(0.32)}},
     {2, 4, 8, 16, 32, 64},
     {64, 0.32},
     precision_warning},
    {"GridStopsTheDoublingWithNoTimeMeasured",
     128,
     {{2, seconds(0.0)},
      {4, seconds(0.0)},
      {8, seconds(0.0)},
      {16, seconds(0.0)},
      {32, seconds(0.0)},
      {64, seconds(0.0)}},
     {2, 4, 8, 16, 32, 64},
     {64, 0.0},
     too_small},
    {"GridTooNarrowForAnyTiming", 2, {}, {}, {2, 0.0}, too_small},
    {"MemoryFailsAtTheFirstCount", 1024, {{2, memory_failure}}, {2}, {1, 0.0}, too_small},
    {"PrecisionFailsAtTheFirstCount", 1024, {{2, precision_failure}}, {2}, {1, 0.0}, too_small},
};

class CalibrationTest : public ScriptedTimingTest, public testing::WithParamInterface<CalibrationCase> {};

TEST_P(CalibrationTest, HandsOnTheWorkloadAndWarnsAsScripted)
{
    const CalibrationCase& c = GetParam();
    for (const auto& [size, outcome] : c.script)
        script_timing(size, {outcome});
    // For a width of 128 this makes a height of 256 and a max_whole of 2 * 128 * 128 - 1 = 32767.
    const Grid<std::int32_t> grid{c.grid_width, 2 * c.grid_width, 2 * c.grid_width * c.grid_width - 1};
    Calibration calibration{};

    // console_of returns the captured text, so the calibration itself leaves the lambda through
    // the captured variable.
    const std::string console = console_of([&] { calibration = calibrate_workload(grid, "analyzer-test"); });

    EXPECT_EQ(calibration.calib_count, c.expected.calib_count);
    EXPECT_EQ(calibration.calib_time, c.expected.calib_time);
    EXPECT_EQ(console, c.expected_console);
    EXPECT_EQ(timed_sizes(), c.expected_timed);
    // Checks nothing when no timing was made; the comparison of timed_sizes() above covers that
    // case.
    for (const TimingCall& call : timing_calls()) {
        EXPECT_EQ(call.repetitions, 3);
        EXPECT_EQ(call.grid_width, grid.grid_width);
        EXPECT_EQ(call.grid_height, grid.grid_height);
        EXPECT_EQ(call.max_whole, grid.max_whole);
    }
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Scripted, CalibrationTest, testing::ValuesIn(calibration_cases),
                         [](const testing::TestParamInfo<CalibrationCase>& case_info) { return case_info.param.name; });

} // namespace

} // namespace zorm
