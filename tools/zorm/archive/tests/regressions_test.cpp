// zorm archive check on histories made through result.json's writer: a 5 %
// drop in the newest result is a regression (exit status 1), noise alone is
// nothing, only the same build (or the tagged results) make the baseline,
// and --json says the same for machines.
#include "harness/files.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/archive_command.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace zorm {

namespace {

// Five runs around level, spread by a deterministic noise within ±0.3 %.
std::vector<double> runs_around(double level, int seed)
{
    // The seed shifts the sine by five steps, so seed 0 uses steps 0 to 4 and seed 1 uses 5 to 9.
    // Two results at one level therefore differ, yet the figures are the same whenever the test
    // runs, which keeps the expected ratios stable.
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r)
        runs.push_back(level * (1.0 + 0.003 * std::sin(1.3 * (seed * 5 + r) + 0.7)));
    return runs;
}

// An archive in a scratch folder, filled one result at a time. The folder must stay declared
// before the archive path, whose initializer reads it. The counter runs across hosts and sets the
// date, the noise and the file name together, so a result's number in the archive can be read off
// the order of the calls.
struct History {
    ScratchFolder folder;
    std::string archive = (folder.path / "archive.sqlite").string();
    int added = 0;

    // One result of the host, dated a day after the one before it.
    void add(const std::string& host, double level, const std::vector<std::string>& tags = {},
             const std::string& flags = "-O3")
    {
        char date[32];
        // The day is the count plus one, so the twelfth result is dated 2026-11-12. More than 30
        // results would run past the end of November.
        std::snprintf(date, sizeof date, "2026-11-%02dT10:00:00Z", added + 1);
        const Result result =
            synthetic_result(host, date, {{"analyzer-f64", runs_around(level, added)}}, "Example CPU @ 3.0GHz", flags);
        // The counter moves on here, after the date and the noise have used its old value. Raising
        // it earlier would put them out of step.
        const std::filesystem::path path = folder.path / ("result" + std::to_string(added++) + ".json");
        write_file(path, result_to_json_text(result));
        AddRequest request;
        request.results = {path.string()};
        request.tags = tags;
        request.verify = false;
        const CommandOutcome outcome = archive_add(archive, request);
        // A failed assertion leaves this function only; the test that called it goes on.
        ASSERT_EQ(outcome.exit_status, exit_done) << outcome.messages;
    }
};

} // namespace

TEST(ArchiveCheck, FindsAFivePercentDropAndNothingInNoise)
{
    History history;
    for (int i = 0; i < 6; ++i)
        history.add("steady", 1e9);
    for (int i = 0; i < 5; ++i)
        history.add("dropped", 1e9);
    // Six steady and five dropped results come before this one, which makes it #12. Its baseline
    // is the five of its own host, at five runs each: 25 counted runs.
    history.add("dropped", 0.95e9);

    const CommandOutcome outcome = archive_check(history.archive, {});
    EXPECT_EQ(outcome.exit_status, exit_failed) << outcome.text;
    // Two checks of two lines each and the summary make five lines. The dropped host comes first
    // although steady was added first.
    const std::vector<std::string> lines = lines_of(outcome.text);
    // Each check, and under it the threshold it was judged with.
    ASSERT_EQ(lines.size(), 5u) << outcome.text;
    // Only the start of the ratio is compared, since the noise moves its later digits.
    EXPECT_TRUE(lines[0].starts_with("dropped analyzer-f64: #12 of 2026-11-12T10:00:00Z against 5 results before it "
                                     "of its build (25 counted runs): ratio 0.95"))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(": slower  REGRESSION")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("  threshold 1 %: --threshold 1 %, above the noise floor ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("steady analyzer-f64: #6 of 2026-11-06T10:00:00Z against 5 results")) << lines[2];
    EXPECT_EQ(lines[2].find("REGRESSION"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("IMPROVEMENT"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[4], "1 regression, 0 improvements (2 checks, 0 without a baseline)");

    // Narrowed to the steady host, the same archive passes: the other host's regression no longer
    // counts towards the exit status.
    CheckRequest steady_only;
    steady_only.host = "steady";
    const CommandOutcome noise = archive_check(history.archive, steady_only);
    EXPECT_EQ(noise.exit_status, exit_done) << noise.text;
    EXPECT_NE(noise.text.find("0 regressions, 0 improvements (1 check, 0 without a baseline)"), std::string::npos)
        << noise.text;
}

TEST(ArchiveCheck, TheBaselineIsTheSameBuildOrTheTaggedResults)
{
    History history;
    // Before the upgrade, tagged; after it, another build at the same level.
    for (int i = 0; i < 3; ++i)
        history.add("node", 1.1e9, {"old-kernel"}, "-O2");
    // The level falls from 1.1e9 to 1e9, a ratio of about 0.909. That is a regression only if the
    // two builds are compared with each other.
    for (int i = 0; i < 3; ++i)
        history.add("node", 1e9);

    // Its own build's history: the -O2 results do not count.
    CheckRequest own;
    // Ten results are allowed but just two qualify: the newest is the one judged, and the three of
    // -O2 are another build. Two times five runs gives the 10 counted.
    own.history = 10;
    const CommandOutcome against_build = archive_check(history.archive, own);
    EXPECT_EQ(against_build.exit_status, exit_done) << against_build.text;
    EXPECT_NE(against_build.text.find("against 2 results before it of its build (10 counted runs)"), std::string::npos)
        << against_build.text;

    CheckRequest tagged;
    // The tag replaces the rule of the same build, so the three -O2 results become the baseline,
    // with 15 runs.
    tagged.baseline_tag = "old-kernel";
    const CommandOutcome against_tag = archive_check(history.archive, tagged);
    EXPECT_EQ(against_tag.exit_status, exit_failed) << against_tag.text;
    EXPECT_NE(against_tag.text.find("against 3 results tagged old-kernel (15 counted runs): ratio 0.90"),
              std::string::npos)
        << against_tag.text;
    EXPECT_NE(against_tag.text.find("  REGRESSION\n"), std::string::npos) << against_tag.text;

    // A tag that nothing carries leaves the result unjudged. It is counted apart from the checks
    // and does not fail the command.
    CheckRequest absent;
    absent.baseline_tag = "no-such-tag";
    const CommandOutcome without = archive_check(history.archive, absent);
    EXPECT_EQ(without.exit_status, exit_done);
    EXPECT_NE(without.text.find(": no baseline (no other result tagged no-such-tag)\n"), std::string::npos)
        << without.text;
    EXPECT_NE(without.text.find("(0 checks, 1 without a baseline)"), std::string::npos) << without.text;
}

TEST(ArchiveCheck, SaysTheSameAsJson)
{
    History history;
    for (int i = 0; i < 5; ++i)
        history.add("node", 1e9);
    // A rise of 5 % is reported as an improvement, and the exit status stays that of success.
    history.add("node", 1.05e9);
    history.add("lonely", 1e9);

    CheckRequest request;
    request.compare.json = true;
    const CommandOutcome outcome = archive_check(history.archive, request);
    EXPECT_EQ(outcome.exit_status, exit_done) << outcome.text;
    // The parser throws on anything but one whole JSON document, so stray text in the output would
    // fail the test here.
    const nlohmann::json document = nlohmann::json::parse(outcome.text);
    EXPECT_EQ(document["baseline"]["previous_results"], 5);
    EXPECT_EQ(document["regressions"], 0);
    ASSERT_EQ(document["checks"].size(), 2u);
    // Hosts are in order of name, so lonely comes first though it was added last. With no earlier
    // result of its own it has a null verdict.
    const nlohmann::json& lonely = document["checks"][0];
    EXPECT_EQ(lonely["host"], "lonely");
    EXPECT_TRUE(lonely["verdict"].is_null());
    EXPECT_EQ(lonely["finding"], "no baseline");
    const nlohmann::json& node = document["checks"][1];
    EXPECT_EQ(node["host"], "node");
    EXPECT_EQ(node["program"], "analyzer-f64");
    EXPECT_EQ(node["result"], 6);
    // The baseline is named newest first.
    EXPECT_EQ(node["baseline_results"], (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(node["baseline_runs"], 25);
    EXPECT_EQ(node["verdict"], "faster");
    EXPECT_EQ(node["finding"], "improvement");
    // The tolerance leaves room for the noise in both the newest runs and the baseline.
    EXPECT_NEAR(node["ratio"].get<double>(), 1.05, 0.005);
    EXPECT_LT(node["interval"]["low"].get<double>(), node["ratio"].get<double>());
    EXPECT_LT(node["p"].get<double>(), 0.05);
    EXPECT_TRUE(node["exact"].get<bool>());
}

} // namespace zorm
