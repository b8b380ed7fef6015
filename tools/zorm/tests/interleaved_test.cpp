// zorm run --against on the stand-in, then verify and compare: an A/A run
// (the same programs on both sides) replays a real analyzer-f64 run, which
// verifies against the kernel, and compares as the same figures; an A/B run
// whose side B prints figures a tenth lower is judged slower, block by
// block, at 6 blocks.
#include "tests/support/emulation.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zorm {

namespace {

const std::string replayed = std::string(ZORM_FIXTURES) + "/analyzer-f64";

// A second folder of the programs: copies of the stand-in, each a byte
// longer, so that they are another executable that runs alike.
std::filesystem::path other_build(const ScratchFolder& folder)
{
    const std::filesystem::path programs = folder.path / "other";
    std::filesystem::create_directories(programs);
    for (const std::string_view name : program_names) {
        const std::filesystem::path copy = programs / std::string(name);
        std::filesystem::copy_file(ZORM_STANDIN, copy);
        write_file(copy, read_file(copy) + "\n");
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    }
    return programs;
}

} // namespace

TEST(ZormInterleaved, AnAARunVerifiesAndComparesAsTheSameFigures)
{
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::string out = (folder.path / "aa").string();
    const ProgramRun run = run_program(
        zorm_command({"run", "analyzer-f64", "--repeat", "3", "--cpu", "none", "--programs-dir", programs.string(),
                      "--against", programs.string(), "--order", "random", "--seed", "7", "--out", out}),
        folder.path, standin_environment("analyzer-f64=replay", replayed));
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("zorm run: analyzer-f64 side B, block 1 of 3, unpinned"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\nanalyzer-f64 A   3/3 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("; A/A: the same program on both sides, so this is the noise\n"), std::string::npos)
        << run.out;

    const Result result = read_result_file(out).value.value().result;
    ASSERT_TRUE(result.settings.interleaved);
    EXPECT_EQ(result.settings.interleaved->order, SideOrder::random);
    EXPECT_EQ(result.settings.interleaved->seed, 7);
    ASSERT_EQ(result.sides.size(), 2u);
    EXPECT_EQ(result.sides[1].compiler, "unknown: the programs are not zorm's build");
    ASSERT_EQ(result.runs.size(), 6u);
    // Seed 7 puts side B first in blocks 1 and 2, side A first in block 3.
    const std::vector<std::pair<Side, int>> order = {{Side::b, 1}, {Side::a, 1}, {Side::b, 2},
                                                     {Side::a, 2}, {Side::a, 3}, {Side::b, 3}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.runs[i].side, order[i].first);
        EXPECT_EQ(result.runs[i].block, order[i].second);
        EXPECT_EQ(result.runs[i].folder,
                  (order[i].first == Side::b ? "analyzer-f64/B-" : "analyzer-f64/") + std::to_string(order[i].second));
        ASSERT_TRUE(result.runs[i].disturbance);
        EXPECT_EQ(result.runs[i].disturbance->cpu_share, std::nullopt); // unpinned
    }
    ASSERT_EQ(result.programs.size(), 2u);
    EXPECT_EQ(result.programs[0].side, Side::a);
    EXPECT_EQ(result.programs[1].side, Side::b);

    const ProgramRun verify = run_program(zorm_command({"verify", out}), folder.path);
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("valid: analyzer-f64 side A 3 of 3 runs counted"), std::string::npos) << verify.out;

    const ProgramRun compare = run_program(zorm_command({"compare", out}), folder.path);
    EXPECT_EQ(compare.exit_status, 0) << compare.out << compare.err;
    // Each replayed run times its sizes a little apart from every other, as
    // real runs do: side B's by a factor 1.00005 of side A's in each block.
    EXPECT_NE(compare.out.find("1.0000 × A: inconclusive\n     paired ratio 1.0000, no 95 % interval from 3 blocks; "
                               "p = 0.25 (exact Wilcoxon signed-rank); interleaved, paired by block\n"),
              std::string::npos)
        << compare.out;
}

TEST(ZormInterleaved, AnABRunIsJudgedBlockByBlock)
{
    if (under_emulation)
        GTEST_SKIP() << emulation_hides_the_programs_folder;
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path other = other_build(folder);
    const std::string out = (folder.path / "ab").string();
    std::vector<std::string> environment = standin_environment("");
    environment.push_back("ZORM_STANDIN_SLOWER=" + other.string());
    const ProgramRun run =
        run_program(zorm_command({"run", "analyzer-f64", "analyzer-i32", "--repeat", "6", "--cpu", "none",
                                  "--programs-dir", programs.string(), "--against", other.string(), "--out", out}),
                    folder.path, environment);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("  analyzer-f64: 0.900 0.900 0.900 0.900 0.900 0.900 (6 blocks), median 0.900\n"),
              std::string::npos)
        << run.out;

    const ProgramRun verify = run_program(zorm_command({"verify", out}), folder.path);
    // The stand-in's lines are no kernel's, but the runs' story holds.
    for (const char* field : {".side", ".block", ":runs:", "binary.path", ":sides"})
        EXPECT_EQ(verify.out.find(field), std::string::npos) << field << "\n" << verify.out;

    const ProgramRun json = run_program(zorm_command({"compare", out, "--json"}), folder.path);
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    ASSERT_EQ(document["results"].size(), 2u);
    EXPECT_EQ(document["results"][0]["side"], "A");
    for (const nlohmann::json& program : document["programs"]) {
        SCOPED_TRACE(program["program"].get<std::string>());
        const nlohmann::json& b = program["results"][1];
        EXPECT_EQ(b["verdict"], "slower");
        EXPECT_EQ(b["statistics"]["design"], "interleaved, paired by block");
        EXPECT_NEAR(b["statistics"]["ratio"].get<double>(), 0.9, 1e-9);
        EXPECT_NEAR(b["statistics"]["p"].get<double>(), 0.03125, 1e-12);
    }
    bool binaries_differ = false;
    for (const nlohmann::json& difference : document["differences"])
        binaries_differ = binaries_differ || difference["kind"] == "binary";
    EXPECT_TRUE(binaries_differ) << json.out;
}

} // namespace zorm
