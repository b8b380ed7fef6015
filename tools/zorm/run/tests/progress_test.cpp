// The summary at the end of zorm run: the statistics of each program's
// counted runs, and how many runs a comparison needs while there are fewer.
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/progress.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

std::vector<RunRecord> completed_runs(const std::string& program, const std::vector<double>& figures)
{
    std::vector<RunRecord> runs;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        RunRecord run;
        run.program = program;
        run.run = static_cast<int>(i) + 1;
        run.outcome = Outcome::completed;
        run.console.net_quips = figures[i];
        runs.push_back(run);
    }
    return runs;
}

} // namespace

TEST(RunSummary, GivesTheStatisticsAndHowToGetAComparableResult)
{
    std::vector<RunRecord> runs = completed_runs("analyzer-f64", {1000, 1010, 990});
    RunRecord small;
    small.program = "analyzer-i16";
    small.outcome = Outcome::completed;
    small.console.too_small = true;
    runs.push_back(small);
    const std::string text = summary_text(summarize_programs(runs, {"analyzer-f64", "analyzer-i16"}));
    // By hand: mean 1000, standard deviation sqrt(200 / 2) = 10, CV 1 %.
    EXPECT_NE(text.find("  analyzer-f64: 3 counted runs, median 1.000 k, mean 1.000 k ± 10.00 (CV 1.0 %), 990.0 to "
                        "1.010 k; interval of the median: needs 6 runs\n  analyzer-i16: 0 counted runs\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("each side needs at least 4 counted runs per program: with fewer, no difference can reach p < "
                        "0.05. Run zorm run --repeat 4 (or more) on each machine, then zorm compare.\n"),
              std::string::npos)
        << text;
}

// A single run shows its figure and no spread, as no spread is there.
TEST(RunSummary, ASingleRunShowsNoSpread)
{
    const std::string text =
        summary_text(summarize_programs(completed_runs("analyzer-f64", {1840238812.136888}), {"analyzer-f64"}));
    EXPECT_NE(text.find("analyzer-f64     1/1            1.840 G        -"), std::string::npos) << text;
    EXPECT_NE(text.find("  analyzer-f64: 1 counted run, median 1.840 G; interval of the median: needs 6 runs\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
}

TEST(RunSummary, EnoughRunsNeedNoAdviceAndSixGiveTheMediansInterval)
{
    const std::string text = summary_text(
        summarize_programs(completed_runs("analyzer-f64", {1000, 1001, 1002, 1003, 1004, 1005}), {"analyzer-f64"}));
    EXPECT_NE(text.find("; interval of the median: 1.000 k to 1.005 k (96.9 % confidence, 95 % asked for)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("--repeat"), std::string::npos) << text;
}

} // namespace zorm
