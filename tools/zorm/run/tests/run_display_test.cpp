// What zorm run shows of runs of the stand-in, through the real binary: the
// sizes it expects against the marks a capped sweep really makes, the status
// on a terminal (a pseudo-terminal here) and as plain lines elsewhere, each
// program's banner and probe once, and --quiet.
#include "driver/sweep.h"
#include "tests/support/emulation.h"
#include "timing/work_arrays.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/run/run_plan.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorm {

namespace {

// The stand-in's banner and probe, as it prints them for program.
std::string standin_head(const std::string& program)
{
    const double grid_width = static_cast<double>(program_named(program)->grid_width);
    char grid_line[128];
    std::snprintf(grid_line, sizeof grid_line, "Grid: %.0lf wide by %.0lf high.\n", grid_width, grid_width);
    return "Stand-in for " + program + "\nUsing original output mode\n" + grid_line;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The marks of the sweep in a console: the line of dots after the grid line.
int sweep_marks(const std::string& console)
{
    const std::size_t grid = console.find("\nGrid: ");
    const std::size_t marks = console.find('\n', grid + 1) + 1;
    return static_cast<int>(console.find_first_not_of('.', marks) - marks);
}

// A --memory midway between the caps at which analyzer-f64's sweep could
// first time a size above 64 MiB and the size after it, so that what a
// program takes besides its arrays, a few MiB, cannot tip the count.
std::int64_t cap_between_two_sizes()
{
    const auto block = [](Index n) {
        return static_cast<std::int64_t>(work_array_layout(entry_bytes_of<double>, n).block_bytes);
    };
    Index n = 2;
    while (block(n) <= (std::int64_t{64} << 20))
        n = next_sweep_size(n);
    return program_footprint_bytes + (block(n) + block(next_sweep_size(n))) / 2;
}

ProgramRun run_standins(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                        const std::string& behaviours, const RunOptions& given = {})
{
    const std::filesystem::path programs = make_standins(folder);
    std::vector<std::string> command = {
        "run", "--cpu", "none", "--out", (folder.path / "out").string(), "--programs-dir", programs.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunOptions options = given;
    options.environment = standin_environment(behaviours);
    return run_program(zorm_command(command), folder.path, options);
}

} // namespace

TEST(ZormRunDisplay, TheSizesExpectedAreTheMarksACappedSweepMakes)
{
    if (under_emulation)
        GTEST_SKIP() << emulation_ignores_memory_caps;
    struct Case {
        const char* program;
        std::optional<std::int64_t> cap;
    };
    const std::int64_t cap = cap_between_two_sizes();
    for (const Case c : {Case{"analyzer-f64", cap}, Case{"analyzer-i16", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.cap.value_or(0)));
        ScratchFolder folder;
        std::vector<std::string> arguments = {c.program};
        if (c.cap)
            arguments.insert(arguments.end(), {"--memory", std::to_string(*c.cap)});
        const ProgramRun run = run_standins(folder, arguments, std::string(c.program) + "=sweep");
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const int expected = expected_sweep_sizes(*program_named(c.program), {std::nullopt, c.cap});
        const std::string console = read_file(folder.path / "out" / c.program / "1/console.txt");
        EXPECT_EQ(sweep_marks(console), expected) << console;
        EXPECT_NE(run.err.find(", ~" + std::to_string(expected) + " sizes ("), std::string::npos) << run.err;
        EXPECT_EQ(console.find("memory limited") != std::string::npos, c.cap.has_value()) << console;
    }
}

// How many marks come in one piece of the console depends on the pipe, so
// the status lines asked for here are those every run draws.
TEST(ZormRunDisplay, OnATerminalOneStatusLineIsRewrittenInPlace)
{
    ScratchFolder folder;
    RunOptions options;
    options.console_on_terminal = true;
    options.errors_on_terminal = true;
    const ProgramRun run = run_standins(folder, {"analyzer-i16", "--repeat", "2"}, "analyzer-i16=sweep", options);
    ASSERT_EQ(run.exit_status, 0) << run.out;
    // Each run's status is drawn as it starts, then blanked out and redrawn
    // from the start of its line.
    EXPECT_NE(run.out.find("analyzer-i16 run 1 of 2: starting, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("analyzer-i16 run 2 of 2: starting, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r                    "), std::string::npos) << run.out;
    // None is left standing: each is erased before zorm's next line, and no
    // plain status line is printed.
    EXPECT_NE(run.out.find(" \rzorm run: analyzer-i16 run 1 of 2 completed: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" \rzorm run: analyzer-i16 run 2 of 2 completed: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("zorm run: analyzer-i16 run 1 of 2: size"), std::string::npos) << run.out;
    // The console's lines come whole, each after the status line is blanked.
    EXPECT_NE(run.out.find("\r....................\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("analyzer-i16     2/2"), std::string::npos) << run.out;
}

TEST(ZormRunDisplay, ElsewhereTheStatusComesAsPlainLines)
{
    ScratchFolder folder;
    const ProgramRun run = run_standins(folder, {"analyzer-i16", "--repeat", "2"}, "analyzer-i16=sweep");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    for (const std::string run_name : {"run 1 of 2", "run 2 of 2"})
        for (const std::string size : {"size 10 of ~20, ", "size 20 of ~20, "})
            EXPECT_EQ(occurrences(run.err, "zorm run: analyzer-i16 " + run_name + ": " + size), 1u) << run.err;
    // The second run knows the first's time.
    EXPECT_NE(run.err.find("zorm run: analyzer-i16, run 2 of 2, unpinned, ~20 sizes ("), std::string::npos) << run.err;
    const std::vector<std::string> lines = lines_of(run.err);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("zorm run: analyzer-i16 run 2 of 2: size 20 of ~20, ") &&
               line.find(" in; estimate ") != std::string::npos && line.ends_with(" left");
    })) << run.err;
    EXPECT_NE(run.err.find("\n....................\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("analyzer-i16     2/2"), std::string::npos) << run.out;
}

// Every status line a terminal shows: the text each carriage return takes
// back to the start of its line, all but the blanks that erase it.
std::vector<std::string> status_lines(const std::string& terminal)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < terminal.size(); ++at) {
        if (terminal[at] == '\n') {
            start = at + 1;
        } else if (terminal[at] == '\r') {
            const std::string text = terminal.substr(start, at - start);
            if (text.find_first_not_of(' ') != std::string::npos)
                lines.push_back(text);
            start = at + 1;
        }
    }
    return lines;
}

// On a terminal of 40, 60 and 80 columns the status line fits, short of the
// last column, losing the least useful parts first: the time left in all
// stays.
TEST(ZormRunDisplay, TheStatusLineFitsTheTerminalsWidth)
{
    struct Case {
        unsigned short columns;
        const char* somewhere; // in some status line
        const char* nowhere;   // in none
    };
    for (const Case c : {Case{40, " in all", " of 3"}, Case{60, " in all", " in; "}, Case{80, " in; ", "\n"}}) {
        SCOPED_TRACE(c.columns);
        ScratchFolder folder;
        RunOptions options;
        options.console_on_terminal = true;
        options.errors_on_terminal = true;
        options.terminal_columns = c.columns;
        const ProgramRun run = run_standins(folder, {"analyzer-i16", "--repeat", "3"}, "analyzer-i16=sweep", options);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        const std::vector<std::string> lines = status_lines(run.out);
        ASSERT_FALSE(lines.empty()) << run.out;
        bool second_run_shown = false;
        bool somewhere = false;
        for (const std::string& line : lines) {
            EXPECT_LT(line.size(), c.columns) << line;
            EXPECT_EQ(line.find(c.nowhere), std::string::npos) << line;
            somewhere = somewhere || line.find(c.somewhere) != std::string::npos;
            // The second run knows the first's time: its total is shown at every width.
            if (line.starts_with("analyzer-i16 2/3") || line.starts_with("analyzer-i16 run 2 of 3")) {
                second_run_shown = true;
                EXPECT_NE(line.find(" in all"), std::string::npos) << line;
            }
        }
        EXPECT_TRUE(second_run_shown) << run.out;
        EXPECT_TRUE(somewhere) << c.somewhere << "\n" << run.out;
    }
}

TEST(ZormRunDisplay, TheBannerAndProbeOnceAProgramAndQuietWithoutConsoles)
{
    const std::vector<std::string> programs = {"analyzer-f64", "analyzer-i32"};
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        ScratchFolder folder;
        std::vector<std::string> arguments = {"analyzer-f64", "analyzer-i32", "--repeat", "3"};
        if (quiet)
            arguments.push_back("--quiet");
        const ProgramRun run = run_standins(folder, arguments, "");
        ASSERT_EQ(run.exit_status, 0) << run.err;
        for (const std::string& program : programs) {
            SCOPED_TRACE(program);
            EXPECT_EQ(occurrences(run.err, standin_head(program)), quiet ? 0u : 1u) << run.err;
            EXPECT_EQ(occurrences(run.err, "\nFinished with "), quiet ? 0u : 6u) << run.err;
            EXPECT_EQ(occurrences(run.err, "zorm run: " + program + ", run "), quiet ? 0u : 3u) << run.err;
            for (int i = 1; i <= 3; ++i) {
                EXPECT_EQ(
                    occurrences(run.err, "zorm run: " + program + " run " + std::to_string(i) + " of 3 completed: "),
                    1u)
                    << run.err;
                // console.txt holds everything, whatever is shown.
                EXPECT_TRUE(read_file(folder.path / "out" / program / std::to_string(i) / "console.txt")
                                .starts_with(standin_head(program)));
            }
            EXPECT_NE(run.out.find(program + "     3/3"), std::string::npos) << run.out;
        }
        if (quiet) {
            // Only zorm's own lines: the findings, the runs' ends, the picture.
            for (const std::string& line : lines_of(run.err))
                EXPECT_TRUE(line.starts_with("zorm run: ")) << line;
        }
    }
}

} // namespace zorm
