// zorm against inputs that would crash it, make it work without bound or
// destroy what it was given, through the real binary: a result nested deeper
// than any stack holds, for every reader; two results of 45,000 runs each,
// compared under a limit on the address space; an output that is one of the
// command's inputs, for every command that writes one; a console that floods
// with lines a run records.
#include "tools/program_output/console_text.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zorm {

namespace {

const std::string fixtures = ZORM_FIXTURES;

// Every "DIR" in the text made the test's folder.
std::string in_folder(std::string text, const std::filesystem::path& folder)
{
    for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + 1))
        text.replace(at, 3, folder.string());
    return text;
}

std::vector<std::string> in_folder(const std::vector<std::string>& words, const std::filesystem::path& folder)
{
    std::vector<std::string> placed;
    placed.reserve(words.size());
    for (const std::string& word : words)
        placed.push_back(in_folder(word, folder));
    return placed;
}

// Options for zorm under a cap on its address space, where the sanitizers,
// whose shadow memory cannot be had under one, allow it.
RunOptions capped(rlim_t bytes)
{
    RunOptions options;
#if !defined(__SANITIZE_ADDRESS__)
    options.address_space_limit = bytes;
#else
    static_cast<void>(bytes);
#endif
    return options;
}

} // namespace

// A document nested 200,000 arrays deep is 400 kB: each reader refuses it
// as it counts its values, before anything walks its tree.
TEST(ZormBounds, EveryReaderRefusesAResultNestedDeeperThanAnyResult)
{
    ScratchFolder folder;
    std::string deep = read_file(fixtures + "/compare/a/result.json");
    const std::string host = "\"host\": \"alpha\"";
    ASSERT_NE(deep.find(host), std::string::npos);
    deep.replace(deep.find(host), host.size(), "\"host\": " + std::string(200000, '[') + std::string(200000, ']'));
    write_file(folder.path / "deep/result.json", deep);
    const std::string refusal = "DIR/deep/result.json: not read: more than 32 levels deep, deeper than any result";
    const std::string a = fixtures + "/compare/a";
    const std::vector<std::vector<std::string>> commands = {
        {"verify", "DIR/deep"},
        {"compare", "DIR/deep", a, fixtures + "/compare/b"},
        {"report", "DIR/deep", a, "-o", "DIR/report.html"},
        {"net", "DIR/deep"},
        {"plot", "DIR/deep", "-o", "DIR/quips.svg"},
        {"archive", "--archive", "DIR/archive.sqlite", "add", "--no-verify", "DIR/deep"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        const ProgramRun run = run_program(zorm_command(in_folder(command, folder.path)), folder.path);
        EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(in_folder(refusal, folder.path)), std::string::npos) << run.out << run.err;
    }
}

// Hodges-Lehmann's estimate and interval are found without the pairwise
// differences (2e9 of them here): comparing takes about what reading the
// two results takes.
TEST(ZormBounds, AComparisonOfManyRunsStaysWithinALimitedAddressSpace)
{
    constexpr int runs = 45000;
    ScratchFolder folder;
    const nlohmann::ordered_json original =
        nlohmann::ordered_json::parse(read_file(fixtures + "/compare/a/result.json"));
    for (const auto& [name, factor] : {std::pair{"a", 1.0}, std::pair{"b", 1.05}}) {
        nlohmann::ordered_json result = original;
        result["settings"]["programs"] = {"analyzer-f64"};
        result["settings"]["repeat"] = runs;
        result["programs"] = nlohmann::ordered_json::array();
        nlohmann::ordered_json first = original["runs"][0];
        first["lines"] = nlohmann::ordered_json::array();
        result["runs"] = nlohmann::ordered_json::array();
        for (int i = 1; i <= runs; ++i) {
            nlohmann::ordered_json run = first;
            run["run"] = i;
            run["folder"] = "analyzer-f64/" + std::to_string(i);
            run["net_quips"] = factor * (8e8 + 1000.0 * (i % 997));
            result["runs"].push_back(run);
        }
        write_file(folder.path / name / "result.json", result.dump());
    }
    const ProgramRun run =
        run_program(zorm_command({"compare", (folder.path / "a").string(), (folder.path / "b").string()}), folder.path,
                    capped(rlim_t{1} << 30));
    // Each run is checked as verify checks it, within the cap too: these
    // runs have no data lines, so the verdict is withheld and named.
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.out.find("median of 45000 counted of 45000 runs"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1.0500 × A: not comparable: A is not verified"), std::string::npos) << run.out;
}

// An output that is one of the command's inputs is refused before anything is
// written, under whatever name leads to it, and the input stays as it was.
TEST(ZormBounds, AnOutputThatIsAnInputIsRefused)
{
    ScratchFolder folder;
    const std::filesystem::path& at = folder.path;
    std::filesystem::copy(fixtures + "/result", at / "res", std::filesystem::copy_options::recursive);
    std::filesystem::create_hard_link(at / "res/result.json", at / "second-name.svg");
    const ProgramRun added = run_program(
        zorm_command({"archive", "--archive", (at / "store.sqlite").string(), "add", (at / "res").string()}), at);
    ASSERT_EQ(added.exit_status, 0) << added.err;
    std::filesystem::create_hard_link(at / "store.sqlite", at / "store.svg");
    // A program that is one of the files zorm run writes.
    std::filesystem::create_directories(at / "out/analyzer-f64/1");
    std::filesystem::copy_file(ZORM_STANDIN, at / "out/analyzer-f64/1/RESULTS");
    std::filesystem::create_directories(at / "programs");
    std::filesystem::create_hard_link(at / "out/analyzer-f64/1/RESULTS", at / "programs/analyzer-f64");

    const std::string reads = ", which the command reads\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"report", "DIR/res", "-o", "DIR/res/result.json"},
         "zorm report: DIR/res/result.json: not replaced: it is DIR/res/result.json" + reads},
        {{"report", "DIR/res", "-o", "DIR/res/analyzer-f64/1/RESULTS"},
         "zorm report: DIR/res/analyzer-f64/1/RESULTS: not replaced: it is DIR/res/analyzer-f64/1/RESULTS" + reads},
        {{"report", "DIR/res", "--markdown", "-o", "DIR/second-name.svg"},
         "zorm report: DIR/second-name.svg: not replaced: it is DIR/res/result.json" + reads},
        {{"compare", "DIR/res", fixtures + "/compare/a", "-o", "DIR/second-name.svg"},
         "zorm compare: DIR/second-name.svg: not replaced: it is DIR/res/result.json" + reads},
        {{"plot", "DIR/res", "-o", "DIR/second-name.svg"},
         "zorm plot: DIR/second-name.svg: not replaced: it is DIR/res/result.json" + reads},
        {{"archive", "--archive", "DIR/store.sqlite", "export", "1", "-o", "DIR/store.sqlite"},
         "zorm archive export: DIR/store.sqlite: not replaced: it is DIR/store.sqlite" + reads},
        {{"archive", "--archive", "DIR/store.sqlite", "trend", "analyzer-f64", "-o", "DIR/store.svg"},
         "zorm archive trend: DIR/store.svg: not replaced: it is DIR/store.sqlite" + reads},
        {{"run", "analyzer-f64", "--cpu", "none", "--out", "DIR/out", "--programs-dir", "DIR/programs"},
         "zorm run: DIR/out/analyzer-f64/1/RESULTS: not replaced: it is DIR/programs/analyzer-f64" + reads},
    };
    const std::string result = read_file(at / "res/result.json");
    const std::string results = read_file(at / "res/analyzer-f64/1/RESULTS");
    const std::string store = read_file(at / "store.sqlite");
    const std::string program = read_file(at / "programs/analyzer-f64");
    for (const auto& [arguments, refusal] : cases) {
        SCOPED_TRACE(refusal);
        const ProgramRun run = run_program(zorm_command(in_folder(arguments, at)), at);
        EXPECT_EQ(run.exit_status, 2) << run.err;
        EXPECT_EQ(run.err, in_folder(refusal, at));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(at / "res/result.json"), result);
        EXPECT_EQ(read_file(at / "res/analyzer-f64/1/RESULTS"), results);
        EXPECT_EQ(read_file(at / "store.sqlite"), store);
        EXPECT_EQ(read_file(at / "programs/analyzer-f64"), program);
    }
}

// A program whose console floods with lines that say the run was limited
// (more of them than result.json could hold as values) leaves a result.json
// that zorm reads: its record keeps the first ones and counts the rest, the
// summary and the run's end say so, and console.txt holds every line.
TEST(ZormBounds, AFloodedConsoleLeavesAResultThatZormReads)
{
    ScratchFolder folder;
    const ProgramRun run = run_zorm_with_folders(
        folder, {"run", "analyzer-f64", "--quiet", "--cpu", "none", "--out", "OUT", "--programs-dir", "PROGRAMS"},
        "analyzer-f64=limit-flood");
    EXPECT_EQ(run.exit_status, 0) << run.err.substr(0, 2000);
    // The flood, the stand-in's own forced time and its memory-limited line.
    const std::size_t printed = result_value_limit + 1;
    const std::size_t left_out = printed + 1 - kept_limit_lines;
    EXPECT_NE(run.err.find("zorm run: its console held " + std::to_string(left_out) +
                           " more lines saying the run was limited than any run prints: result.json keeps the first " +
                           std::to_string(kept_limit_lines) + ", console.txt all of them\n"),
              std::string::npos)
        << run.err.substr(0, 2000);
    EXPECT_NE(run.out.find(std::to_string(left_out) + " limit lines in console.txt only"), std::string::npos)
        << run.out;
    const Checked<LoadedResult> reading = read_result_file((folder.path / "out").string());
    ASSERT_TRUE(reading.value) << reading.problem;
    const ConsoleFindings& console = reading.value->result.runs.at(0).console;
    EXPECT_EQ(console.limit_lines.size(), kept_limit_lines);
    EXPECT_EQ(console.limit_lines_left_out, static_cast<int>(left_out));
    EXPECT_EQ(console.forced_times, static_cast<int>(printed));
    const std::string kept = read_file(folder.path / "out/analyzer-f64/1/console.txt");
    std::size_t forced_lines = 0;
    for (std::size_t at = kept.find("Forcing a time"); at != std::string::npos;
         at = kept.find("Forcing a time", at + 1))
        ++forced_lines;
    EXPECT_EQ(forced_lines, printed);
}

} // namespace zorm
