// zorm archive as a whole: its command line, eight zorm processes adding to
// one store at once, and a store that cannot be written (a read-only or a
// full file system) left as it was with exit status 1.
#include "harness/files.h"
#include "harness/run_program.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace zorm {

namespace {

// Results of distinct hosts and dates, written where the test wants them.
std::vector<std::string> write_results(const std::filesystem::path& folder, int count, const std::string& host)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char date[32];
        // The day repeats after 28 results and the minute after 60, so a pair of them comes back
        // only after 420: far more than any test here writes for one host.
        std::snprintf(date, sizeof date, "2026-12-%02dT10:%02d:00Z", i % 28 + 1, i % 60);
        const Result result = synthetic_result(
            host, date, {{"analyzer-f64", {1e9 + i, 1.01e9 + i, 1.02e9 + i}}, {"analyzer-i64", {7e8}}});
        // The host is part of the file name, so that several calls can share a folder without
        // overwriting each other's results.
        const std::filesystem::path path = folder / (host + "-" + std::to_string(i) + ".json");
        write_file(path, result_to_json_text(result));
        paths.push_back(path.string());
    }
    return paths;
}

// Puts the subcommand's name and the archive option ahead of the caller's arguments, so that a
// test states only what it varies. Options such as a limit on file size hold for this one run and
// not for later ones.
ProgramRun zorm_archive(const std::string& archive, std::vector<std::string> arguments,
                        const std::filesystem::path& folder, const RunOptions& options = {})
{
    arguments.insert(arguments.begin(), {"archive", "--archive", archive});
    std::filesystem::create_directories(folder);
    return run_program(zorm_command(arguments), folder, options);
}

// Counts results through zorm itself, by the lines that list prints. The status is checked with
// EXPECT, since ASSERT cannot be used in a function that returns a value; a failed listing still
// fails the test.
std::size_t results_listed(const std::string& archive, const std::filesystem::path& folder)
{
    const ProgramRun list = zorm_archive(archive, {"list"}, folder);
    EXPECT_EQ(list.exit_status, 0) << list.err;
    return lines_of(list.out).size();
}

} // namespace

TEST(ZormArchive, ExportsWhatWasAddedByteForByte)
{
    ScratchFolder folder;
    // The test does not create the store folder itself.
    const std::string archive = (folder.path / "store" / "archive.sqlite").string();
    const std::string result = std::string(ZORM_FIXTURES) + "/result/result.json";
    const ProgramRun add = zorm_archive(archive, {"add", "--tag", "first", result}, folder.path / "run");
    ASSERT_EQ(add.exit_status, 0) << add.err;
    EXPECT_EQ(add.out, result + ": added as #1 (bench-host, 2026-12-22T22:17:00Z)\n");
    // Adding the same result again is no error: it exits with 0 and names the number given the
    // first time.
    const ProgramRun twice = zorm_archive(archive, {"add", result}, folder.path / "run");
    EXPECT_EQ(twice.exit_status, 0);
    EXPECT_EQ(twice.out, result + ": already archived as #1; nothing added\n");

    const ProgramRun exported = zorm_archive(archive, {"export", "1"}, folder.path / "run");
    EXPECT_EQ(exported.exit_status, 0) << exported.err;
    // Compared as text and not as parsed JSON, so that a change in spacing or in the order of keys
    // would fail as well.
    EXPECT_EQ(exported.out, read_file(result));

    // The archive named by the environment, the option given after the subcommand.
    const ProgramRun listed = run_program(zorm_command({"archive", "list", "--tag", "first"}), folder.path / "run",
                                          {"ZORM_ARCHIVE=" + archive, "HOME=" + folder.path.string()});
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(listed.out, "#1  2026-12-22T22:17:00Z  bench-host  analyzer-f64 analyzer-i64  [first]\n");
    const ProgramRun after =
        run_program(zorm_command({"archive", "show", "1", "--archive", archive}), folder.path / "run");
    EXPECT_EQ(after.exit_status, 0) << after.err;
    EXPECT_EQ(after.out.substr(0, 3), "#1\n");
}

// Mistakes on the command line end with status 2 and a single line on standard error, unlike a
// store that cannot be written, which ends with 1. The cases cover dates that are not full ones, a
// number that is a word, missing operands, an unknown subcommand and options just outside their
// range.
TEST(ZormArchive, RefusesABadCommandLine)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    const std::vector<std::vector<std::string>> cases = {
        {"list", "--since", "yesterday"},
        {"list", "--since", "2026-12"},
        {"show", "one"},
        {"add"},
        {"add", "r.json", "--tag", ""},
        {"trend"},
        {"frobnicate"},
        {"check", "--alpha", "1"},
        {"check", "--threshold", "-1"},
        {"check", "--history", "0"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProgramRun run = zorm_archive(archive, arguments, folder.path / "run");
        EXPECT_EQ(run.exit_status, 2) << arguments.front() << ": " << run.err;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
    }
    // All cases name the same archive, so one look at the end shows that none of them created it.
    EXPECT_FALSE(std::filesystem::exists(archive));
}

// The processes are started one after another from this thread and then run
// together: under qemu-user, a child forked while another thread of its
// parent looks up a path waits for ever on the lock of qemu's path lookup,
// which is not reset in the child.
TEST(ZormArchive, EightProcessesAddingAtOnceLoseNothing)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    std::vector<std::vector<std::string>> commands;
    for (int p = 0; p < 8; ++p) {
        // A host for each process keeps all 200 results distinct; results shared between processes
        // would be reported as already archived and spoil the counts below.
        const std::vector<std::string> results = write_results(folder.path / "results", 25, "host" + std::to_string(p));
        commands.push_back({"archive", "--archive", archive, "add", "--no-verify"});
        commands.back().insert(commands.back().end(), results.begin(), results.end());
    }
    // Every command is built, and its results written, before the first process starts, and all
    // are started before the first is waited for. Waiting inside the starting loop would run them
    // one by one and test nothing about adding at once.
    std::vector<pid_t> adders;
    for (std::size_t p = 0; p < commands.size(); ++p)
        adders.push_back(start_zorm(commands[p], {}, folder.path / ("adder" + std::to_string(p))));
    for (std::size_t p = 0; p < adders.size(); ++p) {
        // Waiting makes sense only for a process that was started, so a failed start ends the test
        // here.
        ASSERT_GT(adders[p], 0);
        EXPECT_EQ(wait_for_end(adders[p]), 0);
        // Standard error comes to the same file: nothing but the 25 results added.
        const std::string output = read_file(folder.path / ("adder" + std::to_string(p)));
        EXPECT_EQ(lines_of(output).size(), 25u) << output;
        for (const std::string& line : lines_of(output))
            EXPECT_NE(line.find(": added as #"), std::string::npos) << line;
    }
    // The adders' own messages do not prove what was kept, so the store is read back: 8 times 25
    // results.
    EXPECT_EQ(results_listed(archive, folder.path / "list"), 200u);
}

TEST(ZormArchive, AFullFileSystemLeavesTheStoreAsItWas)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // Naming no result is a mistake on the command line, so the status is 2 and not the 1 expected
    // of the refused write below.
    ASSERT_EQ(zorm_archive(archive, {"add", "--no-verify"}, folder.path / "run").exit_status, 2);
    const std::vector<std::string> first = write_results(folder.path / "results", 10, "kept");
    std::vector<std::string> add = {"add", "--no-verify"};
    add.insert(add.end(), first.begin(), first.end());
    ASSERT_EQ(zorm_archive(archive, add, folder.path / "run").exit_status, 0);
    // The bytes to compare with, taken once the ten results are in and no zorm is running.
    const std::string before = read_file(archive);

    // A result far larger than the store may grow: every write past the
    // store's present size fails.
    Result large = synthetic_result("large", "2026-12-20T00:00:00Z", {{"analyzer-f64", {1e9}}});
    // 2000 lines of 100 characters are 200,000 characters of text in this one result.
    large.runs.front().console.limit_lines.assign(2000, std::string(100, 'x'));
    write_file(folder.path / "large.json", result_to_json_text(large));
    RunOptions full;
    full.file_size_limit = before.size();
    const ProgramRun refused =
        zorm_archive(archive, {"add", "--no-verify", (folder.path / "large.json").string()}, folder.path / "run", full);
    EXPECT_EQ(refused.exit_status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("zorm archive add: " + archive + ": "), std::string::npos) << refused.err;
    // Nothing on standard output: the result must not be announced as added before the write has
    // succeeded.
    EXPECT_EQ(refused.out, "");

    // Read before the listing opens the store again, so that these are the bytes the refused add
    // left behind. The listing then shows that zorm can still read all ten results from them.
    EXPECT_EQ(read_file(archive), before);
    EXPECT_EQ(results_listed(archive, folder.path / "list"), 10u);
}

TEST(ZormArchive, AReadOnlyFileSystemLeavesTheStoreAsItWas)
{
    ScratchFolder folder;
    const std::filesystem::path store = folder.path / "store";
    const std::string archive = (store / "archive.sqlite").string();
    const std::vector<std::string> results = write_results(folder.path / "results", 2, "ro");
    ASSERT_EQ(zorm_archive(archive, {"add", "--no-verify", results[0]}, folder.path / "run").exit_status, 0);
    const std::string before = read_file(archive);

    // Root writes through permissions, so there the folder is mounted
    // read-only in a mount namespace of zorm's own.
    std::vector<std::string> command =
        zorm_command({"archive", "--archive", archive, "add", "--no-verify", results[1]});
    if (geteuid() == 0) {
        // Even root may be denied a mount namespace, in a container for example. The probe tells
        // that apart from a failure of zorm and skips the test.
        const ProgramRun probe = run_program({"unshare", "--mount", "true"}, folder.path / "run");
        if (probe.exit_status != 0)
            GTEST_SKIP() << "no mount namespace for a read-only file system here: " << probe.err;
        // The word after the script becomes $0, the store's folder, and the rest "$@", the zorm
        // command. Binding the folder onto itself makes it a mount of its own, which can be made
        // read-only without touching the file system around it. The && keeps zorm from running if
        // a mount fails, exec makes the exit status zorm's own, and the mount is not seen outside
        // the namespace.
        command.insert(command.begin(), {"unshare", "--mount", "sh", "-c",
                                         "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                                         "exec \"$@\"",
                                         store.string()});
    } else {
        // Both need it: without write permission on the folder no file can be created beside the
        // archive, and without it on the archive its contents cannot be changed.
        std::filesystem::permissions(store, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
        std::filesystem::permissions(archive, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }
    const ProgramRun refused = run_program(command, folder.path / "run");
    EXPECT_EQ(refused.exit_status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("zorm archive add: " + archive + ": cannot be written"), std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(archive), before);
    // Given back before the listing, so that it works on an ordinary store. As root nothing was
    // taken away, and adding the permissions does no harm.
    std::filesystem::permissions(store, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::permissions(archive, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // Only results[0], added while the store could be written.
    EXPECT_EQ(results_listed(archive, folder.path / "list"), 1u);
}

} // namespace zorm
