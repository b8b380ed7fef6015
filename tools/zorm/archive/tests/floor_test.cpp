// The noise floor: from a host's A/A interleaved results where it has them,
// else from the changes between its results of one build; archive check and
// compare --archive judge with the larger of it and the threshold, and
// archive floor shows it. Histories are made through result.json's writer.
#include "harness/files.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/archive/noise_floor.h"
#include "tools/zorm/compare/compare.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace zorm {

namespace {

FloorPoint point(double median, const std::string& build = "b1", std::optional<double> same_build = std::nullopt)
{
    FloorPoint made;
    made.median = median;
    made.build = build;
    made.same_build_ratio = same_build;
    return made;
}

// Five runs within ±0.1 % of level.
std::vector<double> runs_at(double level)
{
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r)
        runs.push_back(level * (1.0 + 0.001 * std::sin(1.7 * r)));
    return runs;
}

struct Archive {
    ScratchFolder folder;
    std::string path = (folder.path / "archive.sqlite").string();
    int added = 0;

    void add(const Result& result)
    {
        const std::filesystem::path file = folder.path / ("result" + std::to_string(added++) + ".json");
        write_file(file, result_to_json_text(result));
        AddRequest request;
        request.results = {file.string()};
        request.verify = false;
        const CommandOutcome outcome = archive_add(path, request);
        ASSERT_EQ(outcome.exit_status, exit_done) << outcome.messages;
    }

    std::string date() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "2026-11-%02dT10:00:00Z", added + 1);
        return text;
    }

    void add_at(const std::string& host, double level)
    {
        add(synthetic_result(host, date(), {{"analyzer-f64", runs_at(level)}}));
    }
};

} // namespace

TEST(NoiseFloor, FromAARunsElseFromConsecutiveResultsOfOneBuild)
{
    // Results 4 % apart, one after the other: a typical change of 4 %.
    const std::vector<FloorPoint> wandering = {point(100), point(104), point(100), point(104)};
    NoiseFloor floor = noise_floor(wandering);
    EXPECT_EQ(floor.basis, FloorBasis::consecutive_results);
    EXPECT_EQ(floor.values, 3);
    ASSERT_TRUE(floor.fraction);
    EXPECT_NEAR(*floor.fraction, 0.04, 1e-12);

    // A new build starts anew: its step is no noise.
    EXPECT_EQ(noise_floor({point(100), point(100), point(120, "b2"), point(120, "b2")}).basis, FloorBasis::none);
    // Too few changes give none.
    EXPECT_EQ(noise_floor({point(100), point(104), point(100)}).fraction, std::nullopt);

    // Three A/A results are preferred to the medians, whatever those say.
    std::vector<FloorPoint> with_aa = wandering;
    for (const double ratio : {1.005, 0.99, 1.02})
        with_aa.push_back(point(100, "b1", ratio));
    floor = noise_floor(with_aa);
    EXPECT_EQ(floor.basis, FloorBasis::same_build_results);
    EXPECT_EQ(floor.values, 3);
    EXPECT_NEAR(*floor.fraction, 0.01 / 0.99, 1e-12); // the median |log ratio| is |log 0.99|
    EXPECT_EQ(floor_basis_text(floor), "the median gap between the two sides of its 3 A/A interleaved results");

    // Only the newest results count: an old unsteady spell is forgotten.
    std::vector<FloorPoint> long_history;
    for (int i = 0; i < 30; ++i)
        long_history.push_back(point(i < 10 ? (i % 2 == 0 ? 100 : 150) : (i % 2 == 0 ? 100 : 101)));
    EXPECT_NEAR(*noise_floor(long_history).fraction, 0.01, 1e-12);

    EXPECT_EQ(choose_threshold(0.01, floor, "node").threshold, *floor.fraction);
    EXPECT_TRUE(choose_threshold(0.01, floor, "node").floor_used);
    EXPECT_EQ(choose_threshold(0.05, floor, "node").said,
              "threshold 5 %: --threshold 5 %, above the noise floor 1 % of node (the median gap between the two "
              "sides of its 3 A/A interleaved results)");
}

// A host whose results wander by 4 % from one to the next: a newest result 3 %
// slower is a regression by the threshold, but within this host's floor.
TEST(NoiseFloor, ArchiveCheckJudgesWithTheLargerOfThresholdAndFloor)
{
    Archive archive;
    for (int i = 0; i < 6; ++i)
        archive.add_at("wandering", i % 2 == 0 ? 1.0e9 : 1.04e9);
    archive.add_at("wandering", 0.97e9);
    for (int i = 0; i < 6; ++i)
        archive.add_at("steady", 1.0e9 * (1.0 + 0.0005 * i));
    archive.add_at("steady", 0.97e9);

    CheckRequest request;
    request.compare.json = true;
    const CommandOutcome outcome = archive_check(archive.path, request);
    const nlohmann::json document = nlohmann::json::parse(outcome.text);
    ASSERT_EQ(document["checks"].size(), 2u) << outcome.text;
    const nlohmann::json& steady = document["checks"][0];
    const nlohmann::json& wandering = document["checks"][1];
    EXPECT_EQ(steady["host"], "steady");
    EXPECT_EQ(steady["finding"], "regression");
    EXPECT_EQ(steady["threshold_from"], "--threshold");
    EXPECT_EQ(wandering["host"], "wandering");
    EXPECT_NE(wandering["finding"], "regression") << outcome.text;
    EXPECT_EQ(wandering["threshold_from"], "noise floor");
    EXPECT_NEAR(wandering["noise_floor"]["percent"].get<double>(), 4.0, 0.2);
    EXPECT_EQ(outcome.exit_status, exit_failed); // the steady host regressed

    const CommandOutcome text = archive_check(archive.path, {});
    EXPECT_NE(text.text.find("\n  threshold 4 %: the noise floor 4 % of wandering (the median change between 6 of its "
                             "results of one build, one after the other), above --threshold 1 %\n"),
              std::string::npos)
        << text.text;
}

TEST(NoiseFloor, AAResultsOfAHostGiveItsFloorAndArchiveFloorShowsIt)
{
    Archive archive;
    // Three A/A results whose sides lay 2 % apart, and an A/B one, which is no noise.
    for (const double gap : {1.02, 0.98, 1.02})
        archive.add(synthetic_interleaved_result("node", archive.date(), "analyzer-f64", runs_at(1e9),
                                                 runs_at(1e9 * gap), true));
    archive.add(
        synthetic_interleaved_result("node", archive.date(), "analyzer-f64", runs_at(1e9), runs_at(0.5e9), false));
    for (int i = 0; i < 4; ++i)
        archive.add_at("other", 1.0e9);

    const CommandOutcome outcome = archive_floor(archive.path, {});
    EXPECT_EQ(outcome.exit_status, exit_done) << outcome.messages;
    EXPECT_EQ(outcome.text,
              "node analyzer-f64 (no memory cap, unpinned): 2 %, the median gap between the two sides of its 3 A/A "
              "interleaved results\n"
              "other analyzer-f64 (no memory cap, unpinned): 0 %, the median change between 4 of its results of one "
              "build, one after the other\n");
    // An interleaved result stands in the history by its side A: the A/B
    // result's side B, half as fast, is no figure of this host's history.
    const CommandOutcome trend = archive_trend(archive.path, {"analyzer-f64", "node", ""});
    EXPECT_EQ(trend.text.find("50000"), std::string::npos) << trend.text;

    const CommandOutcome none = archive_floor(archive.path, {"nowhere", ""});
    EXPECT_EQ(none.text, "no result in the archive\n");
}

TEST(NoiseFloor, CompareWithAnArchiveSaysWhichThresholdItUsed)
{
    Archive archive;
    for (int i = 0; i < 6; ++i)
        archive.add_at("wandering", i % 2 == 0 ? 1.0e9 : 1.04e9);
    const std::string a = (archive.folder.path / "a.json").string();
    const std::string b = (archive.folder.path / "b.json").string();
    write_file(a, result_to_json_text(
                      synthetic_result("wandering", "2026-12-01T10:00:00Z", {{"analyzer-f64", runs_at(1.0e9)}})));
    write_file(b, result_to_json_text(
                      synthetic_result("wandering", "2026-12-02T10:00:00Z", {{"analyzer-f64", runs_at(0.97e9)}})));
    const CommandOutcome plain = compare_files({a, b}, {});
    EXPECT_NE(plain.text.find("0.9700 × A: slower"), std::string::npos) << plain.text;
    CompareOptions options;
    options.archive = archive.path;
    const CommandOutcome floored = compare_files({a, b}, options);
    EXPECT_EQ(floored.exit_status, exit_done) << floored.messages;
    EXPECT_NE(floored.text.find("analyzer-f64\n  threshold 4 %: the noise floor 4 % of wandering"), std::string::npos)
        << floored.text;
    EXPECT_EQ(floored.text.find("0.9700 × A: slower"), std::string::npos) << floored.text;
    options.archive = (archive.folder.path / "missing.sqlite").string();
    EXPECT_EQ(compare_files({a, b}, options).exit_status, exit_failed);
}

} // namespace zorm
