// zorm run against stand-ins that will not end by themselves: one that leaves
// a background child holding its console, one that sleeps forever, one that
// floods its console, one that leaves a child in a session of its own.
// Whatever zorm is sent, and however the run ends, no process of the
// program's group is left behind; the processes are found by that group,
// never by name.
#include "tests/support/emulation.h"
#include "tools/common/text.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/run/cgroup.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace zorm {

namespace {

enum class Sent { nothing, sigterm, sigint, sigkill };

struct ProcessCase {
    const char* name;
    const char* behaviour;          // the stand-in's, for analyzer-f64
    std::vector<std::string> extra; // more arguments of zorm run
    Sent sent;                      // sent to zorm once the program has started
    int zorm_ends;                  // zorm's exit status, or minus the signal that ended it
    std::optional<Outcome> outcome; // the run's in result.json; none when zorm could not write it
    const char* says;               // a line zorm prints
};

} // namespace

TEST(ZormRunProcesses, NothingOfAProgramOutlivesItsRunOrZorm)
{
    const OrphanReaper reaper;
    const ProcessCase cases[] = {
        {"a background child holds the console of a completed run",
         "background+complete",
         {},
         Sent::nothing,
         0,
         Outcome::completed,
         "zorm run: analyzer-f64 run 1 of 1 completed: "},
        {"SIGTERM while a background child holds the console",
         "background+hang",
         {},
         Sent::sigterm,
         143,
         Outcome::interrupted,
         "zorm run: interrupted by SIGTERM; result.json holds the runs so far\n"},
        {"SIGINT while a background child holds the console",
         "background+hang",
         {},
         Sent::sigint,
         130,
         Outcome::interrupted,
         "zorm run: interrupted by SIGINT; result.json holds the runs so far\n"},
        {"SIGKILL of zorm, the program silent", "hang", {}, Sent::sigkill, -SIGKILL, std::nullopt, ""},
        {"sleeping forever, past --timeout",
         "hang",
         {"--timeout", "1"},
         Sent::nothing,
         1,
         Outcome::timed_out,
         "zorm run: analyzer-f64 run 1 of 1 timed out (signal 15, Terminated): "},
        {"a background child, past --timeout",
         "background+hang",
         {"--timeout", "1"},
         Sent::nothing,
         1,
         Outcome::timed_out,
         "zorm run: failed: analyzer-f64 run 1\n"},
    };
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        std::vector<std::string> arguments = {"run",   "analyzer-f64", "--cpu",          "none",
                                              "--out", out.string(),   "--programs-dir", programs.string()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const std::filesystem::path captured = folder.path / "captured";
        const pid_t zorm =
            start_zorm(arguments, standin_environment(std::string("analyzer-f64=") + c.behaviour), captured);
        ASSERT_GT(zorm, 0);
        const pid_t group = started_group(out / "analyzer-f64/1/started");
        ASSERT_GT(group, 0);
        EXPECT_NE(group, ::getpgid(0)) << "the program runs in a process group of its own";
        const int signal_number = c.sent == Sent::sigterm   ? SIGTERM
                                  : c.sent == Sent::sigint  ? SIGINT
                                  : c.sent == Sent::sigkill ? SIGKILL
                                                            : 0;
        if (signal_number != 0)
            ::kill(zorm, signal_number);
        const int ended = wait_for_end(zorm);
        const std::string said = read_file(captured);
        EXPECT_EQ(ended, c.zorm_ends) << said;
        EXPECT_TRUE(OrphanReaper::group_ends(group)) << "a process of the program's group was left running";
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        const Checked<LoadedResult> reading = read_result_file(out.string());
        ASSERT_TRUE(reading.value) << reading.problem;
        if (!c.outcome) {
            EXPECT_TRUE(reading.value->result.runs.empty());
            continue;
        }
        ASSERT_EQ(reading.value->result.runs.size(), 1u);
        EXPECT_EQ(reading.value->result.runs[0].outcome, *c.outcome);
    }
}

// A child that a program starts in a session of its own leaves the
// program's process group, and holds its console past its end: zorm names
// it, and where it can be found; with --contain, the run's cgroup ends it.
TEST(ZormRunProcesses, AChildInASessionOfItsOwnIsNamedOrEndedWithItsCgroup)
{
    const OrphanReaper reaper;
    std::string skipped;
    for (const bool contained : {false, true}) {
        SCOPED_TRACE(contained ? "--contain" : "without --contain");
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        std::vector<std::string> arguments = {"run",   "analyzer-f64", "--cpu",          "none",
                                              "--out", out.string(),   "--programs-dir", programs.string()};
        if (contained)
            arguments.push_back("--contain");
        const ProgramRun run =
            run_program(zorm_command(arguments), folder.path, standin_environment("analyzer-f64=setsid+complete"));
        if (contained && (run.err.find("zorm run: --contain: cgroups cannot contain the programs here: ") == 0 ||
                          run.err.find("cannot join the run's cgroup") != std::string::npos)) {
            skipped = run.err;
            continue;
        }
        EXPECT_EQ(run.exit_status, 0) << run.err;
        const pid_t stray = static_cast<pid_t>(std::atol(read_file(out / "analyzer-f64/1/stray").c_str()));
        ASSERT_GT(stray, 0) << run.err;
        // Under emulation the process that holds the console is the emulator,
        // named as such by the kernel.
        std::string holder = "analyzer-f64";
        if (under_emulation) {
            holder = read_file("/proc/" + std::to_string(stray) + "/comm");
            if (holder.ends_with('\n'))
                holder.pop_back();
        }
        const std::string named = "zorm run: its console is still held open by process " + std::to_string(stray) +
                                  " (" + holder + ") in /proc/" + std::to_string(stray) +
                                  ", left running outside its process group: zorm does not end it; zorm run "
                                  "--contain ends such processes with their run\n";
        if (contained) {
            EXPECT_EQ(run.err.find("still held open"), std::string::npos) << run.err;
            const Checked<std::string> own = own_cgroup_folder();
            ASSERT_TRUE(own.value) << own.problem;
            for (const auto& entry : std::filesystem::directory_iterator(*own.value))
                EXPECT_FALSE(entry.path().filename().string().starts_with("zorm-run-")) << entry.path();
        } else {
            EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
            EXPECT_EQ(::kill(stray, 0), 0) << "zorm ended a process outside the program's group";
            ::kill(stray, SIGKILL);
        }
        // Its own group, since setsid: ended (by the cgroup, or by the test).
        EXPECT_TRUE(OrphanReaper::group_ends(stray));
    }
    if (!skipped.empty())
        GTEST_SKIP() << "--contain not tested: " << skipped;
}

// A console beyond the limit is shown and held only up to it, and kept whole
// on disk; the run is noted as such.
TEST(ZormRunProcesses, AFloodedConsoleIsCutOnScreenAndKeptWholeOnDisk)
{
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path out = folder.path / "out";
    const ProgramRun run = run_program(zorm_command({"run", "analyzer-f64", "--cpu", "none", "--out", out.string(),
                                                     "--programs-dir", programs.string()}),
                                       folder.path, standin_environment("analyzer-f64=flood"));
    // What zorm read of the run ends before its final line: it cannot show
    // its measurement, so it failed.
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::uintmax_t flood = console_limit_bytes + (std::uintmax_t{1} << 20);
    const std::uintmax_t kept = std::filesystem::file_size(out / "analyzer-f64/1/console.txt");
    EXPECT_GT(kept, flood);
    EXPECT_LT(run.err.size(), console_limit_bytes + 4096) << "shown beyond the limit";
    EXPECT_NE(run.err.find("zorm run: the console went on past 64 MiB (" + format_bytes(static_cast<double>(kept)) +
                           "): shown and read only that far; console.txt holds all of it\n"),
              std::string::npos);
    const Checked<LoadedResult> reading = read_result_file(out.string());
    ASSERT_TRUE(reading.value) << reading.problem;
    ASSERT_EQ(reading.value->result.runs.size(), 1u);
    EXPECT_EQ(reading.value->result.runs[0].outcome, Outcome::failed);
    EXPECT_EQ(reading.value->result.runs[0].exit_status, 0);
    // The final line lies beyond what zorm read.
    EXPECT_EQ(reading.value->result.runs[0].console.net_quips, std::nullopt);
}

// The same cut, with a small limit, at the level of one child process: what
// is held, what is counted and what is on disk.
TEST(RunChild, HoldsTheConsoleUpToItsLimitAndCountsAllOfIt)
{
    ScratchFolder folder;
    const std::string console_path = (folder.path / "console.txt").string();
    ::setenv("ZORM_STANDIN", "analyzer-f64=flood", 1);
    const SignalMasks masks = catch_stop_signals();
    ChildSetup setup{ZORM_STANDIN, "analyzer-f64", folder.path.string(), std::nullopt, std::nullopt, std::nullopt};
    setup.console_limit = 4096;
    std::string shown;
    const ConsoleWatch watch{[&](std::string_view chunk) { shown += chunk; }, {}};
    const ChildRun run = run_child(setup, console_path, masks, watch);
    ::unsetenv("ZORM_STANDIN");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.console_cut);
    EXPECT_EQ(run.console.size(), 4096u);
    EXPECT_EQ(shown, run.console);
    EXPECT_TRUE(run.console.starts_with("Stand-in for analyzer-f64\nUsing original output mode\n")) << run.console;
    EXPECT_EQ(run.console_problem, "");
    EXPECT_EQ(static_cast<std::uintmax_t>(run.console_bytes), std::filesystem::file_size(console_path));
    EXPECT_GT(run.console_bytes, static_cast<std::int64_t>(console_limit_bytes));
    EXPECT_EQ(read_file(console_path).substr(0, 4096), run.console);
    EXPECT_FALSE(run.timed_out);
    EXPECT_FALSE(run.interrupted);
}

} // namespace zorm
