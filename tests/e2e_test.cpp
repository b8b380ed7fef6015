// The five programs and their fine-clock builds run as a user runs them: each
// in its own directory, its console on a terminal (so that stdio buffers by
// line, as it does for a user).
#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "driver/results_format.h"
#include "harness/files.h"
#include "harness/run_program.h"
#include "platform/linux/memory_budget.h"
#include "tests/support/probe_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorm {

namespace {

namespace fs = std::filesystem;

struct Program {
    std::string name; // in test names: the type's short name, "i64", ..., and "i64_fine", ... with the fine clock
    std::string path;
    std::string probe_lines;
};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << fs::path(program.path).filename().string();
}

// The programs of the table with one clock, built into one folder.
std::vector<Program> programs_with_clock(ClockKind clock)
{
    std::vector<Program> programs;
    for_each_element_type([&]<typename Element>() {
        const auto& row = element_row<Element>;
        const std::string name = std::string(row.type_name) + (clock == ClockKind::fine ? "_fine" : "");
        programs.push_back({name, (fs::path(ANALYZER_PROGRAM_DIR) / program_with_clock(row.program, clock)).string(),
                            probe_lines<Element>()});
    });
    return programs;
}

const std::vector<Program> standard_programs = programs_with_clock(ClockKind::standard);
const std::vector<Program> fine_clock_programs = programs_with_clock(ClockKind::fine);
const std::vector<Program> programs = [] {
    std::vector<Program> every = standard_programs;
    every.insert(every.end(), fine_clock_programs.begin(), fine_clock_programs.end());
    return every;
}();
const Program& program_of(std::string_view name)
{
    for (const Program& program : programs)
        if (program.name == name)
            return program;
    throw std::logic_error("no such program");
}
const Program& f64 = program_of("f64");
const Program& i16 = program_of("i16");
const Program& i16_fine = program_of("i16_fine");

const std::string column_header = results_header(OutputMode::column);

struct RunResult {
    std::string console;
    std::string errors; // standard error
    bool exited = false;
    int exit_status = -1;
};

struct E2eOptions {
    std::vector<std::string> arguments;
    std::optional<rlim_t> address_space_limit;
    std::optional<fs::path> cgroup_procs;
    std::optional<std::string> stop_after_line; // kill once a line with this start is complete
};

// Starts the program in `dir` with its console on a terminal and reads it
// until the program ends, or until the line named in the options is complete.
RunResult run_analyzer(const Program& program, const fs::path& dir, const E2eOptions& e2e)
{
    std::vector<std::string> command{program.path};
    command.insert(command.end(), e2e.arguments.begin(), e2e.arguments.end());
    RunOptions options;
    options.console_on_terminal = true;
    options.address_space_limit = e2e.address_space_limit;
    options.cgroup_procs = e2e.cgroup_procs;
    options.stop_after_line = e2e.stop_after_line;
    const ProgramRun run = run_program(command, dir, options);
    EXPECT_FALSE(run.timed_out) << "no end within the deadline";
    return {run.out, run.err, run.exit_status >= 0, run.exit_status};
}

// The banner lines, then the mode line; returns the lines after them.
std::vector<std::string> expect_banner_and_mode(const std::string& console, const std::string& mode_line)
{
    const std::vector<std::string> lines = lines_of(console);
    if (lines.size() < 13) {
        ADD_FAILURE() << "console too short:\n" << console;
        return {};
    }
    for (std::size_t logo = 0; logo < 6; ++logo)
        EXPECT_FALSE(lines[logo].empty()) << "logo line " << logo;
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "*** The  ZORM  PERFORMANCE ANALYZER ***");
    EXPECT_EQ(lines[8], "        Version 1.0  June 1994");
    EXPECT_EQ(lines[9], "When sending results please follow the form in README");
    EXPECT_EQ(lines[10], std::string(56, '_'));
    EXPECT_TRUE(lines[11].ends_with(" build")) << lines[11];
    EXPECT_EQ(lines[12], mode_line);
    return {lines.begin() + 13, lines.end()};
}

struct StartupCase {
    const char* name;
    std::vector<std::string> arguments;
    OutputMode mode;
};

void PrintTo(const StartupCase& c, std::ostream* out)
{
    *out << c.name;
}

const StartupCase startup_cases[] = {
    {"NoArgument", {}, OutputMode::column},
    {"Csv", {"-csv"}, OutputMode::csv},
    {"CsvWithMoreArguments", {"-csv", "-x", "more"}, OutputMode::csv},
    {"UpperCase", {"-CSV"}, OutputMode::column},
    {"TwoHyphens", {"--csv"}, OutputMode::column},
    {"OneCharacterShort", {"-cs"}, OutputMode::column},
    {"TrailingCharacter", {"-csvx"}, OutputMode::column},
    {"CsvOnlySecond", {"other", "-csv"}, OutputMode::column},
};

class StartupTest : public testing::TestWithParam<std::tuple<Program, StartupCase>> {};

// The programs are stopped once the probe has printed its grid: start-up is
// complete by then, and the long measurement is of no interest here.
TEST_P(StartupTest, PrintsTheModeAndReplacesResultsWithTheHeader)
{
    const auto& [program, c] = GetParam();
    ScratchFolder dir;
    std::ofstream(dir.path / "RESULTS") << "an earlier run's data line\n";

    const RunResult run = run_analyzer(program, dir.path, {c.arguments, {}, {}, "Grid:"});

    std::vector<std::string> after_mode = expect_banner_and_mode(
        run.console, c.mode == OutputMode::csv ? "Using CSV output mode" : "Using original output mode");
    ASSERT_FALSE(after_mode.empty());
    // A program that ends by itself (analyzer-i16, too small) may print its
    // last line before the stop reaches it: compare up to the grid line.
    const auto grid_line = std::find_if(after_mode.begin(), after_mode.end(),
                                        [](const std::string& line) { return line.starts_with("Grid:"); });
    if (grid_line != after_mode.end())
        after_mode.erase(grid_line + 1, after_mode.end());
    EXPECT_EQ(after_mode, lines_of(program.probe_lines));
    EXPECT_EQ(read_file(dir.path / "RESULTS"), results_header(c.mode));
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, StartupTest,
                         testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(startup_cases)),
                         [](const testing::TestParamInfo<std::tuple<Program, StartupCase>>& case_info) {
                             return std::get<0>(case_info.param).name + "_" + std::get<1>(case_info.param).name;
                         });

// A fine-clock program starts as its standard program does, byte for byte,
// up to the grid line: nothing before the calibration depends on the clock.
class FineClockStartupTest : public testing::TestWithParam<Program> {};

TEST_P(FineClockStartupTest, PrintsWhatTheStandardProgramPrintsUpToTheGrid)
{
    const Program& standard = GetParam();
    const Program& fine = program_of(standard.name + "_fine");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"-csv"}}) {
        std::string consoles[2];
        std::string results[2];
        for (int k = 0; k < 2; ++k) {
            ScratchFolder dir;
            const RunResult run = run_analyzer(k == 0 ? standard : fine, dir.path, {arguments, {}, {}, "Grid:"});
            const std::size_t grid_line = run.console.find("\nGrid: ");
            ASSERT_NE(grid_line, std::string::npos) << run.console;
            consoles[k] = run.console.substr(0, run.console.find('\n', grid_line + 1) + 1);
            results[k] = read_file(dir.path / "RESULTS");
        }
        const std::string arguments_said = arguments.empty() ? "no argument" : arguments[0];
        EXPECT_EQ(consoles[1], consoles[0]) << arguments_said;
        EXPECT_EQ(results[1], results[0]) << arguments_said;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FineClockStartupTest, testing::ValuesIn(standard_programs),
                         [](const testing::TestParamInfo<Program>& case_info) { return case_info.param.name; });

class UnwritableResultsTest : public testing::TestWithParam<Program> {};

TEST_P(UnwritableResultsTest, ReportsAndExitsWithStatusOne)
{
    ScratchFolder dir;
    fs::create_directory(dir.path / "RESULTS");

    const RunResult run = run_analyzer(GetParam(), dir.path, {});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    const std::vector<std::string> after_mode = expect_banner_and_mode(run.console, "Using original output mode");
    EXPECT_EQ(after_mode, std::vector<std::string>{"Could not open data file RESULTS"});
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, UnwritableResultsTest, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& case_info) { return case_info.param.name; });

TEST(SmallElementType, SixteenBitProgramStopsAfterItsCalibration)
{
    ScratchFolder dir;

    const RunResult run = run_analyzer(i16, dir.path, {});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.console.ends_with(i16.probe_lines + "Data type for " + i16.path + " is too small\n"))
        << run.console;
    EXPECT_EQ(read_file(dir.path / "RESULTS"), column_header);
    EXPECT_EQ(run.errors, "");
}

TEST(LostResults, EarlyEndReportsTheDataFileThatCouldNotBeWritten)
{
    ScratchFolder dir;
    fs::create_symlink("/dev/full", dir.path / "RESULTS");

    const RunResult run = run_analyzer(i16, dir.path, {});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.console.ends_with(" is too small\nCould not write data file RESULTS\n")) << run.console;
}

// The address space in which analyzer-f64 runs out of memory after a few
// dozen sizes, far below half a second per call: well above what the program
// itself maps, far below what a full run would take.
constexpr rlim_t short_run_address_space = rlim_t{32} << 20;

struct DataLine {
    double time;
    double quips;
    double quality;
    double integ;
    long long memory;
};

std::vector<DataLine> data_lines(const std::string& results)
{
    std::vector<DataLine> lines;
    const std::vector<std::string> text = lines_of(results);
    for (std::size_t k = 1; k < text.size(); ++k) {
        DataLine line{};
        if (std::sscanf(text[k].c_str(), "%lf %lf %lf %lf %lld", &line.time, &line.quips, &line.quality, &line.integ,
                        &line.memory) != 5)
            ADD_FAILURE() << "not a data line: " << text[k];
        lines.push_back(line);
    }
    return lines;
}

// A run that ended by itself with status 0 and its final line, which holds a
// net figure.
void expect_completed_run_with_net_figure(const RunResult& run)
{
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    const std::size_t final_line = run.console.rfind("\nFinished with ");
    ASSERT_NE(final_line, std::string::npos) << run.console;
    EXPECT_TRUE(run.console.ends_with(" net QUIPs\n")) << run.console;
    double net_quips = 0;
    EXPECT_EQ(std::sscanf(run.console.c_str() + final_line, "\nFinished with %lf net QUIPs", &net_quips), 1);
    EXPECT_GT(net_quips, 0.0);
}

// With the fine clock the 16-bit program times its sizes and ends with its
// net figure; its grid of 128 keeps the run short.
TEST(FineClockRun, SixteenBitProgramEndsWithItsNetFigure)
{
    ScratchFolder dir;

    const RunResult run = run_analyzer(i16_fine, dir.path, {{}, short_run_address_space, {}, {}});

    expect_completed_run_with_net_figure(run);
    EXPECT_EQ(run.console.find(" is too small\n"), std::string::npos) << run.console;

    const std::string results = read_file(dir.path / "RESULTS");
    ASSERT_TRUE(results.starts_with(column_header)) << results;
    const std::vector<DataLine> lines = data_lines(results);
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.front().integ, static_cast<double>(element_row<std::int16_t>.grid_width));
    EXPECT_EQ(lines.back().integ, 2.0);
    for (const DataLine& line : lines)
        EXPECT_GT(line.time, 0.0) << line.integ << " subintervals";
}

// A completed run of analyzer-f64 that memory stopped, and its data file.
void expect_memory_limited_run(const RunResult& run, const fs::path& dir)
{
    expect_completed_run_with_net_figure(run);
    EXPECT_NE(run.console.find("\nMemory is not sufficient for > 0.5 second runs.\n"), std::string::npos);
    EXPECT_NE(run.console.find("\nDone with first pass. Now computing net QUIPS\n"), std::string::npos);

    const std::string results = read_file(dir / "RESULTS");
    ASSERT_TRUE(results.starts_with(column_header)) << results;
    const std::vector<DataLine> lines = data_lines(results);
    ASSERT_GE(lines.size(), 2u);

    int failed_size = 0;
    long long largest_bytes = 0;
    const std::size_t memory_line = run.console.find("\nThis run was memory limited at ");
    ASSERT_NE(memory_line, std::string::npos) << run.console;
    EXPECT_EQ(std::sscanf(run.console.c_str() + memory_line,
                          "\nThis run was memory limited at %d subintervals -> %lld bytes\n", &failed_size,
                          &largest_bytes),
              2);
    EXPECT_GT(failed_size, lines.front().integ);
    EXPECT_EQ(largest_bytes, static_cast<long long>(lines.front().integ) * element_row<double>.bytes_per_subinterval);

    EXPECT_EQ(lines.back().integ, 2.0);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const DataLine& line = lines[k];
        if (k > 0) {
            EXPECT_LT(line.integ, lines[k - 1].integ) << "line " << k;
            EXPECT_LE(line.time, lines[k - 1].time) << "line " << k;
        }
        EXPECT_EQ(line.memory, static_cast<long long>(line.integ) * element_row<double>.bytes_per_subinterval)
            << "line " << k;
        // Each printed factor is rounded: time to 1e-10, QUIPS and quality to 1.
        const double rounding = 0.5 + 0.5 * line.time + 0.5e-10 * line.quips + 1e-6;
        EXPECT_NEAR(line.quality, line.time * line.quips, rounding) << "line " << k;
    }
}

TEST(MemoryLimited, AddressSpaceLimitEndsTheSweepAndTheRunCompletes)
{
    ScratchFolder dir;

    const RunResult run = run_analyzer(f64, dir.path, {{}, short_run_address_space, {}, {}});

    expect_memory_limited_run(run, dir.path);
}

TEST(LostResults, CompletedRunReportsTheDataFileThatCouldNotBeWritten)
{
    ScratchFolder dir;
    fs::create_symlink("/dev/full", dir.path / "RESULTS");

    const RunResult run = run_analyzer(f64, dir.path, {{}, short_run_address_space, {}, {}});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.console.ends_with(" net QUIPs\nCould not write data file RESULTS\n")) << run.console;
}

// A child memory cgroup with a limit, under the innermost memory cgroup of
// this process that lets one be made (found as the programs find theirs);
// removed at the end.
class LimitedCgroup {
public:
    explicit LimitedCgroup(unsigned long long limit_bytes)
    {
        for (const Cgroup& cgroup : memory_cgroups(read_file("/proc/self/cgroup"), read_file("/proc/self/mountinfo"))) {
            const fs::path child = fs::path(cgroup.directory) / ("analyzer_e2e_" + std::to_string(getpid()));
            if (mkdir(child.c_str(), 0755) != 0)
                continue;
            std::ofstream limit(child / (cgroup.version == 2 ? "memory.max" : "memory.limit_in_bytes"));
            limit << limit_bytes << std::flush;
            if (limit.good()) {
                dir_ = child;
                return;
            }
            limit.close();
            rmdir(child.c_str());
        }
    }
    ~LimitedCgroup()
    {
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    LimitedCgroup(const LimitedCgroup&) = delete;
    LimitedCgroup& operator=(const LimitedCgroup&) = delete;

    bool made() const { return !dir_.empty(); }
    fs::path procs() const { return dir_ / "cgroup.procs"; }

private:
    fs::path dir_;
};

// The program must see the limit and stop its sweep by it, not be killed by
// the kernel when it touches memory it was granted.
TEST(MemoryLimited, CgroupLimitEndsTheSweepAndTheRunCompletes)
{
    LimitedCgroup cgroup(96ull << 20);
    if (!cgroup.made())
        GTEST_SKIP() << "no memory cgroup could be created here (needs a writable cgroup v1 memory or v2 hierarchy)";
    ScratchFolder dir;

    const RunResult run = run_analyzer(f64, dir.path, {{}, {}, cgroup.procs(), {}});

    expect_memory_limited_run(run, dir.path);
}

} // namespace

} // namespace zorm
