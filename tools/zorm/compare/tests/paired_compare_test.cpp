// An interleaved result compared with itself side by side: side B against
// side A block by block (the paired design), and what differs names the
// machine's state: a drift across a result's runs, disturbed runs, when
// separate results of one host were made.
#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/compare/comparison_json.h"
#include "tools/zorm/compare/comparison_tables.h"
#include "tools/zorm/compare/comparison_text.h"
#include "tools/zorm/result/summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace zorm {

namespace {

// Sets only what these tests need: a completed outcome, a run number and one net_quips figure.
// Everything else in the record keeps its default, so a test that needs a side, a block or a
// disturbance sets it afterwards.
RunRecord counted_run(const std::string& program, int run, double figure)
{
    RunRecord record;
    record.program = program;
    record.run = run;
    record.outcome = Outcome::completed;
    record.console.net_quips = figure;
    return record;
}

// An interleaved result of analyzer-f64 whose blocks gave these figures,
// side A's and side B's, as read from interleaved/result.json.
LoadedResult interleaved(const std::vector<double>& a, const std::vector<double>& b)
{
    LoadedResult loaded{"interleaved/result.json", {}, std::nullopt};
    Result& result = loaded.result;
    result.host = "node";
    result.date = "2026-12-22T22:00:00Z";
    result.settings.programs = {"analyzer-f64"};
    // The block count is taken from a alone, and b is indexed with the same i without a check, so
    // b must hold at least as many figures as a.
    result.settings.repeat = static_cast<int>(a.size());
    result.settings.interleaved = Interleaving{"other", SideOrder::alternating, std::nullopt};
    result.sides = {{Side::a, {"/a"}, false, "", "", "", ""}, {Side::b, {"/b"}, false, "", "", "", ""}};
    for (std::size_t i = 0; i < a.size(); ++i)
        for (const auto& [side, figure] : {std::pair{Side::a, a[i]}, std::pair{Side::b, b[i]}}) {
            // Both sides of a block share the run number, counted from 1. Side A's record is
            // pushed before side B's in each block, whatever order the settings name.
            RunRecord run = counted_run("analyzer-f64", static_cast<int>(i) + 1, figure);
            run.side = side;
            // The block number is what ties the two sides together: a[i] and b[i] both land in
            // block i + 1.
            run.block = run.run;
            result.runs.push_back(run);
        }
    return loaded;
}

// The machine slowed by 3 % from block to block; B's figure is A's times
// factor in every block, within ±0.2 %.
std::pair<std::vector<double>, std::vector<double>> drifting(double factor)
{
    std::vector<double> a, b;
    for (int i = 0; i < 6; ++i) {
        // The slowdown is linear in the first level: block 0 gives 1.0e9 and block 5 about 0.85e9.
        // The sine adds a small deterministic wobble, so the expected figures below are the same
        // on every run.
        const double level = 1.0e9 * (1.0 - 0.03 * i) * (1.0 + 0.002 * std::sin(2.1 * i));
        a.push_back(level);
        // B is derived from A's level in the same block, so the drift cancels in b / a and leaves
        // factor times the cosine term. With factor 1.0 the block ratios run from about 0.9981 to
        // 1.0020, which are the interval bounds expected below.
        b.push_back(level * factor * (1.0 + 0.002 * std::cos(1.7 * i)));
    }
    return {a, b};
}

} // namespace

TEST(ComparePaired, AnInterleavedResultIsJudgedBlockByBlock)
{
    struct Case {
        const char* name;
        double factor;
        Verdict paired;
        Verdict separate; // what the same runs would give as two separate results
        const char* text;
        // The unrounded p, which the JSON must carry; the text shows it rounded. With 6 blocks
        // there are 64 sign patterns: B slower in all of them gives 2/64 = 0.03125. With equal
        // builds the rank sums are 12 and 9, which gives 54/64 = 0.84375.
        double p;
    };
    const Case cases[] = {
        {"the same build on both sides, the machine drifting", 1.0, Verdict::no_difference, Verdict::inconclusive,
         "0.9994 × A: no difference larger than 1 %\n     paired ratio 1.0002, interval 0.9981 to 1.0020 (96.9 % "
         "confidence, 95 % asked for) from 6 blocks; p = 0.84 (exact Wilcoxon signed-rank); interleaved, paired by "
         "block\n",
         0.84375},
        {"side B a tenth slower, the machine drifting", 0.9, Verdict::slower, Verdict::inconclusive,
         "0.8995 × A: slower\n     paired ratio 0.9002, interval 0.8983 to 0.9018 (96.9 % confidence, 95 % asked "
         "for) from 6 blocks; p = 0.031 (exact Wilcoxon signed-rank); interleaved, paired by block\n",
         0.03125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [a, b] = drifting(c.factor);
        // One loaded result becomes two columns, A first. The indices 0 and 1 used from here on
        // rely on that order.
        const std::vector<LoadedResult> columns = split_sides({interleaved(a, b)});
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_EQ(columns[0].side, Side::a);
        EXPECT_EQ(columns[1].side, Side::b);
        const Comparison comparison = compare_results(columns, {});
        const ResultFigures& against_a = comparison.programs.at(0).results.at(1);
        // An assertion that ends the test, because the next line dereferences paired.
        ASSERT_TRUE(against_a.paired);
        EXPECT_EQ(against_a.paired->verdict, c.paired);
        // The independent-samples verdict is kept beside the paired one. It stays inconclusive
        // even at factor 0.9, since the drift spreads each side's figures over about 15 %, more
        // than the tenth being looked for.
        EXPECT_EQ(against_a.comparison->verdict, c.separate);
        EXPECT_EQ(judgement_of(against_a).design, Design::interleaved);

        const std::string text = comparison_text(columns, comparison);
        EXPECT_NE(text.find("A: interleaved/result.json, side A (zorm's own folder, then PATH) (node, "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("B: interleaved/result.json, side B (other) (node, "), std::string::npos) << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // Both sides drifted alike: nothing differs in the machine's state.
        EXPECT_EQ(text.find("state: drift"), std::string::npos) << text;

        // Parsing throws on malformed output, so this also checks that the document is valid JSON.
        const nlohmann::json document = nlohmann::json::parse(comparison_json(columns, comparison));
        const nlohmann::json& row = document["programs"][0]["results"][1];
        EXPECT_EQ(document["results"][1]["side"], "B");
        EXPECT_EQ(row["verdict"], verdict_name(c.paired));
        EXPECT_EQ(row["statistics"]["design"], "interleaved, paired by block");
        EXPECT_EQ(row["statistics"]["blocks"], 6);
        EXPECT_EQ(row["statistics"]["block_ratios"].size(), 6u);
        // The paired design has no u, and the key must then read as null rather than carry a
        // number.
        EXPECT_EQ(row["statistics"]["u"], nullptr);
        EXPECT_NEAR(row["statistics"]["p"].get<double>(), c.p, 1e-12);
        // The smallest two-sided p from n blocks is 2 / 2^n: 5 blocks reach only 0.0625, 6 reach
        // 0.03125, the first below 0.05.
        EXPECT_EQ(row["statistics"]["runs_to_reach_alpha"], 6);
        EXPECT_EQ(row["statistics"]["as_separate_results"]["design"], "separate results, independent samples");
        EXPECT_EQ(row["statistics"]["as_separate_results"]["blocks"], nullptr);
        EXPECT_EQ(row["statistics"]["as_separate_results"]["verdict"], verdict_name(c.separate));

        // The tables judge by the same design: the paired verdict, its design.
        const std::string markdown = comparison_markdown(columns, comparison);
        EXPECT_NE(markdown.find("| B | interleaved/result.json | B | node | "), std::string::npos) << markdown;
        EXPECT_NE(markdown.find(" | interleaved, paired by block |\n"), std::string::npos) << markdown;
        const std::string csv = comparison_csv(columns, comparison);
        EXPECT_NE(csv.find(",B,interleaved/result.json,node,2026-12-22T22:00:00Z,B,true,6,6,"), std::string::npos)
            << csv;
        // The design's name contains a comma, so its cell must be quoted or the row would gain a
        // column.
        EXPECT_NE(csv.find("," + std::string(verdict_name(c.paired)) + ",,1,\"interleaved, paired by block\","),
                  std::string::npos)
            << csv;
    }
}

TEST(ComparePaired, TooFewBlocksSayHowManyTheTestNeeds)
{
    // B is lower in all four blocks, the clearest outcome possible, and still p is 2/16 = 0.125.
    // The widest interval would cover only 87.5 %, hence no 95 % interval and an inconclusive
    // verdict despite a tenth's difference.
    const std::vector<double> a = {1.0e9, 1.0e9, 1.0e9, 1.0e9};
    const std::vector<double> b = {0.9e9, 0.91e9, 0.9e9, 0.89e9};
    const std::vector<LoadedResult> columns = split_sides({interleaved(a, b)});
    const std::string text = comparison_text(columns, compare_results(columns, {}));
    // The expected text stops after "blocks; ", so the wording that follows it is not pinned here.
    EXPECT_NE(text.find("0.9000 × A: inconclusive\n     paired ratio 0.9000, no 95 % interval from 4 blocks; p = 0.12 "
                        "(exact Wilcoxon signed-rank); interleaved, paired by block\n     p < 0.05 needs at least 6 "
                        "blocks; "),
              std::string::npos)
        << text;
}

TEST(CompareState, DriftDisturbanceAndDatesAreNamed)
{
    LoadedResult first{"first/result.json", {}, std::nullopt};
    LoadedResult second{"second/result.json", {}, std::nullopt};
    // Host and program are the same in both, so the differences in state come from what is set
    // below: dates, figures and the disturbance.
    for (LoadedResult* loaded : {&first, &second}) {
        loaded->result.host = "node";
        loaded->result.settings.programs = {"analyzer-f64"};
    }
    first.result.date = "2026-12-22T22:00:00Z";
    // Past midnight on purpose of the arithmetic: 22:00 to 00:05 the next day must come out as 2 h
    // 5 min.
    second.result.date = "2026-12-23T00:05:00Z";
    // The first's figures fall run by run; the second's stay level.
    for (int i = 0; i < 6; ++i) {
        // From 1000 down to 950 without a rise. A strictly falling order is one of 720 orders of
        // six runs, and counting both directions gives 2/720, the p = 0.0028 expected in the text.
        first.result.runs.push_back(counted_run("analyzer-f64", i + 1, 1000.0 - 10.0 * i));
        // Alternates between 1001 and 999, so the figures vary without a trend.
        second.result.runs.push_back(counted_run("analyzer-f64", i + 1, 1000.0 + (i % 2 == 0 ? 1.0 : -1.0)));
    }
    // Index 2 is run 3, as runs are numbered from 1. The closing string reappears word for word in
    // the report; its "CPU 3" is unrelated to the run's number. This must follow the loop that
    // fills the runs.
    second.result.runs[2].disturbance =
        Disturbance{10.0, 0.25, 0.1, 0.0, 1.0, 2.0, true, "other work took 25 % of CPU 3"};
    // The list copies both results, so changes to first or second after this point would not reach
    // the comparison.
    const std::vector<LoadedResult> results = {first, second};
    const Comparison comparison = compare_results(results, {});
    EXPECT_TRUE(comparison.programs.at(0).results.at(0).drift.trend);
    EXPECT_FALSE(comparison.programs.at(0).results.at(1).drift.trend);
    const std::string text = comparison_text(results, comparison);
    // Each part is searched for separately, so the order of the sections and the text between them
    // are left open. A failure prints the missing part and then the whole report.
    for (const std::string& part :
         {std::string("     B had 1 counted run disturbed by other work and A none: the difference may be the "
                      "disturbance's\n"),
          std::string("  state: drift of analyzer-f64\n    A: the figures fell 4 % from the first run to the last (p = "
                      "0.0028): the machine drifted while it ran; compare interleaved runs (zorm run --against)\n    "
                      "B: no trend\n"),
          std::string("  state: disturbed runs of analyzer-f64\n    A: none\n    B: 1 of 6 counted runs: run 3 other "
                      "work took 25 % of CPU 3\n"),
          std::string("  state: date\n    A: 2026-12-22T22:00:00Z\n    B: 2026-12-23T00:05:00Z (2 h 5 min after A)\n")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
    const nlohmann::json document = nlohmann::json::parse(comparison_json(results, comparison));
    EXPECT_EQ(document["programs"][0]["results"][0]["drift"]["trend"], true);
    EXPECT_EQ(document["programs"][0]["results"][1]["disturbed_runs"], 1);
}

} // namespace zorm
