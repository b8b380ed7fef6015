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
#include "tools/zorm/run/cpu_choice.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/run/out_folder.h"
#include "tools/zorm/run/run_display.h"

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
    record.console = read_console(child.console);

    const Checked<ResultsFile> results = read_results_file((std::filesystem::path(folder) / results_name).string());
    if (results.value && check_results(*results.value).empty())
        record.lines = results.value->lines;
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
    if (plan.settings.cpu)
        return plan.settings.cpu;
    const auto idle = pick_idle_cpu(plan.allowed_cpus, sample.before, sample.after, read_siblings(plan.allowed_cpus));
    if (idle)
        return idle;
    return plan.allowed_cpus.empty() ? std::nullopt : std::optional<int>(plan.allowed_cpus.front());
}

// False, having said why, when result.json could not be written.
bool write_result(const std::string& out, Result& result, RunObserver& observer)
{
    result.programs = summarize_programs(result.runs, result.settings.programs);
    const Problem problem =
        write_file_atomically((std::filesystem::path(out) / "result.json").string(), result_to_json_text(result));
    if (!problem.empty())
        observer.line(problem);
    return problem.empty();
}

// False, having said why, when the picture could not be written; without
// gnuplot it is only left out.
bool draw_runs(const std::string& out, const Result& result, RunObserver& observer)
{
    if (result_curves(result).empty()) {
        observer.line("no run wrote a data line: no picture drawn");
        return true;
    }
    Picture picture;
    picture.output_path = (std::filesystem::path(out) / "quips.png").string();
    const Checked<PictureFormat> format = picture_format_of(picture.output_path);
    Problem problem = format.problem;
    if (format.value) {
        picture.format = *format.value;
        problem =
            draw_with_gnuplot(result_picture_script(result, picture, picture_source(result)), picture.output_path);
    }
    if (!problem.empty())
        observer.line("no picture drawn: " + problem + " (the runs are complete)");
    return problem.empty() || problem.kind == ProblemKind::gnuplot_missing;
}

// What the runs share: the result they add to, the CPU they are pinned to
// and the memory their work arrays may take.
struct RunSession {
    Result result;
    std::optional<int> cpu;
    WorkMemory memory;
};

// The result before the first run: the settings, the machine, the
// environment's findings; written with system.txt. None, having said why,
// when either cannot be written: nothing runs that could not be recorded.
std::optional<RunSession> start_result(const RunRequest& request, const RunPlan& plan, RunObserver& observer)
{
    RunSession session;
    Result& result = session.result;
    result.tool = {"zorm", build_version, build_revision};
    result.date = utc_now();
    result.host = host_name();
    result.command_line = request.command_line;
    result.settings = plan.settings;
    const StatSample sample = plan.pin ? sample_cpu_load(0.25) : StatSample{};
    session.cpu = choose_cpu(plan, sample);
    result.settings.cpu = session.cpu;
    result.context =
        gather_context(session.cpu, std::any_of(plan.binaries.begin(), plan.binaries.end(),
                                                [](const Binary& binary) { return binary.built_with_zorm; }));
    const EnvironmentTexts environment =
        gather_environment(session.cpu, sample, plan.settings.memory_bytes, plan.settings.programs);
    result.environment = environment_findings(environment);
    for (const Finding& finding : result.environment)
        observer.line("check: " + finding.finding + "; " + finding.advice);
    session.memory = {environment.available_memory, plan.settings.memory_bytes};
    if (const Problem problem =
            write_file_atomically((std::filesystem::path(plan.out) / "system.txt").string(), system_text(result));
        !problem.empty()) {
        observer.line(problem + "; no program was run");
        return std::nullopt;
    }
    if (!write_result(plan.out, result, observer)) {
        observer.line("no program was run");
        return std::nullopt;
    }
    return session;
}

// The program run with its console passed on as it comes.
ChildRun run_watched(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks,
                     RunObserver& observer)
{
    ConsoleWatch watch;
    watch.output = [&observer](std::string_view chunk) { observer.console(chunk); };
    if (observer.wants_ticks())
        watch.tick = [&observer] { observer.tick(); };
    observer.program_starting();
    ChildRun child = run_child(setup, console_path, masks, watch);
    observer.program_ended(child);
    return child;
}

// Run i of the plan's program p, in its folder, its record added to the
// result. False when its console.txt could not be written whole.
bool run_one(const RunPlan& plan, std::size_t p, int i, const SignalMasks& masks, RunSession& session,
             RunObserver& observer)
{
    const std::string& program = plan.settings.programs[p];
    const std::string folder_name = run_folder_name(program, i);
    const std::string folder = (std::filesystem::path(plan.out) / folder_name).string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const ProgramFacts* facts = program_named(program);
    observer.run_starting({session.result.runs.size(), program, i, session.cpu,
                           facts == nullptr ? 0 : expected_sweep_sizes(*facts, session.memory)});
    // Taken as each run starts, so that a program rebuilt between runs shows.
    Binary binary = plan.binaries[p];
    const Checked<std::string> hash = sha256_of_file(binary.path);
    binary.sha256 = hash.value.value_or("");
    if (!hash.value)
        observer.line(hash.problem);
    const ChildRun child =
        run_watched({binary.path, program, folder, session.cpu, plan.settings.memory_bytes, plan.timeout_seconds},
                    (std::filesystem::path(folder) / console_file_name).string(), masks, observer);
    if (child.console_cut)
        observer.line("the console went on past " + whole_bytes_text(console_limit_bytes) + " (" +
                      format_bytes(static_cast<double>(child.console_bytes)) + "): shown and read only that far; " +
                      console_file_name + " holds all of it");
    if (!child.console_problem.empty())
        observer.line(child.console_problem);
    session.result.runs.push_back(record_run(program, i, folder_name, folder, session.cpu, binary, child));
    observer.run_ended(session.result.runs.back());
    return child.console_problem.empty();
}

// Every run of the plan until a stop signal, result.json written after each.
// False when a run could not all be recorded: the runs stop there.
bool run_all(const RunPlan& plan, const SignalMasks& masks, RunSession& session, RunObserver& observer)
{
    for (std::size_t p = 0; p < plan.settings.programs.size(); ++p)
        for (int i = 1; i <= plan.settings.repeat; ++i) {
            if (stop_requested(masks))
                return true;
            bool all_written = run_one(plan, p, i, masks, session, observer);
            all_written = write_result(plan.out, session.result, observer) && all_written;
            if (!all_written) {
                observer.line("the runs stop here: what they measure could not all be recorded");
                return false;
            }
        }
    return true;
}

// After the runs: result.json for the last time, the picture, the summary,
// and the status the command ends with.
CommandOutcome finish_runs(const RunPlan& plan, Result& result, bool all_written, RunObserver& observer)
{
    result.interrupted = received_stop_signal() != 0;
    all_written = write_result(plan.out, result, observer) && all_written;
    all_written = draw_runs(plan.out, result, observer) && all_written;
    observer.runs_ended(result.programs);
    if (result.interrupted) {
        observer.line(std::string("interrupted by ") + (received_stop_signal() == SIGINT ? "SIGINT" : "SIGTERM") +
                      "; result.json holds the runs so far");
        return {exit_interrupted_by(received_stop_signal()), {}, {}};
    }
    std::string failed;
    for (const RunRecord& record : result.runs)
        if (record.outcome != Outcome::completed)
            failed += (failed.empty() ? "" : ", ") + record.program + " run " + std::to_string(record.run);
    if (!failed.empty())
        observer.line("failed: " + failed);
    if (!all_written)
        observer.line("not every file could be written: see above");
    return {failed.empty() && all_written ? exit_done : exit_failed, {}, {}};
}

CommandOutcome refused(int exit_status, const Problem& problem)
{
    return {exit_status, {}, "zorm run: " + problem + "\n"};
}

} // namespace

CommandOutcome run_command(const RunRequest& request)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const Checked<RunPlan> planned = plan_run(request);
    if (!planned.value)
        return refused(exit_bad_command_line, planned.problem);
    const RunPlan& plan = *planned.value;
    // Held until zorm ends; the descriptor is closed in every program it starts.
    if (const Checked<int> lock = lock_out_folder(plan.out); !lock.value)
        return refused(exit_bad_command_line, lock.problem);
    if (const Problem problem = clear_out_folder(plan); !problem.empty())
        return refused(exit_failed, problem);
    const SignalMasks masks = catch_stop_signals();
    RunDisplay display(plan, start);
    std::optional<RunSession> session = start_result(request, plan, display);
    if (!session)
        return {exit_failed, {}, {}};
    const bool all_written = run_all(plan, masks, *session, display);
    return finish_runs(plan, session->result, all_written, display);
}

} // namespace zorm
