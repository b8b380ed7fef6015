#include "tools/zorm/run/run_command.h"

#include "core/element_types.h"
#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/sha256.h"
#include "tools/common/text.h"
#include "tools/program_output/console_text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/draw/quips_plot.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/machine/environment_check.h"
#include "tools/zorm/machine/system_context.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/run/console_view.h"
#include "tools/zorm/run/cpu_choice.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/run/out_folder.h"
#include "tools/zorm/run/progress.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorm {

namespace {

// The run's record from what it printed and wrote. The data lines come from
// RESULTS as printed; a file a crash left half written gives none.
RunRecord record_run(const std::string& program, int index, const std::string& folder_name, const std::string& folder,
                     std::optional<int> cpu, const Binary& binary, const ChildRun& child)
{
    RunRecord record;
    record.program = program;
    const ProgramFacts* facts = program_named(program);
    record.element_type = facts == nullptr ? "" : std::string(facts->type_name);
    record.run = index;
    record.folder = folder_name;
    record.cpu = cpu;
    record.outcome = child.interrupted        ? Outcome::interrupted
                     : child.timed_out        ? Outcome::timed_out
                     : child.exit_status == 0 ? Outcome::completed
                                              : Outcome::failed;
    record.exit_status = child.exit_status;
    record.signal = child.signal;
    record.wall_seconds = child.wall_seconds;
    record.peak_rss_bytes = child.peak_rss_bytes;
    record.binary = binary;
    record.usage = child.usage;
    const ConsoleFindings console = read_console(child.console);
    record.mode = console.mode;
    record.net_quips = console.net_quips;
    record.final_line = console.final_line;
    record.limit_lines = console.limit_lines;
    record.memory_limited = console.memory_limited;
    record.memory_limited_at = console.memory_limited_at;
    record.too_small = console.too_small;
    record.retimings = console.retimings;
    record.forced_times = console.forced_times;

    const Checked<ResultsFile> results = read_results_file((std::filesystem::path(folder) / results_name).string());
    if (results.value && check_results(*results.value).empty())
        for (const ResultsLine& line : results.value->lines)
            record.lines.push_back(data_line_of(line));
    return record;
}

std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string host_name()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "unknown";
    return name;
}

std::optional<int> choose_cpu(const RunPlan& plan, const StatSample& sample)
{
    if (!plan.pin)
        return std::nullopt;
    if (plan.cpu)
        return plan.cpu;
    const auto idle = pick_idle_cpu(plan.allowed_cpus, sample.before, sample.after, read_siblings(plan.allowed_cpus));
    if (idle)
        return idle;
    return plan.allowed_cpus.empty() ? std::nullopt : std::optional<int>(plan.allowed_cpus.front());
}

// False, having said why, when result.json could not be written.
bool write_result(const std::string& out, Result& result, ConsoleView& view)
{
    result.programs = summarize_programs(result.runs, result.settings.programs);
    const Problem problem =
        write_file_atomically((std::filesystem::path(out) / "result.json").string(), result_to_json_text(result));
    if (!problem.empty())
        show_line(view, problem);
    return problem.empty();
}

// False, having said why, when the picture could not be written; without
// gnuplot it is only left out.
bool draw_runs(const std::string& out, const Result& result, ConsoleView& view)
{
    std::vector<Curve> curves;
    for (const RunRecord& run : result.runs)
        if (!run.lines.empty())
            curves.push_back(run_curve(run));
    if (curves.empty()) {
        show_line(view, "no run wrote a data line: no picture drawn");
        return true;
    }
    Picture picture;
    picture.output_path = (std::filesystem::path(out) / "quips.png").string();
    const Checked<PictureFormat> format = picture_format_of(picture.output_path);
    Problem problem = format.problem;
    if (format.value) {
        picture.format = *format.value;
        problem = draw_with_gnuplot(plot_script(curves, picture, {picture_source(result)}), picture.output_path);
    }
    if (!problem.empty())
        show_line(view, "no picture drawn: " + problem + " (the runs are complete)");
    return problem.empty() || problem.kind == ProblemKind::gnuplot_missing;
}

// Every run of the plan in the order they run, none of them ended yet.
std::vector<PlannedRun> planned_runs(const RunPlan& plan)
{
    std::vector<PlannedRun> runs;
    for (const std::string& program : plan.programs)
        for (int i = 1; i <= plan.repeat; ++i)
            runs.push_back({program, std::nullopt, false});
    return runs;
}

// One run, its console shown as it comes and its status kept up to date.
ChildRun run_shown(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks,
                   RunConsole& console, RunStatus& status, const std::vector<PlannedRun>& runs, std::size_t current,
                   ConsoleView& view)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const auto update_status = [&] {
        status.progress = run_progress(console.text);
        status.elapsed = seconds_since(start);
        status.left = estimate_time_left(runs, current, status.elapsed, status.progress, status.expected_sizes);
        show_status(view, status);
    };
    ConsoleWatch watch;
    watch.output = [&](std::string_view chunk) {
        show_console(view, take_shown(console, chunk));
        update_status();
    };
    if (view.settings.terminal && !view.settings.quiet)
        watch.tick = update_status;
    update_status();
    ChildRun child = run_child(setup, console_path, masks, watch);
    show_console(view, take_rest(console));
    end_console(view);
    return child;
}

} // namespace

int run_command(const RunRequest& request)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const Checked<RunPlan> planned = plan_run(request);
    if (!planned.value) {
        std::fprintf(stderr, "zorm run: %s\n", planned.problem.c_str());
        return exit_bad_command_line;
    }
    const RunPlan& plan = *planned.value;
    // Held until zorm ends; the descriptor is closed in every program it starts.
    if (const Checked<int> lock = lock_out_folder(plan.out); !lock.value) {
        std::fprintf(stderr, "zorm run: %s\n", lock.problem.c_str());
        return exit_bad_command_line;
    }
    if (const Problem problem = clear_out_folder(plan); !problem.empty()) {
        std::fprintf(stderr, "zorm run: %s\n", problem.c_str());
        return exit_failed;
    }
    const SignalMasks masks = catch_stop_signals();
    // A gnuplot that dies early must not take zorm with it.
    std::signal(SIGPIPE, SIG_IGN);
    ConsoleView view;
    view.settings = view_settings(plan.quiet);

    Result result;
    result.tool = {"zorm", build_version, build_revision};
    result.date = utc_now();
    result.host = host_name();
    result.command_line = request.command_line;
    result.settings.programs = plan.programs;
    result.settings.repeat = plan.repeat;
    result.settings.memory_bytes = plan.memory_bytes;
    if (!request.programs_dir.empty())
        result.settings.programs_dir = request.programs_dir;
    const StatSample sample = plan.pin ? sample_cpu_load(0.25) : StatSample{};
    const std::optional<int> cpu = choose_cpu(plan, sample);
    result.settings.cpu = cpu;
    result.context = gather_context(cpu, std::any_of(plan.binaries.begin(), plan.binaries.end(),
                                                     [](const Binary& binary) { return binary.built_with_zorm; }));
    const EnvironmentTexts environment = gather_environment(cpu, sample, plan.memory_bytes, plan.programs);
    result.environment = environment_findings(environment);
    for (const Finding& finding : result.environment)
        show_line(view, "check: " + finding.finding + "; " + finding.advice);
    // Nothing runs that could not be recorded.
    if (const Problem problem =
            write_file_atomically((std::filesystem::path(plan.out) / "system.txt").string(), system_text(result));
        !problem.empty()) {
        show_line(view, problem + "; no program was run");
        return exit_failed;
    }
    if (!write_result(plan.out, result, view)) {
        show_line(view, "no program was run");
        return exit_failed;
    }

    const WorkMemory memory{environment.available_memory, plan.memory_bytes};
    std::vector<PlannedRun> runs = planned_runs(plan);
    std::map<std::string, std::string> first_heads; // each program's banner and probe, from its first run
    bool all_written = true;
    for (std::size_t p = 0; p < plan.programs.size() && all_written && !stop_requested(masks); ++p) {
        const std::string& program = plan.programs[p];
        const ProgramFacts* facts = program_named(program);
        const int expected_sizes = facts == nullptr ? 0 : expected_sweep_sizes(*facts, memory);
        for (int i = 1; i <= plan.repeat && all_written && !stop_requested(masks); ++i) {
            const std::size_t current = result.runs.size();
            const std::string folder_name = run_folder_name(program, i);
            const std::string folder = (std::filesystem::path(plan.out) / folder_name).string();
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            RunStatus status{program, i, plan.repeat, cpu, {}, expected_sizes, 0.0, {}, current + 1 < runs.size()};
            status.left = estimate_time_left(runs, current, 0.0, status.progress, expected_sizes);
            if (!plan.quiet)
                show_line(view, run_beginning(status, seconds_since(start)));
            // Taken as each run starts, so that a program rebuilt between runs shows.
            Binary binary = plan.binaries[p];
            const Checked<std::string> hash = sha256_of_file(binary.path);
            binary.sha256 = hash.value.value_or("");
            if (!hash.value)
                show_line(view, hash.problem);
            RunConsole console{{}, first_heads[program], 0, false};
            const ChildRun child =
                run_shown({binary.path, program, folder, cpu, plan.memory_bytes, plan.timeout_seconds},
                          (std::filesystem::path(folder) / console_file_name).string(), masks, console, status, runs,
                          current, view);
            if (first_heads[program].empty())
                first_heads[program] = child.console.substr(0, banner_and_probe_end(child.console));
            if (child.console_cut)
                show_line(view, "the console went on past " + whole_bytes_text(console_limit_bytes) + " (" +
                                    format_bytes(static_cast<double>(child.console_bytes)) +
                                    "): shown and read only that far; " + console_file_name + " holds all of it");
            if (!child.console_problem.empty()) {
                show_line(view, child.console_problem);
                all_written = false;
            }
            result.runs.push_back(record_run(program, i, folder_name, folder, cpu, binary, child));
            const RunRecord& record = result.runs.back();
            runs[current] = {program, record.wall_seconds, record.outcome == Outcome::completed};
            show_line(view, run_ending(record, plan.repeat));
            all_written = write_result(plan.out, result, view) && all_written;
            if (!all_written)
                show_line(view, "the runs stop here: what they measure could not all be recorded");
        }
    }

    result.interrupted = received_stop_signal() != 0;
    all_written = write_result(plan.out, result, view) && all_written;
    all_written = draw_runs(plan.out, result, view) && all_written;
    print_summary(result.programs);
    if (result.interrupted) {
        show_line(view, std::string("interrupted by ") + (received_stop_signal() == SIGINT ? "SIGINT" : "SIGTERM") +
                            "; result.json holds the runs so far");
        return exit_interrupted_by(received_stop_signal());
    }
    std::string failed;
    for (const RunRecord& record : result.runs)
        if (record.outcome != Outcome::completed)
            failed += (failed.empty() ? "" : ", ") + record.program + " run " + std::to_string(record.run);
    if (!failed.empty())
        show_line(view, "failed: " + failed);
    if (!all_written)
        show_line(view, "not every file could be written: see above");
    return failed.empty() && all_written ? exit_done : exit_failed;
}

} // namespace zorm
