// The programs' console as zorm reads it: the phases of a run, timed by the
// scripted trial runner, print what a real run prints, and zorm's console
// reader must find in it the mode, every limit line, the re-timings and the
// final line with its figure. A line the driver rewords without the reader
// following fails here.
#include "driver/calibration.h"
#include "driver/net_quips.h"
#include "driver/report.h"
#include "driver/startup.h"
#include "driver/sweep.h"
#include "tests/scripted_timing.h"
#include "tools/program_output/console_text.h"

#include <string>
#include <utility>
#include <vector>

namespace zorm {

namespace {

using SizeOutcomes = std::vector<std::pair<Index, std::vector<ScriptedOutcome>>>;

struct ContractCase {
    const char* name;
    OutputMode mode;
    Index grid_width;
    // What each phase's timings return, scripted afresh for the phase.
    SizeOutcomes calibration;
    SizeOutcomes sweep;
    SizeOutcomes retimings;
    // What the reader must find.
    OutputMode expected_mode;
    std::vector<std::string> expected_limit_lines;
    bool expected_memory_limited;
    bool expected_too_small;
    int expected_retimings;
    int expected_forced_times;
    bool expected_final_line;
};

const ContractCase contract_cases[] = {
    {"MemoryLimitedWithRetimingsAndAForcedTime",
     OutputMode::column,
     1024,
     {{2, {seconds(0.1)}}, {4, {seconds(0.2)}}, {8, {seconds(0.4)}}, {16, {memory_failure}}},
     {{2, {seconds(0.002)}},
      {3, {seconds(0.004)}},
      {4, {seconds(0.003)}},
      {5, {seconds(0.004)}},
      {6, {seconds(0.006)}},
      {7, {seconds(0.005)}},
      {8, {seconds(0.007)}},
      {10, {memory_failure}}},
     // Size 6 cannot be re-timed and is forced; size 3 settles at its second try.
     {{6, {memory_failure}}, {3, {seconds(0.0035), seconds(0.0025)}}},
     OutputMode::column,
     {"Memory is not sufficient for > 0.5 second runs.", "This run was memory limited at 10 subintervals -> 672 bytes",
      "Forcing a time for 6 subintervals"},
     true,
     false,
     3,
     1,
     true},
    {"PrecisionNotSufficientInCsvMode",
     OutputMode::csv,
     1024,
     {{2, {seconds(0.1)}}, {4, {seconds(0.2)}}, {8, {precision_failure}}},
     {{2, {seconds(0.001)}}, {3, {seconds(0.002)}}, {4, {seconds(100.0)}}},
     {},
     OutputMode::csv,
     {"Precision is not sufficient for > 0.5 second runs."},
     false,
     false,
     0,
     0,
     true},
    {"TooSmall",
     OutputMode::column,
     8,
     {{2, {seconds(0.0)}}, {4, {seconds(0.0)}}},
     {},
     {},
     OutputMode::column,
     {"Data type for analyzer-f64 is too small"},
     false,
     true,
     0,
     0,
     false},
    {"NoProblemSizeCouldBeTimed",
     OutputMode::csv,
     1024,
     {{2, {seconds(0.7)}}},
     {{2, {memory_failure}}},
     {},
     OutputMode::csv,
     {"No problem size could be timed: RESULTS holds no data line"},
     false,
     false,
     0,
     0,
     false},
};

void script(const SizeOutcomes& outcomes)
{
    clear_timing_script();
    for (const auto& [size, size_outcomes] : outcomes)
        script_timing(size, size_outcomes);
}

struct PhasesRun {
    std::string console;
    std::vector<Sample> samples; // as the report left them
};

// The phases in the order the program's entry runs them, after the probe.
PhasesRun run_phases(const ContractCase& c, std::FILE* results_file)
{
    const Grid<double> grid{static_cast<double>(c.grid_width), 2.0 * c.grid_width, 2097151.0};
    constexpr double timer_resolution = 0.001;
    std::string program(element_row<double>.program);
    std::string csv_option = "-csv";
    char* argv[] = {program.data(), csv_option.data(), nullptr};
    PhasesRun run;
    run.console = console_of([&] {
        const OutputMode mode = read_output_mode(c.mode == OutputMode::csv ? 2 : 1, argv);
        script(c.calibration);
        const Calibration calibration = calibrate_workload(grid, program.c_str());
        if (calibration.calib_time == 0.0) {
            std::fclose(results_file);
            return;
        }
        script(c.sweep);
        Sample samples[sample_capacity];
        const Index sample_count = sweep_sizes(samples, grid, calibration, timer_resolution);
        script(c.retimings);
        report_samples(samples, sample_count, mode, results_file, grid, calibration, timer_resolution);
        run.samples.assign(samples, samples + sample_count);
    });
    return run;
}

class ConsoleContractTest : public ScriptedTimingTest, public testing::WithParamInterface<ContractCase> {};

TEST_P(ConsoleContractTest, TheReaderFindsEveryLineThePhasesPrint)
{
    const ContractCase& c = GetParam();
    std::FILE* results_file = std::tmpfile();
    ASSERT_NE(results_file, nullptr);

    const PhasesRun run = run_phases(c, results_file);
    const ConsoleFindings found = read_console(run.console);

    SCOPED_TRACE(run.console);
    EXPECT_EQ(found.mode, c.expected_mode);
    EXPECT_EQ(found.limit_lines, c.expected_limit_lines);
    EXPECT_EQ(found.memory_limited, c.expected_memory_limited);
    EXPECT_EQ(found.too_small, c.expected_too_small);
    EXPECT_EQ(found.retimings, c.expected_retimings);
    EXPECT_EQ(found.forced_times, c.expected_forced_times);
    ASSERT_EQ(found.final_line.has_value(), c.expected_final_line);
    if (!c.expected_final_line) {
        EXPECT_EQ(found.net_quips, std::nullopt);
        return;
    }
    // The final line is the console's last, and its figure the report's net QUIPS to six decimals.
    EXPECT_TRUE(run.console.ends_with("\n" + *found.final_line + "\n"));
    double net_quips = run.samples.back().quips;
    for (std::size_t k = run.samples.size() - 1; k-- > 0;)
        net_quips = add_net_quips_share(net_quips, run.samples[k].quips, run.samples[k].time, run.samples[k + 1].time);
    ASSERT_TRUE(found.net_quips.has_value());
    EXPECT_NEAR(*found.net_quips, net_quips, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Phases, ConsoleContractTest, testing::ValuesIn(contract_cases),
                         [](const testing::TestParamInfo<ContractCase>& case_info) { return case_info.param.name; });

} // namespace

} // namespace zorm
