// zorm run with the real programs: analyzer-i16, too small to time on a fast
// machine, and analyzer-f64 under an address-space cap that ends its sweep as
// memory limited after a minute or two; each twice. result.json must hold
// exactly what their consoles and RESULTS files hold.
#include "tools/results/results_file.h"
#include "tools/zorm/result/result_json.h"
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

} // namespace

TEST(ZormEndToEnd, ResultJsonAgreesWithTheConsolesAndTheDataFiles)
{
    ScratchFolder folder;
    const std::filesystem::path out = folder.path / "out";
    const char* path = std::getenv("PATH");
    const ProgramRun run = run_program(zorm_command({"run", "analyzer-i16", "analyzer-f64", "--repeat", "2",
                                                     "--memory", "200000K", "--out", out.string()}),
                                       folder.path, {"PATH=" + std::string(path == nullptr ? "/usr/bin:/bin" : path)});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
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
        EXPECT_EQ(record.mode, OutputMode::column);
        const std::string console = read_file(out / record.folder / "console.txt");
        EXPECT_NE(run.out.find(console), std::string::npos) << "the console is shown whole as it came";
        EXPECT_EQ(record.net_quips, final_line_figure(console));

        const std::string results_path = (out / record.folder / "RESULTS").string();
        const Checked<ResultsFile> parsed = parse_results(results_path, read_file(results_path));
        ASSERT_TRUE(parsed.value) << parsed.problem;
        const ResultsFile& results = *parsed.value;
        ASSERT_EQ(record.lines.size(), results.lines.size());
        for (std::size_t i = 0; i < results.lines.size(); ++i) {
            EXPECT_EQ(record.lines[i].time, results.lines[i].time);
            EXPECT_EQ(record.lines[i].quips, results.lines[i].quips);
            EXPECT_EQ(record.lines[i].quality, results.lines[i].quality);
            EXPECT_EQ(static_cast<double>(record.lines[i].subintervals), results.lines[i].integ);
            EXPECT_EQ(static_cast<double>(record.lines[i].bytes), results.lines[i].memory);
        }
        if (record.program == "analyzer-i16") {
            EXPECT_TRUE(record.too_small);
            EXPECT_TRUE(record.lines.empty());
        } else {
            EXPECT_TRUE(record.memory_limited) << console;
            EXPECT_FALSE(record.lines.empty());
            EXPECT_EQ(record.retimings, static_cast<int>(std::count(console.begin(), console.end(), '#')));
            ASSERT_TRUE(record.net_quips);
            f64_figures.push_back(*record.net_quips);
        }
    }
    ASSERT_EQ(f64_figures.size(), 2u);
    const ProgramSummary& f64 = result.programs[1];
    EXPECT_EQ(f64.program, "analyzer-f64");
    EXPECT_EQ(f64.counted_runs, 2);
    const double median = (f64_figures[0] + f64_figures[1]) / 2;
    EXPECT_EQ(f64.median_net_quips, median);
    EXPECT_DOUBLE_EQ(f64.spread_percent.value_or(-1.0), std::fabs(f64_figures[0] - f64_figures[1]) / median * 100);
    EXPECT_EQ(result.programs[0].counted_runs, 0);
    EXPECT_TRUE(std::filesystem::exists(out / "quips.png"));
}

} // namespace zorm
