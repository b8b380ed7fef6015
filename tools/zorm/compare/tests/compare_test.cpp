#include "tools/zorm/compare/compare.h"

#include "tests/support/files.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zorm {

namespace {

const std::string fixtures = ZORM_FIXTURES;
const std::string a = fixtures + "/compare/a/result.json";
const std::string b = fixtures + "/compare/b/result.json";

ProgramSummary runs_between(int counted, double low, double high)
{
    ProgramSummary figures;
    figures.counted_runs = counted;
    figures.runs = counted;
    figures.min_net_quips = low;
    figures.max_net_quips = high;
    figures.median_net_quips = (low + high) / 2;
    return figures;
}

} // namespace

struct VerdictCase {
    ProgramSummary first, other;
    const char* verdict;
};

TEST(CompareVerdict, CountsADifferenceOnlyWhenTheRangesShowIt)
{
    const VerdictCase cases[] = {
        {runs_between(3, 100, 110), runs_between(3, 111, 120), "faster"},
        {runs_between(3, 100, 110), runs_between(5, 80, 99), "slower"},
        {runs_between(3, 100, 110), runs_between(3, 110, 120), verdict_within},
        {runs_between(3, 100, 110), runs_between(3, 90, 130), verdict_within},
        {runs_between(2, 100, 110), runs_between(3, 200, 210), verdict_too_few},
        {runs_between(3, 100, 110), runs_between(0, 0, 0), verdict_too_few},
    };
    for (const VerdictCase& c : cases)
        EXPECT_EQ(verdict_of(c.first, c.other), c.verdict);
}

// The two fixtures hold three runs of each program: analyzer-f64 is faster
// on B, analyzer-i64's ranges overlap, and one of A's analyzer-i32 runs failed.
TEST(CompareFiles, GivesEachVerdictAndTheContextThatDiffers)
{
    const CommandOutcome outcome = compare_files({fixtures + "/compare/a", b}, {});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
    const std::string expected_rows[] = {
        "analyzer-i64\n  A  705000000 net QUIPs, median of 3 counted of 3 runs (700000000 to 710000000)\n"
        "  B  712000000 net QUIPs, median of 3 counted of 3 runs (702000000 to 720000000), 1.010 × A: within the runs' spread\n",
        "analyzer-f64\n  A  805000000 net QUIPs, median of 3 counted of 3 runs (800000000 to 810000000)\n"
        "  B  885000000 net QUIPs, median of 3 counted of 3 runs (880000000 to 890000000), 1.099 × A: faster\n",
        "analyzer-i32\n  A  300500000 net QUIPs, median of 2 counted of 3 runs (300000000 to 301000000)\n"
        "  B  311000000 net QUIPs, median of 3 counted of 3 runs (310000000 to 312000000), 1.035 × A: too few runs to tell\n",
        "Context that differs:\n  host\n    A: alpha\n    B: beta\n  processor\n    A: Example CPU A @ 3.0GHz\n"
        "    B: Example CPU B @ 3.5GHz\n",
    };
    for (const std::string& row : expected_rows)
        EXPECT_NE(outcome.text.find(row), std::string::npos) << row << "\n---\n" << outcome.text;
    EXPECT_EQ(outcome.text.find("compile_flags"), std::string::npos) << "the same on both sides";
}

TEST(CompareFiles, JsonHoldsTheSameComparison)
{
    const CommandOutcome outcome = compare_files({a, b}, {.picture_path = {}, .json = true});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.text;
    const nlohmann::json document = nlohmann::json::parse(outcome.text);
    ASSERT_EQ(document["programs"].size(), 3u);
    EXPECT_EQ(document["programs"][1]["program"], "analyzer-f64");
    EXPECT_EQ(document["programs"][1]["results"][1]["verdict"], "faster");
    EXPECT_NEAR(document["programs"][1]["results"][1]["ratio_to_first"].get<double>(), 885.0 / 805.0, 1e-12);
    EXPECT_TRUE(document["programs"][1]["results"][0]["verdict"].is_null());
    EXPECT_EQ(document["context_differences"][1]["name"], "processor");
}

TEST(CompareFiles, BadCommandLinesAndUnreadableFiles)
{
    EXPECT_EQ(compare_files({a}, {}).exit_status, 2);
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
        comparison_picture_script(results, compare_results(results), Picture{"compare.png", PictureFormat::png, 1024, 900});
    EXPECT_NE(script.find("title 'B / A analyzer-f64'"), std::string::npos) << script;
    EXPECT_NE(script.find("$ratio1 << EOD\n336 1.1000000028862849\n"), std::string::npos) << script;

    ScratchFolder folder;
    const std::string picture = (folder.path / "compare.png").string();
    const CommandOutcome outcome = compare_files({a, b}, {.picture_path = picture});
    if (outcome.messages.find("gnuplot not found") != std::string::npos)
        GTEST_SKIP() << "gnuplot is not installed";
    EXPECT_EQ(outcome.exit_status, 0) << outcome.messages;
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

} // namespace zorm
