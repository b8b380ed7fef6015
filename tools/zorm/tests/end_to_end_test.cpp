// zorm run with the real programs: analyzer-i16, too small to time on a fast
// machine, and analyzer-f64 under an address-space cap that ends its sweep as
// memory limited after a minute or two; each twice. result.json must hold
// exactly what their consoles and RESULTS files hold. And analyzer-i16's
// fine-clock build, which times it.
#include "tools/program_output/console_text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/run/run_plan.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zorm {

namespace {

std::optional<double> final_line_figure(const std::string& console)
{
    const std::string marker = "\nFinished with ";
    const std::size_t at = console.rfind(marker);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(console.c_str() + at + marker.size(), nullptr);
}

// What zorm showed of the programs' consoles: standard error without zorm's own lines.
std::string consoles_shown(const std::string& err)
{
    std::string shown;
    for (const std::string& line : lines_of(err))
        if (!line.starts_with("zorm run: "))
            shown += line + "\n";
    return shown;
}

} // namespace

TEST(ZormEndToEnd, ResultJsonAgreesWithTheConsolesAndTheDataFiles)
{
    ScratchFolder folder;
    const std::filesystem::path out = folder.path / "out";
    const char* path = std::getenv("PATH");
    const ProgramRun run = run_program(zorm_command({"run", "analyzer-i16", "analyzer-f64", "--repeat", "2", "--memory",
                                                     "200000K", "--out", out.string()}),
                                       folder.path, {"PATH=" + std::string(path == nullptr ? "/usr/bin:/bin" : path)});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("analyzer-f64     2/2"), std::string::npos) << run.out;
    const Checked<LoadedResult> reading = read_result_file(out.string());
    ASSERT_TRUE(reading.value) << reading.problem;
    const Result& result = reading.value->result;
    EXPECT_FALSE(result.interrupted);
    EXPECT_EQ(result.settings.memory_bytes, 204800000);
    ASSERT_EQ(result.runs.size(), 4u);

    std::vector<double> f64_figures;
    for (const RunRecord& record : result.runs) {
        SCOPED_TRACE(record.folder);
        EXPECT_EQ(record.outcome, Outcome::completed);
        EXPECT_EQ(record.exit_status, 0);
        EXPECT_EQ(record.console.mode, OutputMode::column);
        const std::string console = read_file(out / record.folder / "console.txt");
        // Shown whole as it came, but for a later run's banner and probe.
        const std::string shown = record.run == 1 ? console : console.substr(banner_and_probe_end(console));
        EXPECT_NE(consoles_shown(run.err).find(shown), std::string::npos) << run.err;
        EXPECT_EQ(record.console.net_quips, final_line_figure(console));

        const std::string results_path = (out / record.folder / "RESULTS").string();
        const Checked<ResultsFile> parsed = parse_results(results_path, read_file(results_path));
        ASSERT_TRUE(parsed.value) << parsed.problem;
        const ResultsFile& results = *parsed.value;
        ASSERT_EQ(record.lines.size(), results.lines.size());
        for (std::size_t i = 0; i < results.lines.size(); ++i)
            EXPECT_EQ(record.lines[i], results.lines[i]) << "line " << line_number(results, i);
        if (record.program == "analyzer-i16") {
            EXPECT_TRUE(record.console.too_small);
            EXPECT_TRUE(record.lines.empty());
        } else {
            // The cap ends the run either way; which of the programs' two
            // memory lines it prints depends on how fast a call is at the
            // largest size the cap allows, so on the machine's speed.
            const bool memory_line =
                std::any_of(record.console.limit_lines.begin(), record.console.limit_lines.end(),
                            [](const std::string& line) { return line.starts_with("Memory is not sufficient"); });
            EXPECT_TRUE(record.console.memory_limited || memory_line) << console;
            EXPECT_FALSE(record.lines.empty());
            EXPECT_EQ(record.console.retimings, static_cast<int>(std::count(console.begin(), console.end(), '#')));
            ASSERT_TRUE(record.console.net_quips);
            f64_figures.push_back(*record.console.net_quips);
        }
    }
    ASSERT_EQ(f64_figures.size(), 2u);
    const ProgramSummary& f64 = result.programs[1];
    EXPECT_EQ(f64.program, "analyzer-f64");
    EXPECT_EQ(f64.sample.count, 2);
    const double median = (f64_figures[0] + f64_figures[1]) / 2;
    EXPECT_EQ(f64.sample.median, median);
    EXPECT_DOUBLE_EQ(f64.spread_percent.value_or(-1.0), std::fabs(f64_figures[0] - f64_figures[1]) / median * 100);
    EXPECT_EQ(result.programs[0].sample.count, 0);
    EXPECT_TRUE(std::filesystem::exists(out / "quips.png"));
}

// analyzer-i16's fine-clock build under a memory cap: its grid is 128 wide,
// so it sweeps in a minute at most, and the fine clock times what the
// standard one may find too small. Its result verifies against the kernel,
// is not compared with a standard result, and is checked in the archive
// against its own history alone.
TEST(ZormEndToEnd, AFineClockRunEndsWithAFigureKeptApartFromTheStandardOnes)
{
    ScratchFolder folder;
    const char* path = std::getenv("PATH");
    const std::vector<std::string> environment = {"PATH=" + std::string(path == nullptr ? "/usr/bin:/bin" : path)};
    for (const auto& [out, clock] : {std::pair{"standard", "standard"}, std::pair{"fine", "fine"}}) {
        const ProgramRun run =
            run_program(zorm_command({"run", "analyzer-i16", "--clock", clock, "--memory", "64MiB", "--out", out}),
                        folder.path, environment);
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    }
    const Checked<LoadedResult> reading = read_result_file((folder.path / "fine").string());
    ASSERT_TRUE(reading.value) << reading.problem;
    const Result& result = reading.value->result;
    EXPECT_EQ(result.settings.clock, ClockKind::fine);
    ASSERT_EQ(result.runs.size(), 1u);
    const RunRecord& run = result.runs.front();
    EXPECT_EQ(run.program, "analyzer-i16-fine");
    EXPECT_EQ(run.clock, ClockKind::fine);
    EXPECT_EQ(run.outcome, Outcome::completed);
    EXPECT_FALSE(run.console.too_small);
    ASSERT_TRUE(run.console.final_line) << read_file(folder.path / "fine" / run.folder / "console.txt");
    EXPECT_EQ(run.console.net_quips, final_line_figure(read_file(folder.path / "fine" / run.folder / "console.txt")));
    EXPECT_FALSE(run.lines.empty());

    const ProgramRun verify = run_program(zorm_command({"verify", "fine"}), folder.path);
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("fine/result.json: valid: analyzer-i16-fine 1 of 1 runs counted"), std::string::npos)
        << verify.out;

    const ProgramRun compare = run_program(zorm_command({"compare", "standard", "fine"}), folder.path);
    EXPECT_EQ(compare.exit_status, 0) << compare.err;
    EXPECT_NE(compare.out.find("\n  B  analyzer-i16-fine: "), std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find(": not comparable: the settings differ: clock A standard, B fine"), std::string::npos)
        << compare.out;

    const ProgramRun check = archive_and_check(folder, {"standard", "fine"});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find(" analyzer-i16-fine: #2 of " + result.date +
                             ": no baseline (no earlier result of its build and settings)\n"),
              std::string::npos)
        << check.out;
}

// What a program needs to load, the footprint zorm's smallest --memory and
// its estimate of sizes allow for, measured on this build: every program
// gets through its banner and probe under that address-space cap.
TEST(ZormEndToEnd, EveryProgramLoadsWithinTheFootprint)
{
    for (const std::string_view program : program_names) {
        SCOPED_TRACE(program);
        ScratchFolder folder;
        RunOptions options;
        options.address_space_limit = static_cast<rlim_t>(program_footprint_bytes);
        options.console_on_terminal = true;
        options.stop_after_line = "Grid: ";
        const std::string path = (std::filesystem::path(ZORM).parent_path() / std::string(program)).string();
        const ProgramRun run = run_program({path}, folder.path, options);
        EXPECT_NE(run.out.find("\nGrid: "), std::string::npos) << run.out << run.err;
    }
}

} // namespace zorm
