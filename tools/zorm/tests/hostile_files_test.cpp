// zorm against hostile names and files, as a user trying to make it lose
// data, overwrite what is not its own, hang or print what a terminal obeys
// would: one table for writing, one for reading, each row a hostile input
// with the exact exit status and message it must get; a full file system
// (root only, on a small tmpfs); two runs into one folder; a failed run in a
// reused folder; NUL and ESC in every text of a result.
#include "harness/small_tmpfs.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zorm {

namespace {

// The strings below are built from this one while the file's globals are initialised, which
// happens in the order they are written, so it has to stay first.
const std::string fixtures = ZORM_FIXTURES;
const std::string results_fixture = fixtures + "/analyzer-f64/RESULTS";
const std::string result_a = fixtures + "/compare/a";
const std::string result_b = fixtures + "/compare/b";

// Every "DIR" in the text made the test's folder, every "FIX" the fixtures' folder.
std::string placed(std::string text, const std::filesystem::path& folder)
{
    // The search goes on after the text just put in, so a folder whose own path holds the token
    // cannot make the loop run forever. With the folder /tmp/x, "DIR/p.png" becomes "/tmp/x/p.png"
    // and the next search begins at index 6.
    for (const auto& [token, value] :
         {std::pair{std::string("DIR"), folder.string()}, std::pair{std::string("FIX"), fixtures}})
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
            text.replace(at, token.size(), value);
    return text;
}

// The tables fill this aggregate by position, so a field moved or inserted shifts the values of
// every row. The two flags come last with defaults, which lets most rows leave them out; a row
// that needs only the second must still spell out the first as false.
struct HostileCase {
    const char* name;
    std::vector<std::string> arguments; // after "zorm", with DIR and FIX
    int exit_status;
    std::string err;      // standard error, exactly (with err_is_part, a part of it)
    std::string out_part; // a part of standard output; empty: nothing on it
    // Standard output is then /dev/full, where a write fails with "No space left on device", so no
    // file system has to be filled for these rows.
    bool output_to_full = false;
    bool err_is_part = false; // zorm run's environment findings come before it
};

// DIR and FIX are replaced in the expected texts just as run_case replaces them in the arguments,
// so a row can name paths that exist only once its folder is made. The checks are EXPECTs: a wrong
// exit status does not hide what the output looked like.
void expect_outcome(const HostileCase& c, const ScratchFolder& folder, const ProgramRun& run)
{
    EXPECT_EQ(run.exit_status, c.exit_status) << run.out << run.err;
    if (c.err_is_part)
        EXPECT_NE(run.err.find(placed(c.err, folder.path)), std::string::npos) << run.err;
    else
        EXPECT_EQ(run.err, placed(c.err, folder.path));
    // An empty out_part is a demand and not a wildcard: any byte on standard output fails the row.
    if (c.out_part.empty())
        EXPECT_EQ(run.out, "");
    else
        EXPECT_NE(run.out.find(placed(c.out_part, folder.path)), std::string::npos) << run.out;
}

ProgramRun run_case(const HostileCase& c, const ScratchFolder& folder, const std::vector<std::string>& environment = {})
{
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(placed(argument, folder.path));
    RunOptions options;
    options.environment = environment.empty() ? standin_environment("") : environment;
    if (c.output_to_full)
        options.standard_output = "/dev/full";
    return run_program(zorm_command(arguments), folder.path, options);
}

// The hostile names the writing cases aim at, in a fresh folder: links, a
// FIFO, a folder and (as root) a device node where a picture or a run's file
// would go, and a file none of them may change.
bool make_write_targets(const ScratchFolder& folder)
{
    const std::filesystem::path& at = folder.path;
    // The links and the second name made below all lead to this one file, so a write that follows
    // any of them shows up as a change of its text.
    write_file(at / "kept", "not zorm's\n");
    std::filesystem::create_symlink(at / "kept", at / "link.png");
    std::filesystem::create_symlink(at / "kept", at / "link.svg");
    ::mkfifo((at / "fifo.png").c_str(), 0644);
    std::filesystem::create_directories(at / "folder.png");
    std::filesystem::create_directories(at / "out-json/result.json");
    // This is the folder that the first run of analyzer-f64 writes into, made beforehand so that a
    // link can already wait under the name of its RESULTS.
    std::filesystem::create_directories(at / "out-results/analyzer-f64/1");
    std::filesystem::create_symlink(at / "kept", at / "out-results/analyzer-f64/1/RESULTS");
    std::filesystem::create_directories(at / "out-console/analyzer-f64/1");
    ::mkfifo((at / "out-console/analyzer-f64/1/console.txt").c_str(), 0644);
    // A regular file takes the name that has to be a folder here, so the runs' folders below it
    // cannot be made.
    write_file(at / "out-run/analyzer-f64", "a file where the program's folders go\n");
    std::filesystem::create_directories(at / "out-linked-lock");
    // A hard link is a regular file by its type, so a check of the type alone would accept it.
    // Only its link count, 2 here, tells that writing the lock file would also write to "kept".
    std::filesystem::create_hard_link(at / "kept", at / "out-linked-lock/.zorm-lock");
    std::filesystem::create_directories(at / "out-symlinked-lock");
    std::filesystem::create_symlink(at / "kept", at / "out-symlinked-lock/.zorm-lock");
    // The result speaks of the device node alone, which an ordinary user may not make; the caller
    // then leaves out the rows that need it. The other targets need no privilege.
    return ::mknod((at / "node.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

} // namespace

// Each row runs one command against the full set of targets, then looks at the targets themselves,
// so a command that prints the right refusal but has already done the damage still fails.
TEST(HostileFiles, WritingNeverReplacesWhatIsNotARegularFileNorHidesAFailedWrite)
{
    // DIR stays a plain token in these arguments until run_case replaces it, because the scratch
    // folder of a row does not exist yet when the table is built.
    const auto run_into = [&](const std::string& out) {
        std::vector<std::string> arguments = {"run",          "analyzer-f64", "--cpu", "none", "--programs-dir",
                                              "DIR/programs", "--out",        out};
        return arguments;
    };
    // A target that must not be replaced gives exit status 1, while a lock file that cannot be
    // used gives 2. The names matter too: the loop below finds the rows that need a device node by
    // the end of their name.
    const std::vector<HostileCase> cases = {
        {"plot -o a link",
         {"plot", "-o", "DIR/link.png", "FIX/analyzer-f64/RESULTS"},
         1,
         "zorm plot: DIR/link.png: not replaced: a symbolic link, not a regular file\n",
         ""},
        {"plot -o a FIFO",
         {"plot", "-o", "DIR/fifo.png", "FIX/analyzer-f64/RESULTS"},
         1,
         "zorm plot: DIR/fifo.png: not replaced: a FIFO, not a regular file\n",
         ""},
        {"plot -o a folder",
         {"plot", "-o", "DIR/folder.png", "FIX/analyzer-f64/RESULTS"},
         1,
         "zorm plot: DIR/folder.png: not replaced: a directory, not a regular file\n",
         ""},
        {"plot -o a device node",
         {"plot", "-o", "DIR/node.png", "FIX/analyzer-f64/RESULTS"},
         1,
         "zorm plot: DIR/node.png: not replaced: a character device, not a regular file\n",
         ""},
        {"compare -o a link",
         {"compare", result_a, result_b, "-o", "DIR/link.svg"},
         1,
         "zorm compare: DIR/link.svg: not replaced: a symbolic link, not a regular file\n",
         ""},
        {"compare -o a device node",
         {"compare", result_a, result_b, "-o", "DIR/node.png"},
         1,
         "zorm compare: DIR/node.png: not replaced: a character device, not a regular file\n",
         ""},
        {"run, result.json a folder", run_into("DIR/out-json"), 1,
         "zorm run: DIR/out-json/result.json: not replaced: a directory, not a regular file\n", ""},
        {"run, a run's RESULTS a link", run_into("DIR/out-results"), 1,
         "zorm run: DIR/out-results/analyzer-f64/1/RESULTS: not replaced: a symbolic link, not a regular file\n", ""},
        {"run, a run's console.txt a FIFO", run_into("DIR/out-console"), 1,
         "zorm run: DIR/out-console/analyzer-f64/1/console.txt: not replaced: a FIFO, not a regular file\n", ""},
        {"run, a file where the runs' folder goes", run_into("DIR/out-run"), 1,
         "zorm run: DIR/out-run/analyzer-f64: not used: a regular file, not a folder\n", ""},
        {"run, its lock file a second name of another file", run_into("DIR/out-linked-lock"), 2,
         "zorm run: --out DIR/out-linked-lock: its lock file .zorm-lock is not a regular file of its own\n", ""},
        {"run, its lock file a link", run_into("DIR/out-symlinked-lock"), 2,
         "zorm run: --out DIR/out-symlinked-lock: cannot open its lock file .zorm-lock: Too many levels of symbolic "
         "links\n",
         ""},
        {"compare --json to a full device",
         {"compare", result_a, result_b, "--json"},
         1,
         "zorm compare: standard output: cannot write: No space left on device\n",
         "",
         true},
        {"verify to a full device",
         {"verify", "FIX/analyzer-f64/RESULTS"},
         1,
         "zorm verify: standard output: cannot write: No space left on device\n",
         "",
         true},
        {"net to a full device",
         {"net", "FIX/analyzer-f64/RESULTS"},
         1,
         "zorm net: standard output: cannot write: No space left on device\n",
         "",
         true},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own folder and targets, so damage done by one command cannot fail, or
        // hide in, the checks of the next.
        ScratchFolder folder;
        make_standins(folder);
        const bool device = make_write_targets(folder);
        // A new row that aims at node.png must have a name ending in "device node", or it runs
        // without the node where mknod was refused, and fails there.
        if (!device && std::string(c.name).ends_with("device node"))
            continue; // making a device node needs root
        // Opening a FIFO for writing normally blocks until a reader comes, and none ever does
        // here, so the FIFO rows depend on the refusal coming before such an open.
        const ProgramRun outcome = run_case(c, folder);
        expect_outcome(c, folder, outcome);
        EXPECT_EQ(read_file(folder.path / "kept"), "not zorm's\n");
        // read_symlink gives the path stored in the link, not what lies behind it. Had the link
        // been replaced by a regular file, the call would throw and the test fail.
        EXPECT_EQ(std::filesystem::read_symlink(folder.path / "link.png"), folder.path / "kept");
        EXPECT_TRUE(std::filesystem::is_fifo(folder.path / "fifo.png"));
        // A temporary file left inside the folder, or a picture moved into it, would show here.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path / "folder.png"));
        // Only the row with --out DIR/out-json could make this folder. Its absence shows that the
        // bad result.json was found before any program was started, not after the measuring was
        // done.
        EXPECT_FALSE(std::filesystem::exists(folder.path / "out-json/analyzer-f64")) << "a program ran";
        if (device) {
            EXPECT_TRUE(std::filesystem::is_character_file(folder.path / "node.png"));
        }
    }
}

// A write that does not reach the disk fails the command; no partial file
// is left, and zorm run starts no program it could not record.
TEST(HostileFiles, AFullFileSystemFailsTheCommand)
{
    // Where the small file system cannot be had, its path is empty and why_not holds the reason,
    // so the test is skipped rather than failed.
    const SmallTmpfs full("64k");
    if (full.path.empty())
        GTEST_SKIP() << full.why_not;
    full.fill();
    const std::string at = full.path.string();
    // The same lack of space ends plot with status 3 and the other two with 1. compare has already
    // printed its report when the picture fails, hence the expected text on standard output; plot
    // and run print nothing there.
    const HostileCase cases[] = {
        {"plot",
         {"plot", "-o", at + "/quips.png", "FIX/analyzer-f64/RESULTS"},
         3,
         "zorm plot: " + at + "/quips.png: cannot write: No space left on device\n",
         ""},
        {"compare's picture",
         {"compare", result_a, result_b, "-o", at + "/compare.svg"},
         1,
         "zorm compare: " + at + "/compare.svg: cannot write: No space left on device\n",
         "A: " + result_a + "/result.json"},
        {"run",
         {"run", "analyzer-f64", "--cpu", "none", "--programs-dir", "DIR/programs", "--out", at + "/out"},
         1,
         "zorm run: " + at + "/out/system.txt: cannot write: No space left on device; no program was run\n",
         "",
         false,
         true},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        make_standins(folder);
        expect_outcome(c, folder, run_case(c, folder));
        // Only the file names are collected, from all depths. The order in which a directory is
        // read is unspecified, so they are sorted, and the expected lists must be in byte order
        // too: ".zorm-lock" before "filler" before "out".
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(full.path))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        // zorm run leaves its folder and lock file, no partial file.
        const std::vector<std::string> expected = c.arguments[0] == "run"
                                                      ? std::vector<std::string>{".zorm-lock", "filler", "out"}
                                                      : std::vector<std::string>{"filler"};
        EXPECT_EQ(left, expected);
        // Clears what the run row leaves. For the other rows there is no such folder, and
        // remove_all then does nothing.
        std::filesystem::remove_all(full.path / "out");
    }
}

// A console that fills the disk: what cannot be kept is said, the runs stop,
// and zorm run fails.
TEST(HostileFiles, ARunThatFillsTheDiskStopsTheRuns)
{
    const SmallTmpfs small("4m");
    if (small.path.empty())
        GTEST_SKIP() << small.why_not;
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path out = small.path / "out";
    // Two runs are asked for, so that there is a second one which must not start after the first
    // has filled the disk.
    const ProgramRun run = run_program(zorm_command({"run", "analyzer-f64", "--repeat", "2", "--cpu", "none", "--out",
                                                     out.string(), "--programs-dir", programs.string()}),
                                       folder.path, standin_environment("analyzer-f64=flood"));
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::string console = (out / "analyzer-f64/1/console.txt").string();
    // The three messages are each searched for, not compared as a whole, because zorm run may
    // write other lines to standard error as well.
    EXPECT_NE(run.err.find("zorm run: " + console + ": cannot write: No space left on device\n"), std::string::npos);
    EXPECT_NE(run.err.find("zorm run: the runs stop here: what they measure could not all be recorded\n"),
              std::string::npos);
    EXPECT_NE(run.err.find("zorm run: not every file could be written: see above\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out / "analyzer-f64/2")) << "a second run started";
}

TEST(HostileFiles, ASecondRunIntoTheSameFolderIsRefusedNamingTheFirst)
{
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path out = folder.path / "out";
    // The two runs differ in their program, so anything the refused one had written would lie
    // under analyzer-i16 and could not be mistaken for the first one's files.
    const auto run_arguments = [&](const char* program) {
        return std::vector<std::string>{"run",   program,      "--cpu",          "none",
                                        "--out", out.string(), "--programs-dir", programs.string()};
    };
    const pid_t first =
        start_zorm(run_arguments("analyzer-f64"), standin_environment("analyzer-f64=hang"), folder.path / "first");
    ASSERT_GT(first, 0);
    // The second run may begin only when the first holds the folder, or either of them could win.
    // A program already started under the first shows that it has got that far.
    ASSERT_NE(started_group(out / "analyzer-f64/1/started"), 0);

    const ProgramRun second =
        run_program(zorm_command(run_arguments("analyzer-i16")), folder.path, standin_environment(""));
    EXPECT_EQ(second.exit_status, 2);
    // The message must name the first run by its process number, so start_zorm has to return the
    // number of zorm itself.
    EXPECT_EQ(second.err, "zorm run: --out " + out.string() + ": in use by another zorm run (process " +
                              std::to_string(first) + "); wait for it or choose another folder\n");
    EXPECT_EQ(second.out, "");
    EXPECT_FALSE(std::filesystem::exists(out / "analyzer-i16"));

    ::kill(first, SIGTERM);
    // 143 is 128 + 15, the status for an end by SIGTERM. Waiting here also matters for the third
    // run below, which would be refused while the first still lives.
    EXPECT_EQ(wait_for_end(first), 143);
    const Checked<LoadedResult> reading = read_result_file(out.string());
    ASSERT_TRUE(reading.value) << reading.problem;
    // An ASSERT, since the next line indexes the first run. The interrupted run must still have
    // left a readable result with its one run in it.
    ASSERT_EQ(reading.value->result.runs.size(), 1u);
    EXPECT_EQ(reading.value->result.runs[0].program, "analyzer-f64");
    // Once the first has ended, the folder is free.
    const ProgramRun third =
        run_program(zorm_command(run_arguments("analyzer-i16")), folder.path, standin_environment(""));
    EXPECT_EQ(third.exit_status, 0) << third.out << third.err;
}

TEST(HostileFiles, AFailedRunInAReusedFolderRecordsOnlyWhatItWrote)
{
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path out = folder.path / "out";
    const std::vector<std::string> arguments = {"run",   "analyzer-f64", "--cpu",          "none",
                                                "--out", out.string(),   "--programs-dir", programs.string()};
    const ProgramRun earlier = run_program(zorm_command(arguments), folder.path, standin_environment(""));
    ASSERT_EQ(earlier.exit_status, 0) << earlier.out;
    // These two checks give the later ones their meaning: the files existed after the first run,
    // so their absence after the second means that they were removed.
    ASSERT_TRUE(std::filesystem::exists(out / "analyzer-f64/1/RESULTS"));
    ASSERT_TRUE(std::filesystem::exists(out / "quips.png"));

    const ProgramRun failed =
        run_program(zorm_command(arguments), folder.path, standin_environment("analyzer-f64=no-results"));
    EXPECT_EQ(failed.exit_status, 1) << failed.out;
    EXPECT_NE(failed.err.find("zorm run: no run wrote a data line: no picture drawn\n"), std::string::npos)
        << failed.err;
    const Checked<LoadedResult> reading = read_result_file(out.string());
    ASSERT_TRUE(reading.value) << reading.problem;
    ASSERT_EQ(reading.value->result.runs.size(), 1u);
    EXPECT_EQ(reading.value->result.runs[0].outcome, Outcome::failed);
    EXPECT_TRUE(reading.value->result.runs[0].lines.empty()) << "the earlier run's lines were recorded";
    EXPECT_FALSE(std::filesystem::exists(out / "analyzer-f64/1/RESULTS"));
    // Compared as a whole, so a console appended to the earlier one would fail as well as one left
    // unchanged.
    EXPECT_EQ(read_file(out / "analyzer-f64/1/console.txt"), "Stand-in for analyzer-f64\n");
    EXPECT_FALSE(std::filesystem::exists(out / "quips.png")) << "the earlier run's curve is still drawn";
}

// The bad inputs are made once and shared by the rows, since the commands only read them.
TEST(HostileFiles, ReadingTakesOnlyRegularFilesOfBoundedSize)
{
    ScratchFolder folder;
    // Nobody ever writes to this FIFO, so a plain open for reading would wait forever: a missing
    // check shows as a hang, not as a wrong message.
    ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directories(folder.path / "folder/result.json");
    write_file(folder.path / "large/RESULTS", "");
    // Growing the empty file gives it 67108865 bytes, one more than 64 MiB, so it tests the limit
    // at its edge. The added part is a hole, which takes next to no disk space on file systems
    // that support sparse files.
    std::filesystem::resize_file(folder.path / "large/RESULTS", (std::uintmax_t{64} << 20) + 1);
    // A million lines of sizes no machine could back: refused before the
    // kernel is asked for any of them.
    std::string million = results_header(OutputMode::column);
    char line[128];
    for (int i = 0; i < 1000000; ++i) {
        // The sizes fall from 2000000000 by one per line, so no two lines are alike. The product
        // needs long long: 2000000000 * 84 is 168000000000, far beyond 32 bits.
        std::snprintf(line, sizeof line, data_line_format(OutputMode::column), 1.0, 1.0, 1.0, 2e9 - i,
                      static_cast<long long>((2000000000LL - i) * 84));
        million += line;
    }
    write_file(folder.path / "million/RESULTS", million);
    million.clear();

    const std::string device = "/dev/zero: cannot read: a character device, not a regular file\n";
    const std::string fifo = "DIR/fifo: cannot read: a FIFO, not a regular file\n";
    const std::string large =
        "DIR/large/RESULTS: cannot read: larger than 64 MiB, more than any file zorm reads may hold\n";
    const std::string many = "DIR/million/RESULTS:202: more than 200 data lines, more than a run writes\n";
    const std::string compared = "A: " + result_a + "/result.json";
    // In the compare rows the bad input comes first, in the middle and last. result_a is "A" each
    // time, even after /dev/zero, so an input that cannot be read takes no letter. verify reports
    // the million lines on standard output, as a fault of the file, where net and plot use
    // standard error.
    const HostileCase cases[] = {
        {"verify a device", {"verify", "/dev/zero"}, 1, "zorm verify: " + device, ""},
        {"net of a device", {"net", "/dev/zero"}, 1, "zorm net: " + device, ""},
        {"plot of a device", {"plot", "-o", "DIR/p.png", "/dev/zero"}, 1, "zorm plot: " + device, ""},
        {"compare a device", {"compare", "/dev/zero", result_a, result_b}, 1, "zorm compare: " + device, compared},
        {"verify a FIFO", {"verify", "DIR/fifo"}, 1, "zorm verify: " + fifo, ""},
        {"net of a FIFO", {"net", "DIR/fifo"}, 1, "zorm net: " + fifo, ""},
        {"compare a FIFO", {"compare", result_a, "DIR/fifo", result_b}, 1, "zorm compare: " + fifo, compared},
        {"verify a folder named result.json",
         {"verify", "DIR/folder"},
         1,
         "zorm verify: DIR/folder/result.json: cannot read: a directory, not a regular file\n",
         ""},
        {"net of a folder",
         {"net", "DIR/folder"},
         1,
         "zorm net: DIR/folder/result.json: cannot read: a directory, not a regular file\n",
         ""},
        {"verify an oversized file", {"verify", "DIR/large/RESULTS"}, 1, "zorm verify: " + large, ""},
        {"compare an oversized file",
         {"compare", result_a, result_b, "DIR/large/RESULTS"},
         1,
         "zorm compare: " + large,
         compared},
        {"verify a million lines",
         {"verify", "DIR/million/RESULTS"},
         1,
         "",
         many + "DIR/million/RESULTS: not valid: unreadable, 1 fault\n"},
        {"net of a million lines", {"net", "DIR/million/RESULTS"}, 1, "zorm net: " + many, ""},
        {"plot of a million lines", {"plot", "-o", "DIR/p.png", "DIR/million/RESULTS"}, 1, "zorm plot: " + many, ""},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_case(c, folder);
        expect_outcome(c, folder, run);
        // expect_outcome only looks for a part of the output. For verify the whole must match,
        // which proves that the million lines give exactly the two lines of the table.
        if (c.arguments[0] == "verify") {
            EXPECT_EQ(run.out, placed(c.out_part, folder.path)) << "nothing but the refusal";
        }
        // The plot rows name this picture as their output; a refused input must not leave even an
        // empty one.
        EXPECT_FALSE(std::filesystem::exists(folder.path / "p.png"));
    }
}

// Within the size limit, a document of tiny values would take many times its
// size in memory: it is refused before, by the count of its values, also
// under a memory cap (where an exception would have ended zorm with SIGABRT).
TEST(HostileFiles, AResultOfMoreValuesThanAnyHoldsIsRefused)
{
    ScratchFolder folder;
    // The opening text is 12 bytes and each "[]," adds 3, so the loop ends at exactly 60 MiB with
    // 20971516 empty arrays. That is about twenty times the limit of 1048576 values, yet below the
    // 64 MiB at which the file would be refused for its size instead.
    std::string empty_arrays = "{\"schema\": [";
    while (empty_arrays.size() < (std::size_t{60} << 20))
        empty_arrays += "[],";
    // The last array has no comma after it, so the document is well-formed JSON and cannot be
    // refused for its syntax.
    write_file(folder.path / "dense/result.json", empty_arrays + "[]]}\n");
    empty_arrays.clear();
    RunOptions options;
#if !defined(__SANITIZE_ADDRESS__) // whose shadow memory cannot be had under an address-space cap
    options.address_space_limit = rlim_t{400} << 20;
#endif
    for (const char* command : {"verify", "compare"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments = {command, (folder.path / "dense").string()};
        // compare also gets two good results, so the dense one is the only input it has to object
        // to.
        if (std::string(command) == "compare")
            arguments.insert(arguments.end(), {result_a, result_b});
        const ProgramRun run = run_program(zorm_command(arguments), folder.path, options);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        const std::string refusal =
            folder.path.string() +
            "/dense/result.json: not read: more than 1048576 values, more than any result holds\n";
        // Both streams are searched, so the test does not depend on which of them a command uses
        // for the refusal.
        EXPECT_NE((run.out + run.err).find(refusal), std::string::npos) << run.out << run.err;
    }
}

namespace {

// Text a terminal shows as it is: no control character but the line breaks.
bool only_text(const std::string& output)
{
    // The cast is needed where char is signed: the byte 0xC3 would be -61, below 0x20, and every
    // non-ASCII character, such as the × that compare prints, would count as a control character.
    // A tab is refused.
    return std::none_of(output.begin(), output.end(),
                        [](char c) { return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f); });
}

} // namespace

// The same hostile text travels through file contents and through a folder's name, and each
// command's output is checked twice: for raw control characters, and for the escaped form in the
// place where the text belongs.
TEST(HostileFiles, TextsFromFilesReachTheTerminalEscaped)
{
    ScratchFolder folder;
    // The length is given because the text begins with a NUL, at which a plain C string would end:
    // 5 bytes up to "[2J", the line break, and 13 for "forged: valid" make 19. Unescaped, its
    // second half would stand on a line of its own and read like a verdict of verify.
    const std::string added("\0\x1b[2J\nforged: valid", 19);
    nlohmann::json hostile = nlohmann::json::parse(read_file(result_a + "/result.json"));
    add_to_every_text(hostile, added, TextsKept::table_names);
    // dump writes the control characters as JSON escapes, so the file is valid JSON and zorm gets
    // the raw bytes back only by parsing it.
    write_file(folder.path / "hostile/result.json", hostile.dump(1));
    // A file name may hold any byte but a slash and NUL, so this folder's name carries ESC and a
    // line break but no NUL.
    write_file(folder.path / "a\x1b[31m\nb/RESULTS", read_file(results_fixture));
    const std::string escaped = "\\x00\\x1b[2J\\nforged: valid";

    const std::pair<const char*, std::vector<std::string>> commands[] = {
        {"compare", {"compare", "DIR/hostile", result_b}},
        {"verify, then a file after it", {"verify", "DIR/hostile", results_fixture}},
        {"net of a folder so named", {"net", "DIR/a\x1b[31m\nb/RESULTS"}},
        {"compare as JSON", {"compare", "DIR/hostile", result_b, "--json"}},
    };
    for (const auto& [name, arguments] : commands) {
        SCOPED_TRACE(name);
        // The exit status and the two empty texts only fill the row; expect_outcome is not called
        // here, and the branches below check each command by itself.
        const ProgramRun run = run_case({name, arguments, 0, "", ""}, folder);
        EXPECT_TRUE(only_text(run.out)) << run.out;
        EXPECT_TRUE(only_text(run.err)) << run.err;
        // only_text lets line breaks through, since normal output has them, so a line break from
        // the hostile text needs this check of its own.
        EXPECT_EQ(run.out.find("\nforged"), std::string::npos) << run.out;
        // Its programs and folders are no longer zorm's: compare names it
        // as not verified, with the texts of its faults escaped too.
        if (arguments.back() == "--json") {
            EXPECT_EQ(run.exit_status, 1) << run.err;
            const nlohmann::json document = nlohmann::json::parse(run.out);
            // In JSON the text must come back whole, NUL and ESC included: there the escaping is
            // JSON's own and is undone by parsing, unlike the \x1b form written for people.
            EXPECT_EQ(document["results"][0]["host"], "alpha" + added);
            EXPECT_EQ(document["results"][0]["verified"], false);
        } else if (arguments[0] == "compare") {
            EXPECT_EQ(run.exit_status, 1) << run.err;
            EXPECT_NE(run.err.find("/hostile/result.json: not verified: "), std::string::npos) << run.err;
            EXPECT_NE(run.out.find("A: " + folder.path.string() + "/hostile/result.json (alpha" + escaped + ", "),
                      std::string::npos)
                << run.out;
        } else if (arguments[0] == "verify") {
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_NE(run.out.find(escaped), std::string::npos) << run.out;
            // The bad result does not stop verify: the file after it is still judged and named
            // valid, although the exit status is 1.
            EXPECT_NE(run.out.find(results_fixture + ": valid: analyzer-f64"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.exit_status, 0) << run.err;
            // net prints one line for its one input, so a raw line break in the folder's name
            // would make this count 2.
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
            EXPECT_TRUE(run.out.starts_with("a\\x1b[31m\\nb: ")) << run.out;
        }
    }
}

} // namespace zorm
