// The summary at the end of zorm run: the statistics of each program's
// counted runs, and how many runs a comparison needs while there are fewer.
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/progress.h"
#include "tools/zorm/run/run_findings.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

// Builds one completed record per figure, numbered from 1 in the order given, and leaves every
// field it does not set at its default. That order matters to the drift test below, which reads it
// as the order in time; callers add a disturbance or a side afterwards.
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
    // This run completed but has no figure and is marked too small, so it adds nothing to the
    // statistics: its program is still listed, with 0 counted runs.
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
    // Three runs a side fall short because an exact two-sided rank test of 3 against 3 gives at
    // best p = 2/20 = 0.1, while 4 against 4 can reach 2/70 = 0.029.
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
    // Both the CV and the confidence of an interval are written with a percent sign, so its
    // absence from the whole text rules out either.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
}

TEST(RunSummary, EnoughRunsNeedNoAdviceAndSixGiveTheMediansInterval)
{
    // With six runs, the span from lowest to highest covers the median with confidence 1 - 2/2^6 =
    // 96.9 %; five would give 1 - 2/2^5 = 93.75 %, short of the 95 % asked for.
    const std::string text = summary_text(
        summarize_programs(completed_runs("analyzer-f64", {1000, 1001, 1002, 1003, 1004, 1005}), {"analyzer-f64"}));
    EXPECT_NE(text.find("; interval of the median: 1.000 k to 1.005 k (96.9 % confidence, 95 % asked for)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("--repeat"), std::string::npos) << text;
}

// Below the figures: a drift across a program's runs, the runs other work
// disturbed, and an interleaved result's blocks, B over A.
TEST(RunSummary, NamesDriftDisturbedRunsAndBlocks)
{
    Result separate;
    separate.settings.programs = {"analyzer-f64"};
    separate.runs = completed_runs("analyzer-f64", {1000, 990, 980, 970, 960, 950});
    // Index 4 is run 5, as runs count from 1. The sentence given here is printed as it stands.
    separate.runs[4].disturbance = Disturbance{10.0, 0.2, 0.1, 0.0, 1.0, 2.0, true, "other work took 20 % of CPU 3"};
    // Summarized only once the runs and settings are in place, since the summary is worked out
    // from them.
    separate.programs = summarize_result(separate);
    // Of the 720 orders of six distinct figures, only two are strictly rising or falling, hence p
    // = 2/720 = 0.0028. The disturbed run is therefore still part of the trend: five runs could
    // reach only 2/120 = 0.017.
    EXPECT_EQ(
        findings_text(separate),
        "\nDrift across the runs' order (trend test, p < 0.05):\n  analyzer-f64: the figures fell 4 % from the "
        "first run to the last (p = 0.0028): the machine drifted while it ran; compare interleaved runs (zorm "
        "run --against)\n\nRuns disturbed by other work (more than a twentieth of their CPU):\n  analyzer-f64 run "
        "5: other work took 20 % of CPU 3\n");

    Result interleaved;
    interleaved.settings.programs = {"analyzer-f64"};
    interleaved.settings.repeat = 2;
    interleaved.settings.interleaved = Interleaving{"b", SideOrder::alternating, std::nullopt};
    for (const auto& [side, figures] :
         {std::pair{Side::a, std::vector<double>{1000, 1000}}, std::pair{Side::b, std::vector<double>{900, 1100}}})
        for (RunRecord run : completed_runs("analyzer-f64", figures)) {
            run.side = side;
            // The block pairs a run of A with the run of B of the same number. All of A is
            // appended before B, so position in the list cannot pair them.
            run.block = run.run;
            run.binary.sha256 = side == Side::a ? "aa" : "bb";
            interleaved.runs.push_back(run);
        }
    interleaved.programs = summarize_result(interleaved);
    // The ratios are 900/1000 and 1100/1000, with median 1.000. Six blocks are needed because a
    // paired sign test reaches at best 2/2^6 = 0.031, against 2/2^5 = 0.063 with five. Comparing
    // the whole text also shows that no drift or disturbance section appears.
    EXPECT_EQ(findings_text(interleaved),
              "\nB over A, block by block (zorm compare on this result judges them paired):\n  analyzer-f64: 0.900 "
              "1.100 (2 blocks), median 1.000\n    the paired test needs at least 6 blocks to reach p < 0.05 (zorm run "
              "--repeat 6)\n");
    const std::string summary = summary_text(interleaved.programs);
    EXPECT_NE(summary.find("\nanalyzer-f64 A   2/2 "), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nanalyzer-f64 B   2/2 "), std::string::npos) << summary;
    // Each side has only two runs, yet the advice for separate results stays out: an interleaved
    // result is judged by its blocks.
    EXPECT_EQ(summary.find("--repeat 4"), std::string::npos) << summary;
}

} // namespace zorm
