/*
 * Turns the events of a run into terminal output and keeps what the time estimates need. Each run
 * goes through run_starting, program_starting, console and tick, program_ended and run_ended, in
 * that order. run_starting resets the status and console state that the later calls update, and
 * run_ended puts the measured time into runs_ for the estimates that follow.
 */
#include "tools/zorm/run/run_display.h"

#include "tools/program_output/console_text.h"

namespace zorm {

namespace {

// What the estimates take as one program: a program of one side, since the
// other side's build may take another time.
std::string estimated_as(const std::string& program, std::optional<Side> side)
{
    // With a side, the two builds of one program get separate names and so separate timings.
    return side ? program + " " + name_of(*side) : program;
}

// Every run of the plan in the order they run, none of them ended yet.
std::vector<PlannedRun> planned_runs(const RunPlan& plan)
{
    std::vector<PlannedRun> runs;
    for (const RunSlot& slot : run_sequence(plan.settings))
        runs.push_back({estimated_as(slot.program, slot.side), std::nullopt, false});
    return runs;
}

} // namespace

RunDisplay::RunDisplay(const RunPlan& plan, const timespec& command_start)
    : command_start_(command_start), repeat_(plan.settings.repeat), runs_(planned_runs(plan))
{
    view_.settings = view_settings(plan.quiet);
}

void RunDisplay::line(const std::string& text)
{
    show_line(view_, text);
}

void RunDisplay::run_starting(const RunStart& start)
{
    current_ = start.index;
    status_ = {
        start.program, start.run, repeat_, start.cpu, {}, start.expected_sizes, 0.0, {}, start.index + 1 < runs_.size(),
        start.side};
    status_.left = estimate_time_left(runs_, current_, 0.0, status_.progress, status_.expected_sizes);
    if (!view_.settings.quiet)
        show_line(view_, run_beginning(status_, seconds_since(command_start_)));
    // Starts the console afresh with the banner and probe already seen from this program, empty on
    // its first run.
    console_ = {{}, first_heads_[start.program], 0, false};
}

void RunDisplay::program_starting()
{
    ::clock_gettime(CLOCK_MONOTONIC, &program_start_);
    show_where_it_stands();
}

void RunDisplay::console(std::string_view chunk)
{
    show_console(view_, take_shown(console_, chunk));
    show_where_it_stands();
}

bool RunDisplay::wants_ticks() const
{
    return view_.settings.terminal && !view_.settings.quiet;
}

void RunDisplay::tick()
{
    show_where_it_stands();
}

void RunDisplay::program_ended(const ChildRun& child)
{
    // Text still held back has to come out before the console is closed.
    show_console(view_, take_rest(console_));
    end_console(view_);
    // Keyed by program without its side, so both sides share one head; an empty one is filled by a
    // later run.
    std::string& first_head = first_heads_[status_.program];
    if (first_head.empty())
        first_head = child.console.substr(0, banner_and_probe_end(child.console));
}

void RunDisplay::run_ended(const RunRecord& record)
{
    // Replaces the planned entry, in the same place, with the measured time and whether the run
    // completed.
    runs_[current_] = {estimated_as(record.program, record.side), record.wall_seconds,
                       record.outcome == Outcome::completed};
    show_line(view_, run_ending(record, repeat_));
}

void RunDisplay::show_where_it_stands()
{
    status_.progress = run_progress(console_.text);
    status_.elapsed = seconds_since(program_start_);
    status_.left = estimate_time_left(runs_, current_, status_.elapsed, status_.progress, status_.expected_sizes);
    show_status(view_, status_);
}

} // namespace zorm
