// zorm run, verify and compare as one chain: the stand-in replays a real
// analyzer-f64 run (its RESULTS and console) and an analyzer-i16 that ends
// "too small", as it does on this machine; zorm run records them, and what it
// wrote verifies against the real kernel and compares. Runs that failed
// verify as zorm run recorded them too.
#include "tests/support/emulation.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace zorm {

namespace {

const std::string replayed = std::string(ZORM_FIXTURES) + "/analyzer-f64";

// Three runs of the replayed analyzer-f64 and of a too small analyzer-i16
// into folder/name. The programs' folder (make_standins's) is named relative
// to where zorm starts, although each program starts inside its run's folder.
std::string record_three_runs(const ScratchFolder& folder, const std::string& name)
{
    const std::string out = (folder.path / name).string();
    const ProgramRun run =
        run_program(zorm_command({"run", "analyzer-f64", "analyzer-i16", "--repeat", "3", "--cpu", "none", "--out", out,
                                  "--programs-dir", "programs"}),
                    folder.path, standin_environment("analyzer-f64=replay,analyzer-i16=too-small", replayed));
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    return out;
}

} // namespace

TEST(ZormRunVerifyCompare, WhatRunWritesVerifiesAndCompares)
{
    ScratchFolder folder;
    make_standins(folder);
    const std::string a = record_three_runs(folder, "a");
    const std::string b = record_three_runs(folder, "b");

    const ProgramRun verify =
        run_program(zorm_command({"verify", a, b + "/result.json", a + "/analyzer-f64/2/RESULTS"}), folder.path);
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.err, "");
    for (const std::string& result : {a, b})
        EXPECT_NE(verify.out.find(result + "/result.json: valid: analyzer-f64 3 of 3 runs counted, median 1.001 G "
                                           "net QUIPS, spread 0.0 %; analyzer-i16 0 of 3 runs counted; that is, the "
                                           "real kernel's values in a consistent file: the times themselves cannot "
                                           "be checked offline\n"),
                  std::string::npos)
            << verify.out;
    EXPECT_NE(verify.out.find(a + "/result.json:runs[4]: analyzer-i16 ended too small: no data line to check\n"),
              std::string::npos)
        << verify.out;
    EXPECT_NE(verify.out.find(a + "/analyzer-f64/2/RESULTS: valid: analyzer-f64, 62 sizes from 2 to 1952110, 1.001 G "
                                  "net QUIPS; "),
              std::string::npos)
        << verify.out;

    // The same run three times on both sides: the very same figures.
    const ProgramRun compare = run_program(zorm_command({"compare", a, b}), folder.path);
    EXPECT_EQ(compare.exit_status, 0) << compare.out << compare.err;
    EXPECT_NE(
        compare.out.find(
            "analyzer-f64\n  A  1.001 G net QUIPS, median of 3 counted of 3 runs (1.001 G to "
            "1.001 G)\n  B  1.001 G net QUIPS, median of 3 counted of 3 runs (1.001 G to 1.001 G), "
            "1.0000 × A: no difference: the same figures on both sides\n     ratio 1.0000, no 95 % "
            "interval from 3 against 3 runs; p = 1 (exact Mann-Whitney U); separate results, independent samples\n"),
        std::string::npos)
        << compare.out;
    EXPECT_NE(compare.out.find("analyzer-i16\n  A  no counted run (3 runs)\n  B  no counted run (3 runs): not "
                               "comparable: A has no counted run (3 runs, too small)\n"),
              std::string::npos)
        << compare.out;
    // Two separate results of one host: nothing differs but when they were made.
    const std::size_t differs = compare.out.find("\nWhat differs, most likely cause first:\n  state: date\n    A: ");
    EXPECT_NE(differs, std::string::npos) << compare.out;
    EXPECT_NE(compare.out.find(" after A)\n", differs), std::string::npos) << compare.out;
    EXPECT_EQ(compare.out.find("  ", compare.out.find(" after A)\n", differs) + 1), std::string::npos) << compare.out;

    const ProgramRun json = run_program(zorm_command({"compare", a, b, "--json"}), folder.path);
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["programs"][0]["results"][1]["verdict"], "no difference");
    EXPECT_EQ(document["programs"][0]["results"][1]["statistics"]["p"], 1.0);
    EXPECT_EQ(document["programs"][1]["results"][1]["verdict"], "not comparable");
    EXPECT_EQ(document["results"][1]["path"], b + "/result.json");
}

// A run that crashed (a signal) and one that could not be started (exit status
// 127) among a replayed run and a too small one: zorm run fails, and what it
// recorded of each run is consistent, so the result verifies.
TEST(ZormRunVerifyCompare, FailedRunsVerifyAsRecorded)
{
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path unstartable = programs / "analyzer-f32";
    std::filesystem::remove(unstartable);
    write_file(unstartable, "#!/nonexistent/interpreter\n");
    std::filesystem::permissions(unstartable, std::filesystem::perms::owner_all);
    const std::string out = (folder.path / "out").string();
    const ProgramRun run = run_program(
        zorm_command({"run", "analyzer-f64", "analyzer-i32", "analyzer-f32", "analyzer-i16", "--cpu", "none", "--out",
                      out, "--programs-dir", "programs"}),
        folder.path, standin_environment("analyzer-f64=replay,analyzer-i32=crash,analyzer-i16=too-small", replayed));
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;

    const ProgramRun verify = run_program(zorm_command({"verify", out}), folder.path);
    EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find(out + "/result.json: valid: analyzer-f64 1 of 1 runs counted, median 1.001 G net "
                                    "QUIPS; analyzer-i32 0 of 1 runs counted; analyzer-f32 0 of 1 runs "
                                    "counted; analyzer-i16 0 of 1 runs counted; that is, "),
              std::string::npos)
        << verify.out;
}

// A RESULTS whose sizes no run writes (one beyond 64 bits) gives its run no
// line, as any RESULTS that does not read: what zorm run writes reads back.
TEST(ZormRunVerifyCompare, ARunOfSizesBeyondAnyHeldRecordsNoLine)
{
    ScratchFolder folder;
    make_standins(folder);
    const std::filesystem::path edited = folder.path / "edited";
    std::filesystem::create_directories(edited);
    std::filesystem::copy(replayed + "/console.txt", edited / "console.txt");
    std::string results = read_file(replayed + "/RESULTS");
    const std::size_t first_line_end = results.find('\n', results.find('\n') + 1);
    results.insert(first_line_end, "00000000000");
    write_file(edited / "RESULTS", results);

    const ProgramRun run = run_program(
        zorm_command({"run", "analyzer-f64", "--cpu", "none", "--out", "out", "--programs-dir", "programs"}),
        folder.path, standin_environment("analyzer-f64=replay", edited.string()));
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    const Checked<LoadedResult> reading = read_result_file((folder.path / "out").string());
    ASSERT_TRUE(reading.value) << reading.problem;
    ASSERT_EQ(reading.value->result.runs.size(), 1u);
    EXPECT_TRUE(reading.value->result.runs[0].lines.empty());
    const ProgramRun verify = run_program(zorm_command({"verify", "out/analyzer-f64/1/RESULTS"}), folder.path);
    EXPECT_NE(verify.out.find("out/analyzer-f64/1/RESULTS:2: Memory \"16397724000000000000\" is above "
                              "9223372036854775807, more than a run writes\n"),
              std::string::npos)
        << verify.out;
}

// Two results made under different --memory caps: compare names the caps
// first, then where each program's sweep stopped under them.
TEST(ZormRunVerifyCompare, DifferentMemoryCapsAreNamedWithTheirStopSizes)
{
    if (under_emulation)
        GTEST_SKIP() << emulation_ignores_memory_caps;
    ScratchFolder folder;
    make_standins(folder);
    for (const auto& [name, cap] : {std::pair{"a", "300M"}, std::pair{"b", "200M"}}) {
        const ProgramRun run = run_program(zorm_command({"run", "analyzer-f64", "--cpu", "none", "--memory", cap,
                                                         "--out", name, "--programs-dir", "programs"}),
                                           folder.path, standin_environment("analyzer-f64=capped"));
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    }
    const ProgramRun compare = run_program(zorm_command({"compare", "a", "b"}), folder.path);
    EXPECT_EQ(compare.exit_status, 0) << compare.err;
    const std::size_t caps =
        compare.out.find("What differs, most likely cause first:\n  settings: memory cap\n    A: 300 MiB\n    B: "
                         "200 MiB\n");
    const std::size_t stops = compare.out.find("  sweep: analyzer-f64\n    A: memory limited at 300 subintervals, "
                                               "largest size 4\n    B: memory limited at 200 subintervals, largest "
                                               "size 4\n");
    EXPECT_NE(caps, std::string::npos) << compare.out;
    EXPECT_NE(stops, std::string::npos) << compare.out;
    EXPECT_LT(caps, stops) << compare.out;
}

// A bad --alpha or --threshold stops compare before it reads anything, with
// one line that names the option.
TEST(ZormRunVerifyCompare, BadAlphaOrThresholdIsABadCommandLine)
{
    ScratchFolder folder;
    const std::string a = std::string(ZORM_FIXTURES) + "/compare/a";
    const std::string b = std::string(ZORM_FIXTURES) + "/compare/b";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--alpha", "0"}, "zorm compare: --alpha 0: not a number between 0 and 1 (both excluded); usage: "},
        {{"--alpha", "1.5"}, "zorm compare: --alpha 1.5: not a number between 0 and 1 (both excluded); usage: "},
        {{"--alpha", "one"}, "zorm compare: --alpha one: "},
        {{"--threshold", "-1"}, "zorm compare: --threshold -1: not a percentage of 0 or more; usage: "},
        {{"--threshold=ten"}, "zorm compare: --threshold ten: not a percentage of 0 or more; usage: "},
    };
    for (const auto& [options, message] : cases) {
        std::vector<std::string> arguments = {"compare", a, b};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ProgramRun compare = run_program(zorm_command(arguments), folder.path);
        EXPECT_EQ(compare.exit_status, 2) << message << compare.err;
        EXPECT_EQ(compare.out, "");
        EXPECT_EQ(compare.err.rfind(message, 0), 0u) << compare.err;
        EXPECT_EQ(std::count(compare.err.begin(), compare.err.end(), '\n'), 1) << compare.err;
    }
}

// A run whose lines were edited after zorm run wrote them no longer
// verifies, and verify says where.
TEST(ZormRunVerifyCompare, AnEditedRunIsCaught)
{
    ScratchFolder folder;
    make_standins(folder);
    const std::string a = record_three_runs(folder, "a");
    const std::filesystem::path results = std::filesystem::path(a) / "analyzer-f64/3/RESULTS";
    std::string text = read_file(results);
    const std::size_t line = text.find("\n0.0000291798");
    ASSERT_NE(line, std::string::npos) << text;
    text.replace(line + 1, 12, "0.0000291799");
    write_file(results, text);

    const ProgramRun verify = run_program(zorm_command({"verify", a}), folder.path);
    EXPECT_EQ(verify.exit_status, 1) << verify.out;
    EXPECT_NE(verify.out.find(a + "/result.json:runs[2].lines:30: differs from " + results.string() + ":31\n"),
              std::string::npos)
        << verify.out;
}

} // namespace zorm
