// The second pass: re-measurement, data lines and net QUIPS, driven by
// scripted timings.
#include "driver/report.h"
#include "driver/sweep.h"

#include "tests/scripted_timing.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zorm {

namespace {

// A data file on a temporary path; the report closes the stream itself.
class ResultsFile {
public:
    // The random number keeps test processes that run at once from sharing a file. The stream is
    // opened in the body because path_ is declared after it and so is initialised later.
    ResultsFile()
        : path_(std::filesystem::temp_directory_path() /
                ("phases_test_results_" + std::to_string(std::random_device{}())))
    {
        stream = std::fopen(path_.string().c_str(), "w");
    }
    // Runs at the end of the test, after the report has closed the stream.
    ~ResultsFile() { std::filesystem::remove(path_); }
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    // Read this after the run: until the stream is closed, written lines may still sit in its
    // buffer.
    std::string contents() const
    {
        // Read as text, as it was written: line ends compare the same on Windows.
        std::ifstream file(path_);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    const std::filesystem::path& path() const { return path_; }

    // Handed to the report, which closes it; a test that does not hand it over has to close it
    // itself.
    std::FILE* stream;

private:
    std::filesystem::path path_;
};

// What one run of the report leaves behind besides the data file: its return value and the text it
// printed.
struct ReportRun {
    int exit_status;
    std::string console;
};

// One less than the cells of the grid below: 1024 × 2048 − 1 = 2097151.
constexpr double max_whole = 2097151.0;
const Grid<double> grid{1024, 2048, max_whole};
// Shared by the report and by the tests' own call of repetitions_for, so that both work from the
// same values.
const Calibration calibration{4096, 0.25};
constexpr double timer_resolution = 0.001;

// The samples are passed as mutable data, since the report may re-time them. The exit status
// leaves the captured phase through the lambda's reference, because console_of returns just the
// text.
template <ElementType Element>
ReportRun run_report(std::vector<Sample>& samples, OutputMode mode, std::FILE* results_file,
                     const Grid<Element>& run_grid)
{
    ReportRun run{};
    run.console = console_of([&] {
        run.exit_status = report_samples(samples.data(), static_cast<Index>(samples.size()), mode, results_file,
                                         run_grid, calibration, timer_resolution);
    });
    return run;
}

// The usual case: column mode and the double grid. Tests of another mode or element type call the
// template above.
ReportRun run_report(std::vector<Sample>& samples, std::FILE* results_file)
{
    return run_report(samples, OutputMode::column, results_file, grid);
}

// A column-mode data line of the double build (84 bytes per subinterval).
std::string data_line(double time, double quips, Index subintervals)
{
    char line[128];
    // The third field is the quality, time × QUIPS: for 0.004 s, 2000 QUIPS and 5 subintervals it
    // is 8, and the memory is 420 bytes. The LL makes the product a long long, as the format's
    // %lld requires.
    std::snprintf(line, sizeof line, data_line_format(OutputMode::column), time, quips, time * quips,
                  static_cast<double>(subintervals), subintervals * 84LL);
    return line;
}

// Printed before any re-timing, so the marks of the second pass follow it directly.
const std::string first_pass_done = "\nDone with first pass. Now computing net QUIPS\n";

// The bytes a text takes on the console: Windows' text mode writes "\n" as "\r\n".
long console_size(const std::string& text)
{
#ifdef _WIN32
    return static_cast<long>(text.size() + std::count(text.begin(), text.end(), '\n'));
#else
    return static_cast<long>(text.size());
#endif
}

// The whole console text of a run with samples: marks holds the "#" signs and any forcing message,
// and the final line's leading newline ends the row of marks.
std::string console_around(const std::string& marks, double net_quips)
{
    char final_line[128];
    std::snprintf(final_line, sizeof final_line, "\nFinished with %lf net QUIPs\n", net_quips);
    return first_pass_done + marks + final_line;
}

using ReportTest = ScriptedTimingTest;

// Samples go in from the smallest size up and come out from the largest down. A sample is re-timed
// when it is strictly slower than the next larger one, so the tie at 0.002 s causes no timing.
TEST_F(ReportTest, MonotoneTimesAreWrittenUnchangedLargestFirst)
{
    // Sizes 3 and 4 take equal times: accepted as they are.
    std::vector<Sample> samples = {{0.001, 1000, 2}, {0.002, 1500, 3}, {0.002, 1800, 4}, {0.004, 2000, 5}};
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(timing_calls().empty());
    EXPECT_EQ(run.console.find('#'), std::string::npos);
    EXPECT_EQ(results.contents(), data_line(0.004, 2000, 5) + data_line(0.002, 1800, 4) + data_line(0.002, 1500, 3) +
                                      data_line(0.001, 1000, 2));
}

// The pass runs from the largest size down. Size 3 at 0.006 s is slower than size 4 at 0.005 s and
// takes three re-timings, 0.007, 0.0052 and 0.0045, to get under it. Size 2 at 0.0048 s is then
// compared with the new 0.0045 s and needs one.
TEST_F(ReportTest, SlowerSampleIsRetimedUntilItSettlesAgainstItsRepairedNeighbour)
{
    std::vector<Sample> samples = {{0.0048, 1000, 2}, {0.006, 1500, 3}, {0.005, 2000, 4}};
    constexpr RunStatus valid = RunStatus::valid;
    script_timing(3, {{0.007, valid, 8.0}, {0.0052, valid, 4.0}, {0.0045, valid, 2.0}});
    // Slower than the repaired 0.0045 s, though not than the first 0.006 s.
    script_timing(2, {{0.004, valid, 1.0}});
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    // A settled sample takes its quality from the bracket width of its last re-timing, here 2.0,
    // and its QUIPS is that quality over the new time.
    const double quips_3 = quality_improvement(2.0, max_whole) / 0.0045;
    const double quips_2 = quality_improvement(1.0, max_whole) / 0.004;
    // The sum starts with the largest size's 2000. Each smaller size adds its QUIPS times (1 − its
    // time / the next larger size's time): a factor of 0.1 for size 3 (0.0045 against 0.005) and
    // about 0.11 for size 2 (0.004 against 0.0045).
    const double net_quips = (quips_2 - (quips_2 / 0.0045) * 0.004) + ((quips_3 - (quips_3 / 0.005) * 0.0045) + 2000);
    EXPECT_EQ(run.console, console_around("####", net_quips));
    EXPECT_EQ(timed_sizes(), (std::vector<Index>{3, 3, 3, 2}));
    for (std::size_t k = 0; k < timing_calls().size(); ++k) {
        const TimingCall& call = timing_calls()[k];
        // The repetitions are worked out anew from the size, so the three re-timings of size 3 use
        // the same number.
        EXPECT_EQ(call.repetitions, repetitions_for(call.subintervals, calibration));
        // Each "#" reached the console, flushed, before its timing began.
        EXPECT_EQ(call.console_bytes, console_size(first_pass_done) + static_cast<long>(k + 1)) << "re-timing " << k;
    }
    EXPECT_EQ(results.contents(),
              data_line(0.005, 2000, 4) + data_line(0.0045, quips_3, 3) + data_line(0.004, quips_2, 2));
}

// The script's last outcome repeats, so size 2 stays at 0.005 s against a limit of 0.004 s until
// the tries run out. It then gets the larger size's time.
TEST_F(ReportTest, SampleThatNeverSettlesIsForcedAfter999Retimings)
{
    std::vector<Sample> samples = {{0.005, 1000, 2}, {0.004, 2000, 3}};
    script_timing(2, {{0.006, RunStatus::valid, 4.0}, {0.005, RunStatus::valid, 2.0}});
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    // The forced time goes with the quality of the last re-timing, width 2.0, and not with that of
    // the first, width 4.0.
    const double forced_quips = quality_improvement(2.0, max_whole) / 0.004;
    // With equal times the forced size adds nothing worth mentioning to the net figure, which
    // stays at about 2000.
    EXPECT_EQ(run.console, console_around(std::string(999, '#') + " Forcing a time for 2 subintervals\n",
                                          forced_quips - (forced_quips / 0.004) * 0.004 + 2000));
    EXPECT_EQ(timing_calls().size(), 999u);
    EXPECT_EQ(results.contents(), data_line(0.004, 2000, 3) + data_line(0.004, forced_quips, 2));
}

// One way for a re-timing to fail. The number of tries is also the number of "#" marks expected.
struct FailedRetimingCase {
    const char* name;
    std::vector<ScriptedOutcome> retimings;
    std::size_t expected_tries;
    double expected_quality; // kept from the last valid values of the sample
};

// When the first try fails, the sample's own quality stands: 0.005 × 600 = 3. In the last case a
// valid but slower try has already replaced time and QUIPS, so the quality comes from its width
// 4.0; the failed try's width is not used.
const FailedRetimingCase failed_retiming_cases[] = {
    {"MemoryAtTheFirstTry", {memory_failure}, 1, 0.005 * 600.0},
    {"PrecisionAtTheFirstTry", {precision_failure}, 1, 0.005 * 600.0},
    {"MemoryAfterASlowerTry",
     {{0.006, RunStatus::valid, 4.0}, memory_failure},
     2,
     0.006 * (quality_improvement(4.0, max_whole) / 0.006)},
};

// Taking the scripted fixture as base clears the script before each case as well.
class FailedRetimingTest : public ScriptedTimingTest, public testing::WithParamInterface<FailedRetimingCase> {};

// A failure ends the tries at once instead of going on to 999, although the script would repeat
// the failure.
TEST_P(FailedRetimingTest, StopsRetimingAndForcesTheTimeKeepingTheQuality)
{
    const FailedRetimingCase& c = GetParam();
    std::vector<Sample> samples = {{0.005, 600, 2}, {0.004, 700, 3}};
    script_timing(2, c.retimings);
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    // For a quality of 3 this gives 3 / 0.004 = 750 QUIPS.
    const double forced_quips = c.expected_quality / 0.004;
    EXPECT_EQ(run.console, console_around(std::string(c.expected_tries, '#') + " Forcing a time for 2 subintervals\n",
                                          forced_quips - (forced_quips / 0.004) * 0.004 + 700));
    EXPECT_EQ(timing_calls().size(), c.expected_tries);
    EXPECT_EQ(results.contents(), data_line(0.004, 700, 3) + data_line(0.004, forced_quips, 2));
}

// The case's name becomes part of the test's name, so it must be made of letters and digits and be
// unique.
INSTANTIATE_TEST_SUITE_P(Scripted, FailedRetimingTest, testing::ValuesIn(failed_retiming_cases),
                         [](const testing::TestParamInfo<FailedRetimingCase>& case_info) {
                             return case_info.param.name;
                         });

// 2000 for the larger size plus 1000 × (1 − 0.001 / 0.004) = 750 for the smaller gives 2750. The
// text is written out here so that the figure does not rest on the test's own formula.
TEST_F(ReportTest, NetQuipsWeighsEachSizeByHowMuchFasterItIsThanTheNext)
{
    std::vector<Sample> samples = {{0.001, 1000, 2}, {0.004, 2000, 3}};
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    EXPECT_EQ(run.console, "\nDone with first pass. Now computing net QUIPS\n\nFinished with 2750.000000 net QUIPs\n");
    EXPECT_EQ(results.contents(), data_line(0.004, 2000, 3) + data_line(0.001, 1000, 2));
}

// With no larger size to compare with, the single sample is neither re-timed nor weighted.
TEST_F(ReportTest, OneSampleGivesOneLineAndItsOwnQuips)
{
    std::vector<Sample> samples = {{0.25, 123456, 2}};
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.console,
              "\nDone with first pass. Now computing net QUIPS\n\nFinished with 123456.000000 net QUIPs\n");
    EXPECT_EQ(results.contents(), data_line(0.25, 123456, 2));
}

// A mode and the complete file text expected from it.
struct LineFormatCase {
    OutputMode mode;
    std::string expected;
};

class DataLineTest : public ScriptedTimingTest, public testing::WithParamInterface<LineFormatCase> {};

// Ten decimals that fill the Time field or widen it; QUIPS padded to ten
// places; a byte count beyond 32 bits (30 million subintervals × 84).
TEST_P(DataLineTest, FieldsKeepTheirWidthsInBothModes)
{
    // The qualities are 0.016 × 12345 = 197.52, printed as 198, and 12.5 × 80 = 1000.
    // 12.5000000000 takes 13 characters in a field of 12 and pushes the rest of its line along by
    // one.
    std::vector<Sample> samples = {{0.016, 12345, 100}, {12.5, 80, 30000000}};
    ResultsFile results;

    run_report(samples, GetParam().mode, results.stream, grid);

    EXPECT_EQ(results.contents(), GetParam().expected);
}

// Literal text, not data_line, so that a change of the format string shows up here.
const LineFormatCase line_format_cases[] = {
    {OutputMode::column, "12.5000000000         80         1000     30000000 2520000000\n"
                         "0.0160000000      12345          198          100       8400\n"},
    {OutputMode::csv, "12.5000000000,        80,        1000,    30000000,2520000000\n"
                      "0.0160000000,     12345,         198,         100,      8400\n"},
};

INSTANTIATE_TEST_SUITE_P(Modes, DataLineTest, testing::ValuesIn(line_format_cases));

// The Memory column of a size-100 sample in the build of Element.
template <ElementType Element>
std::string memory_column_at_size_100()
{
    // A size of 100 makes the column read as the bytes per subinterval times 100.
    std::vector<Sample> samples = {{0.5, 10, 100}};
    ResultsFile results;
    // A grid small enough for the narrowest type tested: its largest value, 64 × 64 − 1 = 4095,
    // fits in 16 bits.
    run_report(samples, OutputMode::column, results.stream, Grid<Element>{64, 64, 4095});
    const std::string line = results.contents();
    // The last field is ten wide and the newline makes eleven. A shorter text is returned whole,
    // so a missing line fails the comparison instead of making substr throw.
    return line.size() < 11 ? line : line.substr(line.size() - 11);
}

// The figures follow 4 + 10 × the element's size: 84 bytes for 8-byte types, 44 for 4-byte types
// and 24 for 2-byte types.
TEST_F(ReportTest, MemoryColumnCountsTheBytesPerSubintervalOfTheBuild)
{
    EXPECT_EQ(memory_column_at_size_100<std::int64_t>(), "      8400\n");
    EXPECT_EQ(memory_column_at_size_100<double>(), "      8400\n");
    EXPECT_EQ(memory_column_at_size_100<float>(), "      4400\n");
    EXPECT_EQ(memory_column_at_size_100<std::int32_t>(), "      4400\n");
    EXPECT_EQ(memory_column_at_size_100<std::int16_t>(), "      2400\n");
}

// Without samples the report prints neither the first-pass message nor a net figure, just the
// reason, and returns 1.
TEST_F(ReportTest, NoSampleWritesNoLineAndFailsTheRun)
{
    std::vector<Sample> samples;
    ResultsFile results;

    const ReportRun run = run_report(samples, results.stream);

    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.console, "\nNo problem size could be timed: RESULTS holds no data line\n");
    EXPECT_EQ(results.contents(), "");
}

TEST_F(ReportTest, DataFileThatCannotBeWrittenFailsTheRun)
{
    std::vector<Sample> samples = {{0.001, 1000, 2}, {0.004, 2000, 3}};
    ResultsFile results;
    // The writing stream is not handed to the report here, so the test closes it; the empty file
    // remains to be opened for reading.
    std::fclose(results.stream);
    // A stream open for reading refuses every write.
    std::FILE* read_only = std::fopen(results.path().string().c_str(), "r");
    ASSERT_NE(read_only, nullptr);

    const ReportRun run = run_report(samples, read_only);

    // The net figure does not depend on the file, so it is still printed; the write error follows
    // it and sets the exit status.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.console, "\nDone with first pass. Now computing net QUIPS\n\nFinished with 2750.000000 net "
                           "QUIPs\nCould not write data file RESULTS\n");
}

} // namespace

} // namespace zorm
