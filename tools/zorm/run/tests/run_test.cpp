// zorm run against the stand-in: result.json checked field by field against
// what the stand-in printed and wrote, a crash and a non-zero exit among the
// runs, and an interruption by SIGINT and by SIGTERM, whose result verifies.
#include "tools/zorm/build_info.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace zorm {

namespace {

// Reads result.json back through the same reader that checks it, so a test that calls this also
// fails when zorm wrote something its own reader refuses.
Result read_result(const std::filesystem::path& out)
{
    const Checked<LoadedResult> reading = read_result_file(out.string());
    // GoogleTest's ASSERT macros return void and so cannot stand in a function that returns a
    // Result. Throwing ends the calling test instead, and GoogleTest reports the reader's problem
    // as the failure.
    if (!reading.value)
        throw std::runtime_error(reading.problem);
    return reading.value->result;
}

// The stand-in's console for a complete run number run of program.
std::string complete_console(const std::string& program, int run)
{
    const ProgramFacts& facts = *program_named(program);
    // The next two conversions are needed because snprintf's variadic arguments are not converted
    // to what the format asks for: %lld must be given a long long and %.0lf a double.
    const long long bytes_per_subinterval = facts.bytes_per_subinterval;
    const double grid_width = static_cast<double>(facts.grid_width);
    char text[512];
    std::snprintf(text, sizeof text,
                  "Stand-in for %s\nUsing original output mode\nGrid: %.0lf wide by %.0lf high.\n...\nThis run was "
                  "memory limited at 5 subintervals "
                  "-> %lld bytes\n\nDone with first pass. Now computing net QUIPS\n## Forcing a time for 3 "
                  "subintervals\n\nFinished with %lf net QUIPs\n",
                  program.c_str(), grid_width, grid_width, 4 * bytes_per_subinterval, 2750.0 + 10.0 * run);
    return text;
}

// The console of a run that crashed, without the report qemu-user adds when
// the program it emulates dies of a signal (the emulated tests of a cross
// build); a real machine prints nothing of the kind.
std::string without_emulator_report(std::string console)
{
    const std::size_t report = console.rfind("qemu: uncaught target signal ");
    // The report is taken off only when it is the last thing in the console: the first newline
    // after it must be the final character. So "...qemu: uncaught target signal 6\n" becomes
    // "...", while a report with more text after it, or without its newline, stays and makes the
    // comparison fail.
    if (report != std::string::npos && console.find('\n', report) == console.size() - 1)
        console.erase(report);
    return console;
}

// The digest coreutils' sha256sum prints for the file.
std::string sha256sum_of(const std::string& path)
{
    // An independent program computes the digest, so an error in zorm's own hashing cannot agree
    // with itself in the test.
    const ProgramRun run = run_program({"/usr/bin/sha256sum", path}, std::filesystem::current_path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // sha256sum prints the digest, a space and then the file's name, so the text before the first
    // space is the digest. If nothing was printed, find gives npos and the result is empty, which
    // matches no recorded digest.
    return run.out.substr(0, run.out.find(' '));
}

} // namespace

// One invocation covers four endings, one for each program: complete, too small, killed by a
// signal and a non-zero exit. With two runs each, the summaries can be checked for medians,
// spreads and added-up notes as well as the single records.
TEST(ZormRun, ResultJsonHoldsWhatTheRunsPrintedAndWrote)
{
    ScratchFolder folder;
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path out = folder.path / "out";
    const ProgramRun run =
        run_program(zorm_command({"run", "analyzer-f64", "analyzer-i16", "analyzer-i32", "analyzer-f32", "--repeat",
                                  "2", "--memory", "300M", "--out", out.string(), "--programs-dir", programs.string()}),
                    folder.path, standin_environment("analyzer-i16=too-small,analyzer-i32=crash,analyzer-f32=exit3"));
    // The crashes and the non-zero exits make zorm itself exit with 1, yet the later programs
    // still run and the result is still written. The too-small analyzer-i16 is not in the list of
    // failures.
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(
                  "zorm run: failed: analyzer-i32 run 1, analyzer-i32 run 2, analyzer-f32 run 1, analyzer-f32 run 2\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("zorm run: analyzer-f64, run 2 of 2, on CPU "), std::string::npos) << run.err;
    // Run 1 is looked for because it is the one shown in full. A later run of the same program
    // leaves out a head equal to the first one's, so run 2's console would not be found as one
    // piece.
    EXPECT_NE(run.err.find(complete_console("analyzer-f64", 1)), std::string::npos) << run.err;

    const Result result = read_result(out);
    EXPECT_EQ(result.schema, 1);
    EXPECT_EQ(result.command_line,
              (std::vector<std::string>{ZORM, "run", "analyzer-f64", "analyzer-i16", "analyzer-i32", "analyzer-f32",
                                        "--repeat", "2", "--memory", "300M", "--out", out.string(), "--programs-dir",
                                        programs.string()}));
    EXPECT_EQ(result.settings.programs_dir, programs.string());
    // The stand-ins do not lie in zorm's folder: zorm cannot know how they were built.
    EXPECT_EQ(result.context.compiler, "unknown: the programs are not zorm's build");
    EXPECT_EQ(result.context.compile_flags, "unknown: the programs are not zorm's build");
    // The caches recorded are those of the CPU the runs were set to, so the two fields must name
    // the same one.
    EXPECT_EQ(result.context.caches_of_cpu, result.settings.cpu);
    EXPECT_FALSE(result.context.flags.empty());
    EXPECT_EQ(result.tool.name, "zorm");
    EXPECT_EQ(result.tool.version, build_version);
    EXPECT_FALSE(result.tool.revision.empty());
    EXPECT_EQ(result.date.size(), 20u);
    EXPECT_FALSE(result.interrupted);
    EXPECT_EQ(result.settings.programs,
              (std::vector<std::string>{"analyzer-f64", "analyzer-i16", "analyzer-i32", "analyzer-f32"}));
    EXPECT_EQ(result.settings.repeat, 2);
    // The M suffix counts in powers of two: 300M is 300 * 1048576 = 314572800 bytes.
    EXPECT_EQ(result.settings.memory_bytes, 300LL << 20);
    // No --cpu was given, so zorm has to choose a CPU itself and record its choice.
    ASSERT_TRUE(result.settings.cpu.has_value());
    EXPECT_GT(result.context.logical_cpus, 0);
    EXPECT_TRUE(std::filesystem::exists(out / "system.txt"));
    EXPECT_TRUE(std::filesystem::exists(out / "quips.png"));

    // Runs are recorded program by program in the order named, so run r of program p, p counted
    // from 0, is at index 2 * p + r - 1. Thus 0 and 1 are analyzer-f64, 2 is the first run of
    // analyzer-i16, 4 the first of analyzer-i32 and 7 the second of analyzer-f32. The assertion
    // stops the test before these indexes could pass the end.
    ASSERT_EQ(result.runs.size(), 8u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const RunRecord& f64 = result.runs[static_cast<std::size_t>(i)];
        EXPECT_EQ(f64.program, "analyzer-f64");
        EXPECT_EQ(f64.element_type, "f64");
        EXPECT_EQ(f64.run, i + 1);
        EXPECT_EQ(f64.folder, "analyzer-f64/" + std::to_string(i + 1));
        // zorm moves the runs off a CPU that other work took, and says so.
        if (run.err.find("the runs go on on CPU") == std::string::npos) {
            EXPECT_EQ(f64.cpu, result.settings.cpu);
        }
        EXPECT_TRUE(f64.cpu.has_value());
        EXPECT_EQ(f64.outcome, Outcome::completed);
        EXPECT_EQ(f64.exit_status, 0);
        EXPECT_EQ(f64.signal, std::nullopt);
        EXPECT_GE(f64.wall_seconds, 0.0);
        EXPECT_GT(f64.peak_rss_bytes, 0);
        EXPECT_EQ(f64.console.mode, OutputMode::column);
        // Exact equality works here: the figures are whole numbers, which a double holds exactly
        // and six printed decimals do not change.
        EXPECT_EQ(f64.console.net_quips, 2750.0 + 10.0 * (i + 1));
        char final_line[64];
        std::snprintf(final_line, sizeof final_line, "Finished with %lf net QUIPs", 2750.0 + 10.0 * (i + 1));
        EXPECT_EQ(f64.console.final_line, final_line);
        // The recorded lines are the console's without their decoration: the "## " before "Forcing
        // a time" is gone.
        EXPECT_EQ(f64.console.limit_lines,
                  (std::vector<std::string>{"This run was memory limited at 5 subintervals -> 336 bytes",
                                            "Forcing a time for 3 subintervals"}));
        EXPECT_TRUE(f64.console.memory_limited);
        EXPECT_EQ(f64.console.memory_limited_at, 5);
        EXPECT_FALSE(f64.console.too_small);
        EXPECT_EQ(f64.binary.path, (programs / "analyzer-f64").string());
        EXPECT_FALSE(f64.binary.built_with_zorm);
        EXPECT_EQ(f64.binary.sha256, sha256sum_of(f64.binary.path));
        // Starting a process alone takes page faults; the times are whatever they were.
        EXPECT_GT(f64.usage.minor_page_faults, 0);
        EXPECT_GE(f64.usage.user_seconds, 0.0);
        EXPECT_GE(f64.usage.system_seconds, 0.0);
        EXPECT_GE(f64.usage.voluntary_context_switches + f64.usage.involuntary_context_switches, 0);
        // These counts are for one run. The program's notes further down add up both runs: 2
        // re-timings each make 4, and 1 forced time each makes 2.
        EXPECT_EQ(f64.console.retimings, 2);
        EXPECT_EQ(f64.console.forced_times, 1);
        // The size is asserted before lines[0] and lines[2] are read. Bytes follow from the
        // subintervals at 84 each: 4 give 336 and 2 give 168.
        ASSERT_EQ(f64.lines.size(), 3u);
        EXPECT_EQ(f64.lines[0].time, 0.004);
        EXPECT_EQ(f64.lines[0].quips, 2000.0 + 10.0 * (i + 1));
        EXPECT_EQ(f64.lines[0].quality, 8.0);
        EXPECT_EQ(f64.lines[0].subintervals, 4);
        EXPECT_EQ(f64.lines[0].bytes, 336);
        EXPECT_EQ(f64.lines[2].time, 0.001);
        EXPECT_EQ(f64.lines[2].subintervals, 2);
        EXPECT_EQ(f64.lines[2].bytes, 168);
        EXPECT_EQ(read_file(out / f64.folder / "console.txt"), complete_console("analyzer-f64", i + 1));
    }
    const RunRecord& i16 = result.runs[2];
    EXPECT_EQ(i16.program, "analyzer-i16");
    EXPECT_EQ(i16.element_type, "i16");
    EXPECT_EQ(i16.outcome, Outcome::completed);
    // A type too small for the sweep is a completed run without a figure: the net QUIPS and final
    // line are absent, not zero, and there are no result lines.
    EXPECT_TRUE(i16.console.too_small);
    EXPECT_EQ(i16.console.limit_lines, std::vector<std::string>{"Data type for analyzer-i16 is too small"});
    EXPECT_EQ(i16.console.net_quips, std::nullopt);
    EXPECT_EQ(i16.console.final_line, std::nullopt);
    EXPECT_TRUE(i16.lines.empty());
    const RunRecord& i32 = result.runs[4];
    EXPECT_EQ(i32.outcome, Outcome::failed);
    // A process ends either by exiting or by a signal, so exactly one of the two fields is set:
    // the signal here, the exit status for analyzer-f32 below.
    EXPECT_EQ(i32.exit_status, std::nullopt);
    EXPECT_EQ(i32.signal, SIGABRT);
    EXPECT_EQ(i32.console.mode, OutputMode::column);
    EXPECT_EQ(without_emulator_report(read_file(out / i32.folder / "console.txt")),
              "Stand-in for analyzer-i32\nUsing original output mode\nGrid: 32768 wide by 32768 high.\n...");
    const RunRecord& f32 = result.runs[7];
    EXPECT_EQ(f32.outcome, Outcome::failed);
    EXPECT_EQ(f32.exit_status, 3);
    EXPECT_EQ(f32.signal, std::nullopt);
    // The value 2770 is that of run 2. What a failing run printed is still kept in its record; it
    // is the summary that leaves it out.
    EXPECT_EQ(f32.console.net_quips, 2770.0);
    EXPECT_EQ(f32.lines.size(), 3u);

    ASSERT_EQ(result.programs.size(), 4u);
    const ProgramSummary& f64 = result.programs[0];
    EXPECT_EQ(f64.program, "analyzer-f64");
    EXPECT_EQ(f64.runs, 2);
    EXPECT_EQ(f64.sample.count, 2);
    EXPECT_EQ(f64.sample.median, 2765.0);
    EXPECT_EQ(f64.sample.min, 2760.0);
    EXPECT_EQ(f64.sample.max, 2770.0);
    // The spread is the range over the median: (2770 - 2760) / 2765 * 100, about 0.36 percent, as
    // the printed table rounds it. value_or turns a missing spread into a failed comparison, where
    // reading an empty optional would be undefined behaviour.
    EXPECT_DOUBLE_EQ(f64.spread_percent.value_or(-1.0), 10.0 / 2765.0 * 100.0);
    EXPECT_EQ(f64.notes, (std::vector<std::string>{"memory limited", "2 forced times", "disturbed (4 re-timings)"}));
    EXPECT_EQ(result.programs[1].sample.count, 0);
    // With no run counted there is no median, which is kept apart from a median of zero.
    EXPECT_EQ(result.programs[1].sample.median, std::nullopt);
    EXPECT_EQ(result.programs[1].notes, std::vector<std::string>{"too small"});
    EXPECT_EQ(result.programs[2].sample.count, 0);
    EXPECT_EQ(result.programs[2].notes, std::vector<std::string>{"2 failed"});
    // A run that exited non-zero is not counted, whatever it printed.
    EXPECT_EQ(result.programs[3].sample.count, 0);
    EXPECT_EQ(result.programs[3].spread_percent, std::nullopt);

    EXPECT_NE(run.out.find("analyzer-f64     2/2            2.765 k   0.36 %"), std::string::npos) << run.out;
}

// --clock fine runs each program's fine-clock build, named as it runs in
// its folder, its record and the summary; naming a fine-clock build does the
// same without --clock. The sizes expected are its program's.
TEST(ZormRun, TheFineClockRunsTheFineClockBuilds)
{
    for (const std::vector<std::string>& named :
         {std::vector<std::string>{"analyzer-i16", "analyzer-f64", "--clock", "fine"},
          std::vector<std::string>{"analyzer-i16-fine", "analyzer-f64-fine"}}) {
        SCOPED_TRACE(named.size());
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        std::vector<std::string> arguments = {
            "run", "--repeat", "2", "--memory", "64MiB", "--out", out.string(), "--programs-dir", programs.string()};
        // The names go in right after "run", ahead of the shared options, so both ways of asking
        // give otherwise equal command lines.
        arguments.insert(arguments.begin() + 1, named.begin(), named.end());
        const ProgramRun run = run_program(zorm_command(arguments), folder.path, standin_environment(""));
        ASSERT_EQ(run.exit_status, 0) << run.out << run.err;

        const Result result = read_result(out);
        EXPECT_EQ(result.settings.clock, ClockKind::fine);
        // Both ways must end in the same settings: plain names with --clock fine are recorded
        // under the names of the builds that ran.
        EXPECT_EQ(result.settings.programs, (std::vector<std::string>{"analyzer-i16-fine", "analyzer-f64-fine"}));
        ASSERT_EQ(result.runs.size(), 4u);
        for (const RunRecord& record : result.runs) {
            SCOPED_TRACE(record.folder);
            EXPECT_TRUE(record.program.ends_with("-fine"));
            EXPECT_EQ(record.clock, ClockKind::fine);
            // "analyzer-" is 9 characters long, so the 3 after it are the element type:
            // "analyzer-i16-fine" gives "i16", without the suffix.
            EXPECT_EQ(record.element_type, record.program.substr(9, 3));
            EXPECT_EQ(record.folder, record.program + "/" + std::to_string(record.run));
            EXPECT_EQ(record.binary.path, (programs / record.program).string());
            // Started under the name of the build it is.
            EXPECT_EQ(read_file(out / record.folder / "console.txt").rfind("Stand-in for " + record.program + "\n", 0),
                      0u);
        }
        ASSERT_EQ(result.programs.size(), 2u);
        EXPECT_EQ(result.programs[0].program, "analyzer-i16-fine");
        EXPECT_EQ(result.programs[0].notes.front(), "fine clock");
        // The expected count is computed from the plain program's facts, as a fine-clock build
        // sweeps the same sizes. Available memory is left unset, so the bounds are the grid and
        // the cap of 64 MiB, 67108864 bytes, that --memory gave above.
        const int sizes = expected_sweep_sizes(*program_named("analyzer-i16"), {std::nullopt, std::int64_t{64} << 20});
        EXPECT_NE(run.err.find("zorm run: analyzer-i16-fine, run 1 of 2, on CPU "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(", ~" + std::to_string(sizes) + " sizes ("), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("\nanalyzer-i16-fine   2/2 "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  fine clock, memory limited,"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("(fine clock: these figures compare with fine clock figures of the same program "
                               "alone)\n"),
                  std::string::npos)
            << run.out;
    }
}

// A stop signal and the exit status zorm must end with, by the shell's convention of 128 plus the
// signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
struct StopCase {
    int signal_number;
    int exit_status;
};

// Three programs put the stop in the middle: the first has completed, the second hangs until it is
// ended, the third never starts. Each must leave its own trace in the result.
TEST(ZormRun, AStopSignalEndsTheRunningProgramAndKeepsTheRunsSoFar)
{
    for (const StopCase c : {StopCase{SIGINT, 130}, StopCase{SIGTERM, 143}}) {
        SCOPED_TRACE(c.signal_number);
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        const std::string captured = (folder.path / "captured").string();
        const pid_t pid = start_zorm(
            {"run", "analyzer-f64", "analyzer-i64", "analyzer-i32", "--out", out.string(), "--programs-dir",
             programs.string()},
            standin_environment("analyzer-f64=replay,analyzer-i64=hang", std::string(ZORM_FIXTURES) + "/analyzer-f64"),
            captured);
        ASSERT_GT(pid, 0);

        // The hanging stand-in marks when it is running; nothing here is timed.
        ASSERT_NE(started_group(out / "analyzer-i64/1/started"), 0);
        ::kill(pid, c.signal_number);
        EXPECT_EQ(wait_for_end(pid), c.exit_status) << read_file(captured);

        const Result result = read_result(out);
        EXPECT_TRUE(result.interrupted);
        ASSERT_EQ(result.runs.size(), 2u);
        EXPECT_EQ(result.runs[0].outcome, Outcome::completed);
        EXPECT_EQ(result.runs[1].program, "analyzer-i64");
        EXPECT_EQ(result.runs[1].outcome, Outcome::interrupted);
        // The program ends by SIGTERM in both cases, even when zorm itself received SIGINT: zorm
        // passes on its own signal, not the one it was sent.
        EXPECT_EQ(result.runs[1].signal, SIGTERM);
        // A run's folder is made just before its run, so a program that was never reached has
        // none.
        EXPECT_FALSE(std::filesystem::exists(out / "analyzer-i32"));
        // The summary still lists every program asked for, the one never started with 0 runs.
        ASSERT_EQ(result.programs.size(), 3u);
        EXPECT_EQ(result.programs[0].sample.count, 1);
        EXPECT_EQ(result.programs[1].sample.count, 0);
        EXPECT_EQ(result.programs[1].notes, std::vector<std::string>{"1 interrupted"});
        EXPECT_EQ(result.programs[2].runs, 0);
        // No partly written file may remain at the top of the output folder after a stop.
        for (const auto& entry : std::filesystem::directory_iterator(out))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
        // The runs so far, the interrupted one last, verify as they stand.
        const ProgramRun verify = run_program(zorm_command({"verify", out.string()}), folder.path);
        EXPECT_EQ(verify.exit_status, 0) << verify.out << verify.err;
    }
}

// A stop that comes while no program runs cuts the run that was to come
// next before it starts, which is recorded as interrupted with an empty
// console: an interrupted result ends with the run a stop cut. One that
// comes after the last run cuts nothing, and the result is whole. The
// stand-in asks zorm to stop as it ends a complete run (ignoring the
// SIGTERM zorm then sends its group), so nothing here is timed.
TEST(ZormRun, AStopBetweenRunsCutsTheNextAndOneAfterTheLastCutsNothing)
{
    struct Case {
        std::vector<std::string> programs;
        bool interrupted;
        const char* says;
    };
    // The same stop comes at the end of analyzer-f64 in both cases; what differs is whether a run
    // is still to come.
    const Case cases[] = {
        {{"analyzer-f64", "analyzer-i64"},
         true,
         "zorm run: interrupted by SIGTERM; result.json holds the runs so far\n"},
        {{"analyzer-f64"},
         false,
         "zorm run: interrupted by SIGTERM after the last run ended; result.json holds every run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programs.size());
        ScratchFolder folder;
        make_standins(folder);
        std::vector<std::string> arguments = {"run"};
        arguments.insert(arguments.end(), c.programs.begin(), c.programs.end());
        // Relative folders, with the scratch folder as working directory, keep zorm's messages the
        // same on every run, so the verify output below can be matched as "out/result.json".
        arguments.insert(arguments.end(), {"--cpu", "none", "--out", "out", "--programs-dir", "programs"});
        const ProgramRun run =
            run_program(zorm_command(arguments), folder.path, standin_environment("analyzer-f64=stop-zorm"));
        // The exit status tells of the signal, 128 + 15 = 143, even when the result is whole; only
        // the interrupted field tells the two cases apart.
        EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        const Result result = read_result(folder.path / "out");
        EXPECT_EQ(result.interrupted, c.interrupted);
        // The cut run counts as a record, so there are as many runs as programs in both cases: 2
        // with one cut, 1 with none.
        ASSERT_EQ(result.runs.size(), c.programs.size());
        EXPECT_EQ(result.runs[0].outcome, Outcome::completed);
        if (c.interrupted) {
            const RunRecord& cut = result.runs[1];
            EXPECT_EQ(cut.outcome, Outcome::interrupted);
            // The cut run never had a process, so unlike a program stopped while running it has
            // neither an exit status nor a signal, and its time is exactly zero.
            EXPECT_EQ(cut.exit_status, std::nullopt);
            EXPECT_EQ(cut.signal, std::nullopt);
            EXPECT_EQ(cut.wall_seconds, 0.0);
            EXPECT_EQ(read_file(folder.path / "out/analyzer-i64/1/console.txt"), "");
        }
        const ProgramRun verify = run_program(zorm_command({"verify", "out"}), folder.path);
        // The stand-in's Quality is not the kernel's; all before the kernel holds.
        EXPECT_NE(verify.out.find("out/result.json:runs[0].lines:1: Quality "), std::string::npos) << verify.out;
        // verify must reject only the made-up figures. A complaint about an outcome would mean
        // that it does not accept how the cut run is recorded.
        EXPECT_EQ(verify.out.find(".outcome"), std::string::npos) << verify.out;
        EXPECT_NE(verify.out.find("out/result.json: not valid: "), std::string::npos) << verify.out;
        EXPECT_EQ(verify.out.find("found before running the kernel"), std::string::npos) << verify.out;
    }
}

// Without gnuplot the picture is only left out; a gnuplot that fails to draw
// it is a file not written, and fails the run.
TEST(ZormRun, AMissingGnuplotLeavesThePictureOutAndAFailingOneFails)
{
#ifdef ANALYZER_TESTS_UNDER_QEMU
    // GTEST_SKIP returns from the test here; the rest is still compiled in such a build but does
    // not run.
    GTEST_SKIP() << "qemu-user runs posix_spawn's child as a plain fork, which cannot report that gnuplot is missing";
#endif
    struct Case {
        const char* gnuplot; // the script standing for gnuplot in PATH; none when null
        int exit_status;
        const char* says;
    };
    for (const Case& c : {Case{nullptr, 0,
                               "zorm run: no picture drawn: gnuplot not found: install the Debian package "
                               "gnuplot-nox (apt-get install gnuplot-nox) (the runs are complete)\n"},
                          Case{"#!/bin/sh\nexit 1\n", 1,
                               "zorm run: no picture drawn: OUT/quips.png: gnuplot did not draw the picture (see its "
                               "messages above) (the runs are complete)\n"}}) {
        SCOPED_TRACE(c.gnuplot == nullptr ? "no gnuplot" : "a failing gnuplot");
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        const std::filesystem::path bin = folder.path / "bin";
        // The folder is made in both cases, because it becomes the whole of PATH below. Left
        // empty, it hides a gnuplot installed on the machine.
        std::filesystem::create_directories(bin);
        if (c.gnuplot != nullptr) {
            write_file(bin / "gnuplot", c.gnuplot);
            // The script needs its execute permission to be started at all; without it the case
            // would not be a gnuplot that runs and fails. Its interpreter is named by absolute
            // path, so the reduced PATH does not matter to it.
            std::filesystem::permissions(bin / "gnuplot", std::filesystem::perms::owner_all);
        }
        const ProgramRun run = run_program(zorm_command({"run", "analyzer-i16", "--cpu", "none", "--out", out.string(),
                                                         "--programs-dir", programs.string()}),
                                           folder.path, {"PATH=" + bin.string(), "ZORM_STANDIN=analyzer-i16=complete"});
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
        EXPECT_NE(run.err.find(with_folders(c.says, out, programs)), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out / "quips.png"));
        // The run is recorded whatever becomes of the picture, also when zorm exits with 1.
        EXPECT_EQ(read_result(out).runs.size(), 1u);
    }
}

} // namespace zorm
