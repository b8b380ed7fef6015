/*
 * These tests check how results are compared, from the statistics behind a verdict to the text,
 * JSON, Markdown, CSV and gnuplot script made from it. Some build results in memory and hand them
 * to compare_results and the formatters, so each figure behind an expected string is visible in
 * the test. Others run compare_files on the fixture folders and check exit status, messages and
 * output together. The first result given is the reference, A, and the ratios and verdicts checked
 * belong to the second, B. Much of the expected text is matched as exact substrings, so a change
 * of wording or rounding in a formatter shows up here.
 */
#include "tools/zorm/compare/compare.h"
#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/compare/comparison_json.h"
#include "tools/zorm/compare/comparison_picture.h"
#include "tools/zorm/compare/comparison_tables.h"
#include "tools/zorm/compare/comparison_text.h"

#include "harness/files.h"
#include "harness/golden_file.h"
#include "harness/run_program.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zorm {

namespace {

// The two paths below are built from this string, so it must stay defined before them: globals of
// one source file are initialized in the order they are written.
const std::string fixtures = ZORM_FIXTURES;
const std::string a = fixtures + "/compare/a/result.json";
const std::string b = fixtures + "/compare/b/result.json";

// A result whose runs of each program completed with the figures given.
LoadedResult result_with(const std::string& name,
                         const std::vector<std::pair<std::string, std::vector<double>>>& programs)
{
    // Everything not set below keeps its default, so two results made here differ only in host,
    // path, programs and figures until a test changes more.
    LoadedResult loaded{name + "/result.json", {}, std::nullopt};
    loaded.result.host = name;
    for (const auto& [program, figures] : programs) {
        // The program is listed even when its figures are empty. That makes a result which names a
        // program but has no run of it, as the test of programs without counted runs needs.
        loaded.result.settings.programs.push_back(program);
        for (std::size_t i = 0; i < figures.size(); ++i) {
            RunRecord run;
            run.program = program;
            // Runs are numbered from 1, while the index into the figures starts at 0.
            run.run = static_cast<int>(i) + 1;
            run.outcome = Outcome::completed;
            run.console.net_quips = figures[i];
            loaded.result.runs.push_back(run);
        }
    }
    return loaded;
}

// Entry 0 of a program's results is the reference itself and has no verdict, so the figures judged
// against it are at entry 1. The checked at() makes a wrong program index throw instead of reading
// past the end.
const ResultFigures& against_first(const Comparison& comparison, std::size_t program = 0)
{
    return comparison.programs.at(program).results.at(1);
}

} // namespace

struct VerdictCase {
    const char* name;
    std::vector<double> a, b;
    Verdict verdict;
    // Only a substring is looked for, so a case can quote just the part of the output it is about.
    // One that ends in a line break also proves that nothing follows on that line.
    const char* text; // what the comparison's text says of it
};

// Covers the verdicts on both sides of the two conditions for "faster" or "slower": p must be
// below alpha, and the whole interval of the ratio must lie beyond the threshold. Meeting one of
// them is not enough. The criteria are left at their defaults here, which the expected texts show
// as 0.05 and 1 %.
TEST(CompareVerdict, SaysHowSureItIs)
{
    // With five runs a side and no overlap the exact p is 2 / C(10,5) = 2/252 = 0.0079. The
    // interval leaves out 8 of the 252 orderings, which gives 96.8 %; the next narrower one would
    // leave out 14 and reach only 94.4 %, short of the 95 % asked for.
    const std::vector<double> five = {1000, 1002, 1004, 1006, 1008};
    // The smallest p that three against three runs can give is 2 / C(6,3) = 0.1, so even fully
    // separate figures stay inconclusive; four a side can reach 2/70 = 0.029, hence "at least 4
    // runs". In the case of four runs each, one pair is out of order (1012 below 1015), which
    // already raises p to 4/70 = 0.057. The ±3 % of the build against itself is three times the 1
    // % threshold. The last case has a tiny p but a ratio of only 1012/1000, too near the
    // threshold to settle.
    const VerdictCase cases[] = {
        {"separated 3 vs 3",
         {1000, 1002, 1004},
         {1100, 1102, 1104},
         Verdict::inconclusive,
         "1.0998 × A: inconclusive\n     ratio 1.0998, no 95 % interval from 3 against 3 runs; p = 0.1 (exact "
         "Mann-Whitney U); separate results, independent samples\n     p < 0.05 needs at least 4 runs per side; about 4 runs per side would resolve a "
         "difference of this size, at the observed spread of 0.19 % (standard deviation) and the 1 % threshold (zorm "
         "run --repeat 4)\n"},
        {"separated 5 vs 5, faster",
         five,
         {1100, 1102, 1104, 1106, 1108},
         Verdict::faster,
         "1.0996 × A: faster\n     ratio 1.0996, interval 1.0934 to 1.1058 (96.8 % confidence, 95 % asked for) from "
         "5 against 5 runs; p = 0.0079 (exact Mann-Whitney U); separate results, independent samples\n"},
        {"separated 5 vs 5, slower", five, {900, 902, 904, 906, 908}, Verdict::slower, "0.9004 × A: slower\n"},
        {"overlapping within the threshold",
         five,
         {1001, 1003, 1005, 1007, 1009},
         Verdict::no_difference,
         "1.0010 × A: no difference larger than 1 %\n     ratio 1.0010, interval 0.9950 to 1.0070 (96.8 % confidence, "
         "95 % asked for) from 5 against 5 runs; p = 0.69 (exact Mann-Whitney U); separate results, independent samples\n"},
        {"a build against itself, the estimate wandering about the threshold",
         {1000, 1012, 995, 1020, 1003, 990},
         {1008, 997, 1015, 992, 1010, 1001},
         Verdict::inconclusive,
         "p = 0.94 (exact Mann-Whitney U); separate results, independent samples\n     no difference larger than 1 % is in sight: the interval holds 1 and "
         "lies within ±3 %\n"},
        {"one run each",
         {1000},
         {1100},
         Verdict::inconclusive,
         "p < 0.05 needs at least 4 runs per side; the spread, and so the runs per side a difference of this size "
         "needs, is unknown from single runs\n"},
        {"four runs each, the estimate more",
         {1000, 1010, 1005, 1015},
         {1020, 1035, 1025, 1012},
         Verdict::inconclusive,
         "p = 0.057 (exact Mann-Whitney U); separate results, independent samples\n     about 46 runs per side would resolve a difference of this size, at the "
         "observed spread of 0.80 % (standard deviation) and the 1 % threshold (zorm run --repeat 46)\n"},
        {"more runs than the estimate asks",
         {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1001},
         {1010, 1014, 1009, 1013, 1011, 1012, 1015, 1010, 1012, 1013, 1011, 1016},
         Verdict::inconclusive,
         "p < 0.0001 (exact Mann-Whitney U); separate results, independent samples\n\nWhat differs"},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The ratio expected is the quotient of the medians, B over A: 1104 / 1004 = 1.0996 for
        // the faster case and 904 / 1004 = 0.9004 for the slower. More net QUIPS is better, so a
        // ratio above 1 reads as faster.
        const std::vector<LoadedResult> results = {result_with("a", {{"analyzer-f64", c.a}}),
                                                   result_with("b", {{"analyzer-f64", c.b}})};
        const Comparison comparison = compare_results(results, {}, DifferentSettings::not_comparable);
        // The comparison is optional, so its presence is asserted before it is dereferenced; a
        // failure here ends the test instead of reading an empty optional.
        ASSERT_TRUE(against_first(comparison).comparison);
        EXPECT_EQ(against_first(comparison).comparison->verdict, c.verdict);
        const std::string text = comparison_text(results, comparison);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // Only a side with fewer runs than the test can work with is told so.
        EXPECT_EQ(text.find("needs at least 4 runs per side") != std::string::npos, c.a.size() < 4 || c.b.size() < 4)
            << text;
    }
}

// The runs that would resolve a difference are advised from the spread and
// threshold they come from, and not once the runs are as many.
TEST(CompareVerdict, RunsAdviceAddsUp)
{
    struct AdviceCase {
        const char* name;
        // In order: the runs a side has, the fewest with which p can fall below alpha, the
        // estimate of runs that would resolve the difference, the observed spread as a fraction,
        // and whether a difference larger than the threshold is in sight at all. The estimate and
        // the spread are empty when single runs show no spread.
        RunsAdvice advice;
        std::vector<std::string> phrases;
        // The same advice in the short form used for a table cell; a dash stands for nothing to
        // advise.
        const char* cell;
    };
    // Alpha first, then the threshold, both as fractions. A threshold other than the default
    // proves that the phrases take it from the criteria: "5 % threshold", and ±15 % as three times
    // that.
    const ComparisonCriteria five_percent{0.05, 0.05};
    // Twelve runs against an estimate of 9 give no phrase, since more runs are not the remedy
    // there. An estimate equal to most_runs_estimated is a ceiling and not a count, so it reads
    // "10000 or more" and comes without a --repeat command. When nothing is in sight the estimate
    // of 50 is not mentioned either.
    const AdviceCase cases[] = {
        {"too few runs for the test",
         {3, 4, 4, 0.006, true},
         {"p < 0.05 needs at least 4 runs per side",
          "about 4 runs per side would resolve a difference of this size, at the observed spread of 0.60 % (standard "
          "deviation) and the 5 % threshold (zorm run --repeat 4)"},
         "at least 4 runs per side for p < 0.05; about 4 runs per side (spread 0.60 %, threshold 5 %)"},
        {"the price of a threshold at the spread",
         {4, 4, 98, 0.057, true},
         {"about 98 runs per side would resolve a difference of this size, at the observed spread of 5.7 % (standard "
          "deviation) and the 5 % threshold (zorm run --repeat 98)"},
         "about 98 runs per side (spread 5.7 %, threshold 5 %)"},
        {"runs enough by the estimate", {12, 4, 9, 0.01, true}, {}, "–"},
        {"beyond estimating",
         {6, 4, most_runs_estimated, 0.02, true},
         {"a difference this close to the threshold needs 10000 or more runs per side to resolve, at the observed "
          "spread of 2.0 % (standard deviation) and the 5 % threshold"},
         "10000 or more runs per side (spread 2.0 %, threshold 5 %)"},
        {"nothing in sight",
         {6, 4, 50, 0.01, false},
         {"no difference larger than 5 % is in sight: the interval holds 1 and lies within ±15 %"},
         "none more: no difference larger than 5 % in sight"},
        {"single runs",
         {1, 4, std::nullopt, std::nullopt, true},
         {"p < 0.05 needs at least 4 runs per side",
          "the spread, and so the runs per side a difference of this size needs, is unknown from single runs"},
         "at least 4 runs per side for p < 0.05; unknown: single runs show no spread"},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms are compared whole, not by substring, so an extra or missing phrase fails as
        // well as a changed one.
        EXPECT_EQ(advice_phrases(c.advice, five_percent), c.phrases);
        EXPECT_EQ(runs_needed_cell(c.advice, five_percent), c.cell);
    }
}

// The same ten figures are judged under two sets of criteria. Their ratio is 1034 / 1004 = 1.0299,
// which lies inside ±5 % but beyond ±1 %, so the verdict turns from "no difference" to "faster"
// with the criteria alone.
TEST(CompareVerdict, AlphaAndThresholdAreStatedAndApplied)
{
    const std::vector<LoadedResult> results = {result_with("a", {{"analyzer-f64", {1000, 1002, 1004, 1006, 1008}}}),
                                               result_with("b", {{"analyzer-f64", {1030, 1032, 1034, 1036, 1038}}})};
    const Comparison strict = compare_results(results, {0.05, 0.05}, DifferentSettings::not_comparable);
    EXPECT_EQ(against_first(strict).comparison->verdict, Verdict::no_difference);
    const std::string text = comparison_text(results, strict);
    EXPECT_NE(text.find("faster or slower only when p < 0.05 and the whole interval of the ratio (at least 95 % "
                        "confidence) lies beyond ±5 %\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("no difference larger than 5 %"), std::string::npos) << text;
    const Comparison loose = compare_results(results, {0.1, 0.01}, DifferentSettings::not_comparable);
    EXPECT_EQ(against_first(loose).comparison->verdict, Verdict::faster);
    const std::string loose_text = comparison_text(results, loose);
    EXPECT_NE(loose_text.find("(at least 90 % confidence)"), std::string::npos) << loose_text;
    // Asking for only 90 % allows a narrower interval: it leaves out 24 of the 252 orderings of
    // five against five runs, giving 90.5 %. The text states both numbers because so few runs
    // offer only certain levels of confidence, seldom the one asked for.
    EXPECT_NE(loose_text.find("(90.5 % confidence, 90 % asked for)"), std::string::npos) << loose_text;
}

// Gathers the cases where a side has little or nothing to compare: identical single runs, a
// program that only B ran, and a program whose only run in B does not count. The last two must
// differ in wording, "not run in A" against "has no counted run", as the remedies differ.
TEST(CompareVerdict, ItselfOtherProgramsAndProgramsWithoutCountedRuns)
{
    // These locals hide the fixture paths of the same names for the rest of the test.
    LoadedResult a = result_with("a", {{"analyzer-f64", {1000}}, {"analyzer-i32", {300, 301}}});
    LoadedResult b = result_with("b", {{"analyzer-f64", {1000}}, {"analyzer-i64", {700}}, {"analyzer-i32", {}}});
    // This run completed but is marked too small, so it is among the runs and not among the
    // counted ones. It is added by hand because result_with makes a counted run of every figure it
    // is given.
    RunRecord small;
    small.program = "analyzer-i32";
    small.run = 1;
    small.outcome = Outcome::completed;
    small.console.too_small = true;
    b.result.runs.push_back(small);
    const std::vector<LoadedResult> results = {a, b};
    const Comparison comparison = compare_results(results, {}, DifferentSettings::not_comparable);
    ASSERT_EQ(comparison.programs.size(), 3u);
    // The rows do not follow the order in which either result lists its programs: analyzer-i64,
    // which only B has, comes before analyzer-f64. The indexes used below depend on this order.
    EXPECT_EQ(comparison.programs[0].program, "analyzer-i64");
    EXPECT_EQ(comparison.programs[1].program, "analyzer-f64");
    // Equal figures on both sides are "no difference" even from a single run each, where any other
    // pair of single runs would be inconclusive. With p = 1 and no interval, the verdict rests on
    // the figures being the same.
    EXPECT_EQ(against_first(comparison, 1).comparison->verdict, Verdict::no_difference);
    EXPECT_DOUBLE_EQ(against_first(comparison, 1).comparison->test.p, 1.0);
    const std::string text = comparison_text(results, comparison);
    const std::string expected[] = {
        "analyzer-i64\n  A  not run in this result\n  B  700.0 net QUIPS, median of 1 counted of 1 runs: not "
        "comparable: not run in A\n",
        "  B  1.000 k net QUIPS, median of 1 counted of 1 runs, 1.0000 × A: no difference: the same figures on both "
        "sides\n     ratio 1.0000, no 95 % interval from 1 against 1 runs; p = 1 (exact Mann-Whitney U); separate results, independent samples\n",
        "analyzer-i32\n  A  300.5 net QUIPS, median of 2 counted of 2 runs (300.0 to 301.0)\n  B  no counted run (1 "
        "runs): not comparable: B has no counted run (1 runs, too small)\n",
    };
    for (const std::string& part : expected)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
}

// Results that differ in a setting their figures depend on by construction
// are not comparable, naming the setting, unless judged all the same on
// request; and then the verdict says so. Pinned to another CPU is pinned
// alike.
TEST(CompareSettings, LikeIsComparedWithLike)
{
    struct SettingCase {
        // For the settings that do bar a comparison this is also the name expected in the JSON's
        // different_settings, so it has to match what the comparison calls the setting and is not
        // a free label.
        const char* name;
        std::function<void(Result&)> change; // of B
        // Null marks a change that must not stand in the way of a comparison; the loop then
        // expects an ordinary verdict under both rules.
        const char* named;                   // how the verdict names the setting
        const char* row;                     // the row of "What differs" that names it
    };
    const SettingCase cases[] = {
        {"memory cap", [](Result& b) { b.settings.memory_bytes = 64 << 20; }, "memory cap A none, B 64 MiB",
         "  settings: memory cap\n    A: none\n    B: 64 MiB\n"},
        {"pinning", [](Result& b) { b.settings.cpu.reset(); }, "pinning A pinned to one CPU, B unpinned (--cpu none)",
         "  settings: pinning\n    A: pinned to one CPU\n    B: unpinned (--cpu none)\n"},
        {"clock",
         [](Result& b) {
             // The clock is part of the program's name, so the setting, the list of programs and
             // each run are changed together. A result whose clock and program names disagree
             // counts as not having run the program, and the case would then test absence instead
             // of a differing setting.
             b.settings.clock = ClockKind::fine;
             for (std::string& program : b.settings.programs)
                 program = program_with_clock(program, ClockKind::fine);
             for (RunRecord& run : b.runs) {
                 run.program = program_with_clock(run.program, ClockKind::fine);
                 run.clock = ClockKind::fine;
             }
         },
         "clock A standard, B fine", "  settings: clock\n    A: standard\n    B: fine\n"},
        {"another CPU pinned to", [](Result& b) { b.settings.cpu = 7; }, nullptr, nullptr},
    };
    // The figures are fully separate, with a ratio of 904 / 1004 = 0.9004. Whenever B is not
    // called slower, the settings are therefore the reason and not the statistics.
    const std::vector<double> a_runs = {1000, 1002, 1004, 1006, 1008};
    const std::vector<double> b_runs = {900, 902, 904, 906, 908};
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both results get the same name, and so the same host and path, which leaves the change
        // made to B as the difference between them apart from their figures.
        std::vector<LoadedResult> results = {result_with("a", {{"analyzer-f64", a_runs}}),
                                             result_with("a", {{"analyzer-f64", b_runs}})};
        // Both are pinned before the change is applied, since the pinning case works by clearing
        // B's CPU and the last case by moving it from 3 to 7. Done afterwards, this would undo
        // both.
        for (LoadedResult& loaded : results)
            loaded.result.settings.cpu = 3;
        c.change(results[1].result);
        // Each change is tried under both rules: the first must withhold the verdict and the
        // second must give it with a remark. Text and JSON come from the same Comparison, so the
        // two are also checked against each other.
        for (const DifferentSettings rule : {DifferentSettings::not_comparable, DifferentSettings::judged}) {
            const Comparison comparison = compare_results(results, {}, rule);
            ASSERT_EQ(comparison.programs.size(), 1u);
            const ResultFigures& b = against_first(comparison);
            const std::string text = comparison_text(results, comparison);
            const nlohmann::json json = nlohmann::json::parse(comparison_json(results, comparison));
            const nlohmann::json& b_json = json["programs"][0]["results"][1];
            // The rule itself is recorded in the JSON, so a reader can tell a verdict given on
            // request from one between like settings, even when no setting differs.
            EXPECT_EQ(json["allow_different_settings"], rule == DifferentSettings::judged);
            EXPECT_EQ(b_json["program"], b.program);
            if (c.named == nullptr) {
                EXPECT_EQ(b.comparison->verdict, Verdict::slower) << text;
                EXPECT_TRUE(b_json["different_settings"].empty());
                EXPECT_EQ(text.find("although the settings differ"), std::string::npos) << text;
                continue;
            }
            EXPECT_NE(text.find(c.row), std::string::npos) << text;
            // Exactly one entry, so a single change, such as the clock with its renamed programs,
            // is not reported as several settings.
            ASSERT_EQ(b_json["different_settings"].size(), 1u);
            EXPECT_EQ(b_json["different_settings"][0]["setting"], c.name);
            // B's own median and range are still printed under this rule; what is withheld is
            // whatever relates B to A.
            if (rule == DifferentSettings::not_comparable) {
                EXPECT_EQ(b.comparison->verdict, Verdict::not_comparable);
                EXPECT_EQ(b.not_comparable, std::string("the settings differ: ") + c.named +
                                                " (like is compared with like; --allow-different-settings judges "
                                                "them all the same)");
                // Neither a ratio nor statistics, which would invite the comparison.
                EXPECT_FALSE(b.ratio);
                EXPECT_NE(
                    text.find("runs (900.0 to 908.0): not comparable: the settings differ: " + std::string(c.named)),
                    std::string::npos)
                    << text;
                EXPECT_EQ(b_json["verdict"], "not comparable");
                EXPECT_EQ(b_json["not_comparable"], b.not_comparable);
                EXPECT_TRUE(b_json["ratio_to_first"].is_null());
                EXPECT_TRUE(b_json["statistics"].is_null());
            } else {
                EXPECT_EQ(b.comparison->verdict, Verdict::slower);
                EXPECT_NE(text.find("0.9004 × A: slower, although the settings differ (" + std::string(c.named) +
                                    "): judged as --allow-different-settings asks\n"),
                          std::string::npos)
                    << text;
                EXPECT_EQ(b_json["verdict"], "slower");
                EXPECT_TRUE(b_json["not_comparable"].is_null());
            }
        }
    }
}

// A standard result and a fine-clock one meet in one row of their program,
// each under its build's name; the clock keeps them apart.
TEST(CompareSettings, EachResultsBuildOfAProgramIsNamed)
{
    // The fine build has a name of its own, yet both must land in one row under the standard name,
    // or they would look like two unrelated programs each run by one side only.
    std::vector<LoadedResult> results = {result_with("a", {{"analyzer-i16", {300, 301}}}),
                                         result_with("b", {{"analyzer-i16-fine", {700, 701}}})};
    // Setting the clock to match the "-fine" name is what makes B's runs count for this row; the
    // second half of the test takes it away again.
    results[1].result.settings.clock = ClockKind::fine;
    const Comparison comparison = compare_results(results, {}, DifferentSettings::not_comparable);
    ASSERT_EQ(comparison.programs.size(), 1u);
    EXPECT_EQ(comparison.programs[0].program, "analyzer-i16");
    EXPECT_EQ(against_first(comparison).program, "analyzer-i16-fine");
    const std::string text = comparison_text(results, comparison);
    EXPECT_NE(text.find("analyzer-i16\n  A  300.5 net QUIPS, median of 2 counted of 2 runs (300.0 to 301.0)\n  B  "
                        "analyzer-i16-fine: 700.5 net QUIPS, median of 2 counted of 2 runs (700.0 to 701.0): not "
                        "comparable: the settings differ: clock A standard, B fine"),
              std::string::npos)
        << text;
    // A result that holds another build of the program than its clock's
    // ran none of this row.
    results[1].result.settings.clock = ClockKind::standard;
    // The more lenient rule is used here, so B's absence cannot come from a refusal over settings:
    // it follows from the program's name not fitting the clock.
    const Comparison apart = compare_results(results, {}, DifferentSettings::judged);
    EXPECT_FALSE(apart.programs[0].results[1].present);
}

// Two results of the same program under different memory caps: the caps
// come first, then where the sweeps stopped, and the pinned CPU, which only
// happened to differ, last.
TEST(CompareDifferences, NamesTheLikelyCauseFirst)
{
    std::vector<LoadedResult> results = {result_with("a", {{"analyzer-f64", {1000}}}),
                                         result_with("b", {{"analyzer-f64", {900}}})};
    // In bytes: 300 << 20 is 314572800 and 200 << 20 is 209715200, the exact values the difference
    // must keep beside the rounded "300 MiB" and "200 MiB".
    const std::int64_t caps[] = {300 << 20, 200 << 20};
    for (std::size_t r = 0; r < 2; ++r) {
        Result& result = results[r].result;
        result.settings.memory_bytes = caps[r];
        result.settings.cpu = static_cast<int>(r) + 3;
        // The same on both sides, so no "machine: processor" entry may appear in the list, while
        // the host, taken from the result's name, does differ.
        result.context.processor = "Same CPU";
        // The text contains the CPU's number, so it differs between the results merely because
        // they were pinned to different CPUs.
        result.environment = {{"frequency", "CPU " + std::to_string(r + 3) + " has no cpufreq", ""}};
        RunRecord& run = result.runs.front();
        run.console.memory_limited = true;
        // The shift only reuses 300 and 200 as convenient, distinct numbers; the output reads them
        // as subintervals, not as MiB.
        run.console.memory_limited_at = caps[r] >> 20;
        run.lines = {{0.004, 2000.0, 8.0, 4, 336}, {0.001, 1000.0, 1.0, 2, 168}};
        // Path, hash and whether it is zorm's own build. The path is the same for both, so the
        // binary entry comes from the hash and the build flag.
        run.binary = {"/usr/bin/analyzer-f64", r == 0 ? "aa" : "bb", r == 0};
    }
    const Comparison comparison = compare_results(results, {}, DifferentSettings::not_comparable);
    std::vector<std::string> names;
    for (const Difference& difference : comparison.differences)
        names.push_back(std::string(difference_kind_name(difference.kind)) + ": " + difference.name);
    // Compared as a whole list, so the order is tested along with the entries, and an additional
    // difference fails the test too.
    EXPECT_EQ(names, (std::vector<std::string>{"settings: memory cap", "binary: analyzer-f64", "sweep: analyzer-f64",
                                               "machine: host", "environment: frequency", "incidental: pinned CPU"}));
    const std::string text = comparison_text(results, comparison);
    // The text shortens the values to MiB, while the Comparison keeps the byte counts; the check
    // after this one covers that fuller form.
    EXPECT_NE(text.find("  settings: memory cap\n    A: 300 MiB\n    B: 200 MiB\n"), std::string::npos) << text;
    // Machines read the values as recorded.
    EXPECT_EQ(comparison.differences.front().values,
              (std::vector<std::string>{"300 MiB (314572800 bytes)", "200 MiB (209715200 bytes)"}));
    EXPECT_NE(text.find("  binary: analyzer-f64\n    A: SHA-256 aa (zorm's build)\n    B: SHA-256 bb (not zorm's "
                        "build)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  sweep: analyzer-f64\n    A: memory limited at 300 subintervals, largest size 4\n    B: "
                        "memory limited at 200 subintervals, largest size 4\n"),
              std::string::npos)
        << text;
}

// The two fixtures hold three runs of each program: too few on each side for
// any verdict but "inconclusive".
TEST(CompareFiles, GivesEachVerdictAndTheContextThatDiffers)
{
    // A is given as a folder and B as the file inside one: both ways of naming a result have to
    // work.
    const CommandOutcome outcome = compare_files({fixtures + "/compare/a", b}, {});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
    // One of A's analyzer-i32 runs failed, so its median is that of the two left, (300.0 + 301.0)
    // / 2 = 300.5 M, and the failure shows up under "What differs" as well. B's ratio is then
    // 311.0 / 300.5 = 1.0349. An inconclusive result is still a successful comparison, with exit
    // status 0.
    const std::string expected_rows[] = {
        "analyzer-i64\n  A  705.0 M net QUIPS, median of 3 counted of 3 runs (700.0 M to 710.0 M)\n"
        "  B  712.0 M net QUIPS, median of 3 counted of 3 runs (702.0 M to 720.0 M), 1.0099 × A: inconclusive\n",
        "analyzer-f64\n  A  805.0 M net QUIPS, median of 3 counted of 3 runs (800.0 M to 810.0 M)\n"
        "  B  885.0 M net QUIPS, median of 3 counted of 3 runs (880.0 M to 890.0 M), 1.0994 × A: inconclusive\n",
        "analyzer-i32\n  A  300.5 M net QUIPS, median of 2 counted of 3 runs (300.0 M to 301.0 M)\n"
        "  B  311.0 M net QUIPS, median of 3 counted of 3 runs (310.0 M to 312.0 M), 1.0349 × A: inconclusive\n",
        "What differs, most likely cause first:\n  sweep: analyzer-i32\n    A: memory limited at 5 subintervals, "
        "largest size 4 (2 runs); failed, no data line (1 run)\n    B: memory limited at 5 subintervals, largest size "
        "4\n  machine: host\n    A: alpha\n    B: beta\n  machine: processor\n"
        "    A: Example CPU A @ 3.0GHz\n    B: Example CPU B @ 3.5GHz\n",
    };
    for (const std::string& row : expected_rows)
        EXPECT_NE(outcome.text.find(row), std::string::npos) << row << "\n---\n" << outcome.text;
    EXPECT_EQ(outcome.text.find("compile_flags"), std::string::npos) << "the same on both sides";
}

// Also shows that options arrive as text and are converted: "2.5" is a percentage and is reported
// as 2.5 in threshold_percent, although the criteria hold the threshold as a fraction.
TEST(CompareFiles, JsonHoldsTheSameComparison)
{
    CompareOptions options;
    options.json = true;
    options.alpha = "0.1";
    options.threshold = "2.5";
    const CommandOutcome outcome = compare_files({a, b}, options);
    ASSERT_EQ(outcome.exit_status, 0) << outcome.text;
    const nlohmann::json document = nlohmann::json::parse(outcome.text);
    EXPECT_EQ(document["schema"], compare_json_schema);
    EXPECT_EQ(document["alpha"], 0.1);
    EXPECT_EQ(document["threshold_percent"], 2.5);
    ASSERT_EQ(document["programs"].size(), 3u);
    const nlohmann::json& f64 = document["programs"][1];
    EXPECT_EQ(f64["program"], "analyzer-f64");
    // At alpha 0.1 three runs per side are enough: p = 0.1 is not below it, though.
    EXPECT_EQ(f64["results"][1]["verdict"], "inconclusive");
    EXPECT_NEAR(f64["results"][1]["ratio_to_first"].get<double>(), 885.0 / 805.0, 1e-12);
    EXPECT_NEAR(f64["results"][1]["statistics"]["p"].get<double>(), 0.1, 1e-12);
    EXPECT_EQ(f64["results"][1]["statistics"]["exact"], true);
    EXPECT_EQ(f64["results"][1]["statistics"]["runs_to_reach_alpha"], 4);
    EXPECT_TRUE(f64["results"][1]["statistics"]["ratio_interval"].is_null());
    // In net QUIPS, not in M. The runs are 880, 885 and 890 M, so the sample deviation is the root
    // of (25 + 0 + 25) / 2, which is 5 M; dividing by 3 would give about 4.08 M.
    EXPECT_EQ(f64["results"][1]["standard_deviation"], 5000000.0);
    // The first result is the reference, so its verdict and statistics are null, not a comparison
    // with itself.
    EXPECT_TRUE(f64["results"][0]["verdict"].is_null());
    EXPECT_TRUE(f64["results"][0]["statistics"].is_null());
    // Entry 0 is the sweep of analyzer-i32, which ranks before the machine as a likely cause, so
    // the host comes second.
    EXPECT_EQ(document["differences"][1]["kind"], "machine");
    EXPECT_EQ(document["differences"][1]["name"], "host");
}

// Each form compare prints in, of the two fixtures, against a file it must
// write byte for byte (tests/golden/), and the one that --format names.
TEST(CompareFiles, EachFormatWritesItsGoldenFile)
{
    std::vector<LoadedResult> results;
    for (const std::string& path : {a, b}) {
        Checked<LoadedResult> read = read_result_file(path);
        ASSERT_TRUE(read.value) << read.problem;
        // Named as a command line in the fixtures' folder names them.
        read.value->path = path.substr(fixtures.size() + 1);
        results.push_back(std::move(*read.value));
    }
    const Comparison comparison = compare_results(results, {});
    const std::filesystem::path golden = std::string(ZORM_GOLDEN);
    const std::pair<const char*, std::string> forms[] = {
        {"comparison.txt", comparison_text(results, comparison)},
        {"comparison.json", comparison_json(results, comparison)},
        {"comparison.md", comparison_markdown(results, comparison)},
        {"comparison.csv", comparison_csv(results, comparison)},
    };
    for (const auto& [name, text] : forms) {
        SCOPED_TRACE(name);
        EXPECT_EQ(golden_mismatch(text, golden / name), "");
    }
    // The results are read again because compare_files prints the paths as they were given, while
    // those above were shortened. The golden files fix what the formatters write; this second half
    // proves that --format picks the right one.
    const std::vector<LoadedResult> as_named = read_result_files({a, b}).results;
    const Comparison of_named = compare_results(as_named, {});
    const std::pair<const char*, std::string> printed[] = {
        {"text", comparison_text(as_named, of_named)},
        {"json", comparison_json(as_named, of_named)},
        {"markdown", comparison_markdown(as_named, of_named)},
        {"csv", comparison_csv(as_named, of_named)},
    };
    for (const auto& [name, text] : printed) {
        SCOPED_TRACE(name);
        CompareOptions options;
        options.format = name;
        const CommandOutcome outcome = compare_files({a, b}, options);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.messages;
        // Only the plain text is not flagged as a document; the other three forms are.
        EXPECT_EQ(outcome.document, std::string(name) != "text");
        EXPECT_EQ(outcome.text, text);
    }
}

// The shorthand --json may be combined with --format only when both mean the same. The steps share
// one options object, so each expectation depends on the assignments before it.
TEST(CompareFiles, JsonIsAFormatAndGoesWithNoOther)
{
    CompareOptions options;
    options.json = true;
    EXPECT_EQ(compare_format(options).value, CompareFormat::json);
    options.format = "json";
    EXPECT_EQ(compare_format(options).value, CompareFormat::json);
    options.format = "markdown";
    EXPECT_EQ(compare_format(options).problem, "--json is --format json, so not with --format markdown");
    options.json = false;
    EXPECT_EQ(compare_format(options).value, CompareFormat::markdown);
    options.format = "html";
    EXPECT_EQ(compare_format(options).problem, "--format html: not one of text, json, markdown, csv");
    // The same refusal has to come out of the whole command, with the program's name in front and
    // exit status 2.
    const CommandOutcome refused = compare_files({a, b}, options);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_TRUE(refused.messages.starts_with("zorm compare: --format html: ")) << refused.messages;
}

// Tells two kinds of failure apart by exit status: 2 for a command line that cannot be used, such
// as a single file or a bad number, and 1 for a well-formed one whose file cannot be read.
TEST(CompareFiles, BadCommandLinesAndUnreadableFiles)
{
    EXPECT_EQ(compare_files({a}, {}).exit_status, 2);
    struct BadOption {
        // A pointer to a member lets one loop set either alpha or the threshold.
        std::string CompareOptions::*option;
        std::string value;
        std::string message; // how the one line begins
    };
    // The whole value has to be a number, so "1%" and "0.05 " with its trailing space are refused,
    // not read up to the first odd character. Infinity and NaN are refused although usual number
    // parsers accept them. Alpha excludes both its ends, while the threshold may be 0.
    const BadOption bad_options[] = {
        {&CompareOptions::alpha, "1.5",
         "zorm compare: --alpha 1.5: not a number between 0 and 1 (both excluded); usage: "},
        {&CompareOptions::alpha, "0", "zorm compare: --alpha 0: not a number between 0 and 1 (both excluded); usage: "},
        {&CompareOptions::alpha, "1", "zorm compare: --alpha 1: "},
        {&CompareOptions::alpha, "five", "zorm compare: --alpha five: "},
        {&CompareOptions::alpha, "nan", "zorm compare: --alpha nan: "},
        {&CompareOptions::alpha, "0.05 ", "zorm compare: --alpha 0.05 : "},
        {&CompareOptions::threshold, "-1", "zorm compare: --threshold -1: not a percentage of 0 or more; usage: "},
        {&CompareOptions::threshold, "1%", "zorm compare: --threshold 1%: "},
        {&CompareOptions::threshold, "inf", "zorm compare: --threshold inf: "},
        {&CompareOptions::threshold, "", "zorm compare: --threshold : "},
    };
    for (const auto& [option, value, message] : bad_options) {
        CompareOptions options;
        options.*option = value;
        const CommandOutcome outcome = compare_files({a, b}, options);
        EXPECT_EQ(outcome.exit_status, 2) << message;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the expected text.
        EXPECT_EQ(outcome.messages.rfind(message, 0), 0u) << outcome.messages;
        EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1) << outcome.messages;
        EXPECT_EQ(outcome.text, "");
    }
    // Zero is the lowest threshold allowed, the counterpart to the refused -1 above.
    CompareOptions no_threshold;
    no_threshold.threshold = "0";
    EXPECT_EQ(compare_files({a, b}, no_threshold).exit_status, 0);
    const CommandOutcome outcome = compare_files({a, "/nonexistent/result.json"}, {});
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_NE(outcome.messages.find("/nonexistent/result.json: cannot open"), std::string::npos) << outcome.messages;
}

// Titles come from the files and reach gnuplot only quoted.
TEST(ComparePicture, QuotesEverythingFromTheFilesAndDraws)
{
    std::vector<LoadedResult> results;
    for (const std::string& path : {a, b}) {
        Checked<LoadedResult> reading = read_result_file(path);
        ASSERT_TRUE(reading.value) << reading.problem;
        results.push_back(*reading.value);
    }
    const std::string script =
        comparison_picture_script(results, compare_results(results, {}, DifferentSettings::not_comparable),
                                  Picture{"compare.png", PictureFormat::png, 1024, 900});
    EXPECT_NE(script.find("title 'B / A analyzer-f64'"), std::string::npos) << script;
    // The ratio is written in full precision, 885 / 805 = 1.0993788819875776, not with the four
    // decimals of the text. The script is checked before gnuplot is run, so these checks count
    // even where it is not installed.
    EXPECT_NE(script.find("$ratio1 << EOD\n336 1.0993788819875776\n"), std::string::npos) << script;

    ScratchFolder folder;
    const std::string picture = (folder.path / "compare.png").string();
    const CommandOutcome outcome = compare_files({a, b}, {.picture_path = picture});
    // This comes before the exit status is checked, so a machine without gnuplot skips the
    // drawing, while other failures to draw still fail the test.
    if (outcome.messages.find("gnuplot not found") != std::string::npos)
        GTEST_SKIP() << "gnuplot is not installed";
    EXPECT_EQ(outcome.exit_status, 0) << outcome.messages;
    // A rough lower bound that rules out an empty or barely started picture; what is drawn is not
    // checked.
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

} // namespace zorm

namespace zorm {

// A result that does not verify is named with its first fault, and no
// verdict rests on it; the kernel's checks only with --verify.
TEST(CompareFiles, WithholdsTheVerdictsOfResultsThatDoNotVerify)
{
    const std::string forged = fixtures + "/forged/result.json";
    ScratchFolder folder;
    // The fixture is copied first because both its RESULTS and its result.json are edited below,
    // and the other tests read the original.
    std::filesystem::copy(fixtures + "/compare/b", folder.path / "b", std::filesystem::copy_options::recursive);
    // A Quality one off in a run and its RESULTS: only the kernel tells.
    const std::filesystem::path results = folder.path / "b/analyzer-f64/1/RESULTS";
    std::string text = read_file(results);
    // The replacement is as long as the text it replaces, so the columns stay aligned. If the text
    // were not found, replace would throw for a position past the end, so the test cannot go on
    // with an unedited file.
    text.replace(text.find("            3 "), 14, "            4 ");
    write_file(results, text);
    nlohmann::ordered_json edited = nlohmann::ordered_json::parse(read_file(folder.path / "b/result.json"));
    // Changed to match RESULTS. With only one of the two edited, the files would contradict each
    // other, and that could be noticed without the kernel.
    edited["runs"][0]["lines"][0]["quality"] = 4.0;
    write_file(folder.path / "b/result.json", edited.dump(1));
    const std::string kernel_forged = (folder.path / "b").string();
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool verify;
        int exit_status;
        std::vector<std::string> text;
    };
    // The two middle entries of interest are the same edited folder with and without --verify:
    // without it the comparison passes as inconclusive with status 0, with it the recomputed
    // quality of 3 contradicts the recorded 4. Unlike a difference in settings, a result that does
    // not verify keeps its ratio in the text and loses only the verdict.
    const Case cases[] = {
        {"B forged",
         {a, forged},
         false,
         1,
         {"B: " + forged + " (alpha, 2026-12-22T22:00:00Z)\n   not verified: " + forged + ":runs[0].folder: ",
          "  B  845.2 M net QUIPS, median of 3 counted of 3 runs (840.0 M to 850.5 M), 1.0500 × A: not "
          "comparable: B is not verified\n"}},
        {"A forged", {forged, b}, false, 1, {"A: " + forged, "1.0470 × A: not comparable: A is not verified\n"}},
        {"a Quality off, without the kernel", {a, kernel_forged}, false, 0, {"1.0994 × A: inconclusive\n"}},
        {"a Quality off, with --verify",
         {a, kernel_forged},
         true,
         1,
         {"   not verified: " + kernel_forged +
              "/result.json:runs[0].lines:1: Quality 4 is not the quality "
              "improvement 3 that ",
          "1.0994 × A: not comparable: B is not verified\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareOptions options;
        options.verify = c.verify;
        const CommandOutcome outcome = compare_files(c.paths, options);
        EXPECT_EQ(outcome.exit_status, c.exit_status) << outcome.messages;
        for (const std::string& expected : c.text)
            EXPECT_NE(outcome.text.find(expected), std::string::npos) << expected << "\n---\n" << outcome.text;
        // The messages must mention the failed verification exactly when the status is 1, so an
        // unverified result is never reported by the status alone.
        EXPECT_EQ(outcome.messages.find("not verified") != std::string::npos, c.exit_status == 1) << outcome.messages;
    }
    CompareOptions json;
    json.json = true;
    const nlohmann::json document = nlohmann::json::parse(compare_files({a, forged}, json).text);
    EXPECT_EQ(document["results"][0]["verified"], true);
    EXPECT_EQ(document["results"][1]["verified"], false);
    // The text names only the first fault of a result, while the JSON lists them, and the forged
    // fixture has more than one.
    EXPECT_GT(document["results"][1]["faults"].size(), 1u);
    // Index 1 is analyzer-f64, as analyzer-i64 comes first in the programs of these fixtures.
    EXPECT_EQ(document["programs"][1]["results"][1]["verdict"], "not comparable");
    EXPECT_EQ(document["programs"][1]["results"][1]["not_comparable"], "B is not verified");
}

} // namespace zorm
