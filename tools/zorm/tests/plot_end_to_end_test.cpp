// The real analyzer-f64 under an address-space limit: memory runs out after a
// few dozen sizes, so a whole run, second pass included, ends within minutes.
// The test's child sets the limit and execs the program: no shell sees the
// command.
#include "harness/files.h"
#include "harness/run_program.h"
#include "tools/program_output/results_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorm {

namespace {

// As the programs' own end-to-end tests cap analyzer-f64: 32 MiB.
constexpr rlim_t address_space = rlim_t{32} << 20;

double final_line_figure(const std::string& console)
{
    const std::string marker = "\nFinished with ";
    const std::size_t at = console.rfind(marker);
    if (at == std::string::npos)
        return -1.0;
    return std::strtod(console.c_str() + at + marker.size(), nullptr);
}

} // namespace

class EndToEnd : public testing::TestWithParam<const char*> {};

TEST_P(EndToEnd, NetQuipsOfTheFileMatchesTheFinalLine)
{
    ScratchFolder folder;
    const std::string mode_switch = GetParam();
    std::vector<std::string> command = {ANALYZER_F64};
    if (!mode_switch.empty())
        command.push_back(mode_switch);
    RunOptions options;
    options.address_space_limit = address_space;
    const ProgramRun run = run_program(command, folder.path, options);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const double console_figure = final_line_figure(run.out);
    ASSERT_GT(console_figure, 0.0) << run.out;

    const std::string path = (folder.path / "RESULTS").string();
    const Checked<ResultsFile> parsed = parse_results(path, read_file(path));
    ASSERT_TRUE(parsed.value) << parsed.problem;
    const ResultsFile& results = *parsed.value;
    ASSERT_EQ(check_results(results), "");
    EXPECT_EQ(results.mode, mode_switch == "-csv" ? ResultsMode::csv : ResultsMode::column);
    ASSERT_FALSE(results.lines.empty());

    // The file rounds Time to ten decimals, a few significant digits at the
    // smallest sizes, so the figure agrees within the bound of that rounding.
    const double file_figure = net_quips(results.lines);
    EXPECT_LE(std::fabs(file_figure - console_figure), net_quips_rounding_bound(results.lines))
        << "file " << file_figure << ", console " << console_figure;

    const ProgramRun net = run_program({ZORM, "net", "RESULTS"}, folder.path);
    ASSERT_EQ(net.exit_status, 0) << net.err;
    char expected[96];
    std::snprintf(expected, sizeof expected, "%s: %lf net QUIPS (+/- ", folder.path.filename().c_str(), file_figure);
    EXPECT_TRUE(net.out.starts_with(expected)) << net.out;
}

INSTANTIATE_TEST_SUITE_P(BothModes, EndToEnd, testing::Values("", "-csv"),
                         [](const testing::TestParamInfo<const char*>& mode) {
                             return std::string(mode.param).empty() ? std::string("column") : std::string("csv");
                         });

} // namespace zorm
