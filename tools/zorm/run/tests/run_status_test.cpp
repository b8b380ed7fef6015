// What zorm run tells of its runs while they go on, with given memory,
// durations and consoles: the sizes a sweep is expected to reach, the time
// left, the status and start lines, how the view shows them on a terminal
// and elsewhere, and which part of a console it shows.
#include "harness/files.h"
#include "tools/zorm/run/console_view.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/run/progress.h"
#include "tools/zorm/run/run_plan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zorm {

namespace {

const ProgramFacts& facts_of(std::string_view program)
{
    return *program_named(program);
}

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

} // namespace

TEST(ExpectedSweepSizes, FromTheGridAndTheMemoryARunMayUse)
{
    struct Case {
        const char* name;
        const char* program;
        WorkMemory memory;
        int sizes;
    };
    const Case cases[] = {
        // Up to the grid width: the most samples each program can store.
        {"analyzer-f64, memory enough", "analyzer-f64", {}, 77},
        {"analyzer-i64, memory enough", "analyzer-i64", {}, 89},
        {"analyzer-i32, memory enough", "analyzer-i32", {}, 44},
        {"analyzer-f32, memory enough", "analyzer-f32", {}, 35},
        {"analyzer-i16, memory enough", "analyzer-i16", {}, 20},
        {"analyzer-i16 at the smallest cap", "analyzer-i16", {std::nullopt, smallest_memory_cap}, 20},
        // Recorded runs under 200000K: analyzer-f64's console shows 63
        // marks, the 63rd the size that failed (tests/fixtures/analyzer-f64);
        // analyzer-i64's RESULTS ends at the same 62nd size.
        {"analyzer-f64 under 200000K", "analyzer-f64", {std::nullopt, 204800000}, 63},
        {"analyzer-i64 under 200000K", "analyzer-i64", {std::nullopt, 204800000}, 63},
        {"the cap no more than the footprint", "analyzer-f64", {std::nullopt, program_footprint_bytes}, 1},
        // The programs keep a sixteenth of what is available and 32 MiB free:
        // of 64 MiB, 28 MiB for the arrays, 96 bytes a subinterval in
        // analyzer-f64, which the 54th size, 309440, exceeds.
        {"little memory available", "analyzer-f64", {64 * mib, std::nullopt}, 54},
        {"the smaller of the two", "analyzer-f64", {64 * mib, std::int64_t{1} << 30}, 54},
        {"nothing available", "analyzer-f64", {0, std::nullopt}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expected_sweep_sizes(facts_of(c.program), c.memory), c.sizes) << c.name;
}

TEST(EstimateTimeLeft, FromTheRunsThatEndedAndThePaceOfTheOneGoingOn)
{
    const auto runs_of = [](std::vector<PlannedRun> runs) { return runs; };
    const PlannedRun f64{"analyzer-f64", std::nullopt, false};
    const PlannedRun i64{"analyzer-i64", std::nullopt, false};
    const PlannedRun f64_took_100{"analyzer-f64", 100.0, true};
    const PlannedRun f64_took_120{"analyzer-f64", 120.0, true};
    const PlannedRun f64_failed{"analyzer-f64", 5.0, false};
    const RunProgress starting{};
    const RunProgress calibrating{RunPhase::calibrating, 0};
    const RunProgress size_10{RunPhase::sweeping, 10};
    const RunProgress after_40{RunPhase::second_pass, 40};
    struct Case {
        const char* name;
        std::vector<PlannedRun> runs;
        std::size_t current;
        double elapsed;
        RunProgress progress;
        int expected_sizes;
        TimeLeft left;
    };
    const Case cases[] = {
        {"nothing to go by", runs_of({f64, f64}), 0, 0.0, starting, 40, {std::nullopt, 0.0, false}},
        {"calibrating: no size yet", runs_of({f64}), 0, 5.0, calibrating, 40, {std::nullopt, 0.0, false}},
        // 20 s for 10 of 40 sizes: 60 s more; the same program's later runs as long as this one.
        {"the pace of the sizes", runs_of({f64, f64, f64}), 0, 20.0, size_10, 40, {60.0, 220.0, true}},
        {"another program after it", runs_of({f64, i64}), 0, 20.0, size_10, 40, {60.0, 60.0, false}},
        {"more sizes than expected", runs_of({f64}), 0, 20.0, size_10, 8, {0.0, 0.0, true}},
        {"the second pass, nothing known", runs_of({f64}), 0, 90.0, after_40, 40, {std::nullopt, 0.0, false}},
        // Once a run of the program has completed, its time is the measure.
        {"the first run's time", runs_of({f64_took_100, f64, f64, i64}), 1, 30.0, size_10, 40, {70.0, 170.0, false}},
        {"the mean of completed runs",
         runs_of({f64_took_100, f64_took_120, f64}),
         2,
         10.0,
         after_40,
         40,
         {100.0, 100.0, true}},
        {"longer than the runs before", runs_of({f64_took_100, f64}), 1, 130.0, size_10, 40, {0.0, 0.0, true}},
        {"a failed run is no measure", runs_of({f64_failed, f64}), 1, 20.0, size_10, 40, {60.0, 60.0, true}},
        {"a known program ahead",
         runs_of({f64_took_100, i64, f64}),
         1,
         0.0,
         starting,
         40,
         {std::nullopt, 100.0, false}},
        {"no run left", runs_of({f64_took_100}), 1, 0.0, starting, 40, {std::nullopt, 0.0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeLeft left = estimate_time_left(c.runs, c.current, c.elapsed, c.progress, c.expected_sizes);
        EXPECT_EQ(left.this_run, c.left.this_run);
        EXPECT_DOUBLE_EQ(left.all, c.left.all);
        EXPECT_EQ(left.all_known, c.left.all_known);
    }
}

TEST(StatusText, SaysWhereTheRunStandsAndMarksEstimates)
{
    StatusLine status{"analyzer-f64",       2,    3,           5, {RunPhase::sweeping, 31}, 77, 72.0,
                      {90.0, 240.0, false}, true, std::nullopt};
    EXPECT_EQ(status_text(status),
              "analyzer-f64 run 2 of 3: size 31 of ~77, 0:01:12 in; estimate 0:01:30 left, 0:04:00+ in all");
    EXPECT_EQ(run_beginning(status, 151.0),
              "analyzer-f64, run 2 of 3, on CPU 5, ~77 sizes (0:02:31 elapsed); estimate 0:01:30 for this run, "
              "0:04:00+ in all");
    status.left.all_known = true;
    status.runs_after = false;
    EXPECT_EQ(status_text(status), "analyzer-f64 run 2 of 3: size 31 of ~77, 0:01:12 in; estimate 0:01:30 left");
    status.progress = {RunPhase::sweeping, 80};
    EXPECT_EQ(status_text(status), "analyzer-f64 run 2 of 3: size 80 of ~80, 0:01:12 in; estimate 0:01:30 left");
    status = {"analyzer-i16", 1, 1, std::nullopt, {}, 20, 0.0, {std::nullopt, 0.0, false}, false, std::nullopt};
    EXPECT_EQ(status_text(status), "analyzer-i16 run 1 of 1: starting, 0:00:00 in; no estimate yet");
    EXPECT_EQ(run_beginning(status, 3.0),
              "analyzer-i16, run 1 of 1, unpinned, ~20 sizes (0:00:03 elapsed); no estimate yet");
    status.progress = {RunPhase::calibrating, 0};
    status.runs_after = true;
    status.left = {std::nullopt, 100.0, false};
    EXPECT_EQ(status_text(status),
              "analyzer-i16 run 1 of 1: calibrating, 0:00:00 in; no estimate yet for this run, 0:01:40+ in all");
    status.progress = {RunPhase::second_pass, 20};
    EXPECT_EQ(status_text(status).substr(0, 48), "analyzer-i16 run 1 of 1: second pass after 20 si");
    // An interleaved run names its side and block.
    status = {"analyzer-f64", 2, 6, 5, {RunPhase::sweeping, 31}, 77, 72.0, {90.0, 240.0, true}, true, Side::b};
    EXPECT_EQ(status_text(status),
              "analyzer-f64 side B, block 2 of 6: size 31 of ~77, 0:01:12 in; estimate 0:01:30 left, 0:04:00 in all");
    EXPECT_EQ(run_beginning(status, 151.0),
              "analyzer-f64 side B, block 2 of 6, on CPU 5, ~77 sizes (0:02:31 elapsed); estimate 0:01:30 for this "
              "run, 0:04:00 in all");
}

// Within a width the line loses its least useful parts first: the time the
// run has gone on, the long words, the time left in this run, where it
// stands, which run; the time left in all stays longest.
TEST(StatusText, FitsAWidthLosingTheLeastUsefulPartsFirst)
{
    const StatusLine status{"analyzer-f64",       2,    3,           5, {RunPhase::sweeping, 31}, 77, 72.0,
                            {90.0, 240.0, false}, true, std::nullopt};
    const std::pair<std::size_t, const char*> cases[] = {
        {100, "analyzer-f64 run 2 of 3: size 31 of ~77, 0:01:12 in; estimate 0:01:30 left, 0:04:00+ in all"},
        {79, "analyzer-f64 run 2 of 3: size 31 of ~77; estimate 0:01:30 left, 0:04:00+ in all"},
        {62, "analyzer-f64 2/3: size 31/~77; ~0:01:30 left, ~0:04:00+ in all"},
        {59, "analyzer-f64 2/3: size 31/~77; ~0:04:00+ in all"},
        {39, "analyzer-f64 2/3: ~0:04:00+ in all"},
        {33, "analyzer-f64: ~0:04:00+ in all"},
        {20, "~0:04:00+ in all"},
        {10, "~0:04:00+ "},
    };
    for (const auto& [width, text] : cases)
        EXPECT_EQ(fitted_status_text(status, width), text) << width;
    // The last run's own time left is its total; without any estimate, where
    // it stands outlasts saying that there is none.
    StatusLine last = status;
    last.runs_after = false;
    EXPECT_EQ(fitted_status_text(last, 39), "analyzer-f64 2/3: ~0:01:30 left");
    last.left = {std::nullopt, 0.0, false};
    EXPECT_EQ(fitted_status_text(last, 50), "analyzer-f64 2/3: size 31/~77; no estimate yet");
    EXPECT_EQ(fitted_status_text(last, 39), "analyzer-f64 2/3: size 31/~77");
    EXPECT_EQ(fitted_status_text(last, 12), "size 31/~77");
}

namespace {

// What the view wrote, from a file in place of standard error.
struct CapturedView {
    ScratchFolder folder;
    ConsoleView view;

    explicit CapturedView(const ViewSettings& settings)
    {
        view.settings = settings;
        view.fd = ::open((folder.path / "view").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~CapturedView() { ::close(view.fd); }
    CapturedView(const CapturedView&) = delete;
    CapturedView& operator=(const CapturedView&) = delete;

    // What it wrote since the last call.
    std::string taken()
    {
        const std::string text = read_file(folder.path / "view");
        EXPECT_EQ(::ftruncate(view.fd, 0), 0);
        ::lseek(view.fd, 0, SEEK_SET);
        return text;
    }
};

StatusLine sweeping(int sizes)
{
    return {"analyzer-f64", 1, 1, std::nullopt, {RunPhase::sweeping, sizes}, 77, 1.0, {}, false, std::nullopt};
}

} // namespace

TEST(ConsoleView, OnATerminalTheStatusIsOneLineRewrittenUnderTheConsole)
{
    CapturedView captured({false, true, 40});
    ConsoleView& view = captured.view;
    show_status(view, sweeping(1));
    // Within 39 columns, shortened; with no estimate yet, where it stands is all.
    const std::string first = "analyzer-f64 1/1: size 1/~77";
    EXPECT_EQ(captured.taken(), first);
    const std::string erase = std::string("\r").append(first.size(), ' ') + "\r";
    // Unchanged, it is not drawn again; changed, it is rewritten in place.
    show_status(view, sweeping(1));
    EXPECT_EQ(captured.taken(), "");
    show_status(view, sweeping(2));
    const std::string second = "analyzer-f64 1/1: size 2/~77";
    EXPECT_EQ(captured.taken(), erase + second);
    // The console comes above it, a line once it is whole.
    show_console(view, "Grid: 2 wide");
    EXPECT_EQ(captured.taken(), "");
    show_console(view, " by 2 high.\n..");
    EXPECT_EQ(captured.taken(), erase + "Grid: 2 wide by 2 high.\n" + second);
    show_line(view, "check: something");
    EXPECT_EQ(captured.taken(), erase + "zorm run: check: something\n" + second);
    // At the run's end the status goes and the rest of the console is shown.
    end_console(view);
    EXPECT_EQ(captured.taken(), erase + "..\n");
    EXPECT_EQ(view.status, "");
    clear_status(view);
    EXPECT_EQ(captured.taken(), "");
}

TEST(ConsoleView, ElsewhereTheStatusIsAPlainLineEveryTenthSize)
{
    CapturedView captured({false, false, 80});
    ConsoleView& view = captured.view;
    show_console(view, "Using original output mode\nGrid: 2 wide by 2 high.\n.........");
    EXPECT_EQ(captured.taken(), "Using original output mode\nGrid: 2 wide by 2 high.\n");
    for (int sizes = 1; sizes <= 9; ++sizes)
        show_status(view, sweeping(sizes));
    EXPECT_EQ(captured.taken(), "");
    show_status(view, sweeping(12));
    show_status(view, sweeping(13));
    EXPECT_EQ(captured.taken(), "zorm run: " + status_text(sweeping(10)) + "\n");
    show_status(view, sweeping(20));
    EXPECT_EQ(captured.taken(), "zorm run: " + status_text(sweeping(20)) + "\n");
    // Sizes that came together, the sweep's end with them, each have their line.
    show_status(view,
                {"analyzer-f64", 1, 1, std::nullopt, {RunPhase::second_pass, 41}, 77, 1.0, {}, false, std::nullopt});
    EXPECT_EQ(captured.taken(),
              "zorm run: " + status_text(sweeping(30)) + "\nzorm run: " + status_text(sweeping(40)) + "\n");
    end_console(view);
    EXPECT_EQ(captured.taken(), ".........\n");
    // The next run counts its sizes afresh.
    show_status(view, sweeping(10));
    EXPECT_EQ(captured.taken(), "zorm run: " + status_text(sweeping(10)) + "\n");
}

TEST(ConsoleView, QuietShowsZormsOwnLinesAlone)
{
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        CapturedView captured({true, terminal, 80});
        ConsoleView& view = captured.view;
        show_console(view, "Grid: 2 wide by 2 high.\n...");
        show_status(view, sweeping(10));
        end_console(view);
        EXPECT_EQ(captured.taken(), "");
        show_line(view, "analyzer-f64 run 1 of 1 completed");
        EXPECT_EQ(captured.taken(), "zorm run: analyzer-f64 run 1 of 1 completed\n");
    }
}

TEST(RunConsole, TheBannerAndProbeOnceAProgram)
{
    const std::string head = "ZORM\nUsing original output mode\nGrid: 2 wide by 2 high.\n";
    struct Case {
        const char* name;
        std::string first_head;
        std::vector<std::string> chunks;
        std::string shown;
    };
    const Case cases[] = {
        {"the first run shows everything",
         "",
         {"ZORM\nUsing", " original output mode\nGrid: 2", " wide by 2 high.\n.."},
         head + ".."},
        {"later runs leave the same head out",
         head,
         {"ZORM\nUsing", " original output mode\nGrid: 2", " wide by 2 high.\n.."},
         ".."},
        {"the head in one piece with more", head, {head + "...\n"}, "...\n"},
        {"a head that differs is shown",
         head,
         {"ZORM\nUsing CSV output mode\nGrid: 2 wide by 2 high.\n.."},
         "ZORM\nUsing CSV output mode\nGrid: 2 wide by 2 high.\n.."},
        {"a run that died before its grid line", head, {"ZORM\nUsing orig"}, "ZORM\nUsing orig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunConsole console{{}, c.first_head, 0, false};
        std::string shown;
        for (const std::string& chunk : c.chunks)
            shown += take_shown(console, chunk);
        shown += take_rest(console);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(console.text, [&] {
            std::string all;
            for (const std::string& chunk : c.chunks)
                all += chunk;
            return all;
        }());
    }
}

} // namespace zorm
