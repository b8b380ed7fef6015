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
#include "tools/zorm/machine/disturbance.h"
#include "tools/zorm/machine/environment_check.h"
#include "tools/zorm/machine/system_context.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/cgroup.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/run/cpu_choice.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/run/out_folder.h"
#include "tools/zorm/run/progress.h"
#include "tools/zorm/run/run_display.h"
#include "tools/zorm/run/run_findings.h"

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
RunRecord record_run(const RunSlot& slot, const std::string& folder_name, const std::string& folder,
                     std::optional<int> cpu, const Binary& binary, const ChildRun& child)
{
    RunRecord record;
    record.program = slot.program;
    const ProgramFacts* facts = program_named(slot.program);
    record.element_type = facts == nullptr ? "" : std::string(facts->type_name);
    record.run = slot.run;
    record.side = slot.side;
    if (slot.side)
        record.block = slot.run;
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

// Whether zorm chooses the CPU itself, from samples of the machine's load:
// not when --cpu names one or asks for none.
bool chooses_cpu(const RunPlan& plan)
{
    return plan.pin && !plan.settings.cpu;
}

std::optional<int> choose_cpu(const RunPlan& plan, const StatSample& sample)
{
    if (!chooses_cpu(plan))
        return plan.pin ? plan.settings.cpu : std::nullopt;
    const auto idle = pick_idle_cpu(plan.allowed_cpus, sample.snapshots, read_siblings(plan.allowed_cpus));
    if (idle)
        return idle;
    return plan.allowed_cpus.empty() ? std::nullopt : std::optional<int>(plan.allowed_cpus.front());
}

// False, having said why, when result.json could not be written. What zorm
// run writes stays within what zorm reads: a result its readers would refuse
// is not written, and the runs stop there (the runs' folders keep them).
bool write_result(const std::string& out, Result& result, RunObserver& observer)
{
    result.programs = summarize_result(result);
    const std::string path = (std::filesystem::path(out) / "result.json").string();
    const std::string text = result_to_json_text(result);
    Problem problem = beyond_reading_limits(text);
    problem = problem.empty() ? write_file_atomically(path, text)
                              : Problem(shown_text(path) + ": not written: " + problem +
                                        "; zorm's readers would refuse it, so it keeps the runs before");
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

// The counters around the last run, and its own CPU time: what tells
// whether others took its CPU, and which CPU they left idle.
struct LastRun {
    MachineCounters start;
    MachineCounters end;
    double own_seconds = 0.0;
};

// What the runs share: the result they add to, the CPU they are pinned to,
// the memory their work arrays may take, where the machine's counters are
// read and, with --contain, the cgroup their programs' cgroups are made in.
struct RunSession {
    Result result;
    std::optional<int> cpu;
    WorkMemory memory;
    std::string cgroup;
    SystemFileReader read = read_system_file;
    double ticks_per_second = clock_ticks_per_second();
    std::optional<LastRun> last_run;
    bool cpu_taken = false; // others took the CPU in a run since the runs last could move
};

// Side A and B of an interleaved result: the folders their programs lie in
// and, where they are zorm's own build, its build facts.
std::vector<SideFacts> side_facts(const RunPlan& plan, const Context& context)
{
    if (!plan.settings.interleaved)
        return {};
    std::vector<SideFacts> sides;
    for (const auto& [side, binaries] : {std::pair{Side::a, &plan.binaries}, std::pair{Side::b, &plan.against}}) {
        SideFacts facts;
        facts.side = side;
        facts.built_with_zorm = std::all_of(binaries->begin(), binaries->end(),
                                            [](const Binary& binary) { return binary.built_with_zorm; });
        for (const Binary& binary : *binaries) {
            const std::string folder = std::filesystem::path(binary.path).parent_path().string();
            if (std::find(facts.folders.begin(), facts.folders.end(), folder) == facts.folders.end())
                facts.folders.push_back(folder);
        }
        const auto fact = [&](const std::string& known) { return facts.built_with_zorm ? known : not_zorm_build; };
        facts.compiler = fact(context.compiler);
        facts.compiler_version = fact(context.compiler_version);
        facts.build_type = fact(context.build_type);
        facts.compile_flags = fact(context.compile_flags);
        sides.push_back(facts);
    }
    return sides;
}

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
    // A CPU named by --cpu is taken as it is, without a look at its load.
    const StatSample sample = chooses_cpu(plan) ? sample_cpu_load(session.read) : StatSample{};
    session.cpu = choose_cpu(plan, sample);
    result.settings.cpu = session.cpu;
    const auto zorms = [](const Binary& binary) { return binary.built_with_zorm; };
    result.context = gather_context(session.cpu, std::any_of(plan.binaries.begin(), plan.binaries.end(), zorms) ||
                                                     std::any_of(plan.against.begin(), plan.against.end(), zorms));
    result.sides = side_facts(plan, result.context);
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

// What a program left that its run did not end, said: zorm leaves it be.
void tell_what_was_left(const ChildRun& child, RunObserver& observer)
{
    if (!child.console_holders.empty())
        observer.line("its console is still held open by " + processes_text(child.console_holders) +
                      ", left running outside its process group: zorm does not end it; zorm run --contain ends "
                      "such processes with their run");
    if (!child.cgroup_problem.empty())
        observer.line(child.cgroup_problem);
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

// The executable of a run: its program's, of its side.
Binary binary_of(const RunPlan& plan, const RunSlot& slot)
{
    const auto p =
        static_cast<std::size_t>(std::find(plan.settings.programs.begin(), plan.settings.programs.end(), slot.program) -
                                 plan.settings.programs.begin());
    return slot.side == Side::b ? plan.against[p] : plan.binaries[p];
}

// The run of the slot, in its folder, its record added to the result. False
// when its console.txt could not be written whole.
bool run_one(const RunPlan& plan, const RunSlot& slot, const SignalMasks& masks, RunSession& session,
             RunObserver& observer)
{
    const std::string folder_name = run_folder_name(slot.program, slot.run, slot.side);
    const std::string folder = (std::filesystem::path(plan.out) / folder_name).string();
    const Checked<int> folder_fd = make_run_folder(plan.out, folder_name);
    if (!folder_fd.value) {
        observer.line(folder_fd.problem);
        return false;
    }
    const ProgramFacts* facts = program_named(slot.program);
    observer.run_starting({session.result.runs.size(), slot.program, slot.run, session.cpu,
                           facts == nullptr ? 0 : expected_sweep_sizes(*facts, session.memory), slot.side});
    // Taken as each run starts, so that a program rebuilt between runs shows.
    Binary binary = binary_of(plan, slot);
    const Checked<std::string> hash = sha256_of_file(binary.path);
    binary.sha256 = hash.value.value_or("");
    if (!hash.value)
        observer.line(hash.problem);
    ChildSetup setup{binary.path, slot.program, folder, session.cpu, plan.settings.memory_bytes, plan.timeout_seconds};
    setup.folder_fd = *folder_fd.value;
    if (!session.cgroup.empty()) {
        // Named as the run's folder, so that a cgroup left behind never stands in a later run's way.
        std::string cgroup_name = folder_name;
        std::replace(cgroup_name.begin(), cgroup_name.end(), '/', '-');
        const Checked<std::string> cgroup = make_cgroup(session.cgroup, cgroup_name);
        if (!cgroup.value) {
            ::close(*folder_fd.value);
            observer.line(cgroup.problem);
            return false;
        }
        setup.cgroup = *cgroup.value;
    }
    LastRun counters;
    counters.start = read_counters(session.read);
    const ChildRun child =
        run_watched(setup, (std::filesystem::path(folder) / console_file_name).string(), masks, observer);
    counters.end = read_counters(session.read);
    counters.own_seconds = child.usage.user_seconds + child.usage.system_seconds;
    ::close(*folder_fd.value);
    tell_what_was_left(child, observer);
    if (child.console_cut)
        observer.line("the console went on past " + whole_bytes_text(console_limit_bytes) + " (" +
                      format_bytes(static_cast<double>(child.console_bytes)) + "): shown and read only that far; " +
                      console_file_name + " holds all of it");
    if (!child.console_problem.empty())
        observer.line(child.console_problem);
    RunRecord record = record_run(slot, folder_name, folder, session.cpu, binary, child);
    record.disturbance =
        measure_disturbance(counters.start, counters.end, session.cpu, counters.own_seconds, session.ticks_per_second);
    // Only a pinned run's disturbance is of its CPU.
    session.cpu_taken = session.cpu_taken || (record.disturbance && record.disturbance->disturbed && record.cpu);
    session.last_run = std::move(counters);
    session.result.runs.push_back(std::move(record));
    if (const int left_out = session.result.runs.back().console.limit_lines_left_out; left_out > 0)
        observer.line("its console held " + std::to_string(left_out) + " more lines saying the run was limited than " +
                      "any run prints: result.json keeps the first " + std::to_string(kept_limit_lines) + ", " +
                      console_file_name + " all of them");
    observer.run_ended(session.result.runs.back());
    return child.console_problem.empty();
}

// Before the next run (interleaved: the next block, whose two sides share a
// CPU), when others took the CPU zorm chose in a run since the last move:
// the CPU idlest over the last run.
void move_from_a_taken_cpu(const RunPlan& plan, RunSession& session, RunObserver& observer)
{
    if (!chooses_cpu(plan) || !session.cpu_taken || !session.cpu || !session.last_run)
        return;
    session.cpu_taken = false;
    const LastRun& last = *session.last_run;
    const std::optional<int> idler = choose_cpu_again(plan.allowed_cpus, last.start, last.end, *session.cpu,
                                                      last.own_seconds, read_siblings(plan.allowed_cpus));
    if (!idler)
        return;
    observer.line("other work took CPU " + std::to_string(*session.cpu) +
                  " while the last run went on: the runs go on on CPU " + std::to_string(*idler) +
                  ", the idlest over that run");
    session.cpu = idler;
}

// Every run of the plan until a stop signal, result.json written after each.
// False when a run could not all be recorded: the runs stop there.
bool run_all(const RunPlan& plan, const SignalMasks& masks, RunSession& session, RunObserver& observer)
{
    const std::vector<RunSlot> slots = run_sequence(plan.settings);
    for (std::size_t s = 0; s < slots.size(); ++s) {
        if (stop_requested(masks))
            return true;
        if (!plan.settings.interleaved || (s > 0 && slots[s].run != slots[s - 1].run))
            move_from_a_taken_cpu(plan, session, observer);
        bool all_written = run_one(plan, slots[s], masks, session, observer);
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
    // The summary goes out with the command's outcome, whose writing is checked.
    const std::string summary = summary_text(result.programs) + findings_text(result);
    if (result.interrupted) {
        observer.line(std::string("interrupted by ") + (received_stop_signal() == SIGINT ? "SIGINT" : "SIGTERM") +
                      "; result.json holds the runs so far");
        return {exit_interrupted_by(received_stop_signal()), summary, {}};
    }
    std::string failed;
    for (const RunRecord& record : result.runs)
        if (record.outcome != Outcome::completed)
            failed += (failed.empty() ? "" : ", ") + run_name(record);
    if (!failed.empty())
        observer.line("failed: " + failed);
    if (!all_written)
        observer.line("not every file could be written: see above");
    return {failed.empty() && all_written ? exit_done : exit_failed, summary, {}};
}

CommandOutcome refused(int exit_status, const Problem& problem)
{
    // One line, whatever the command line's words in it hold.
    return {exit_status, {}, "zorm run: " + shown_text(problem) + "\n"};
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
    if (const Problem problem = check_outputs_are_not_programs(plan); !problem.empty())
        return refused(exit_bad_command_line, problem);
    if (const Problem problem = clear_out_folder(plan); !problem.empty())
        return refused(exit_failed, problem);
    Checked<std::string> containing{std::string()};
    if (plan.contain)
        if (containing = make_containing_cgroup(); !containing.value)
            return refused(exit_bad_command_line,
                           "--contain: cgroups cannot contain the programs here: " + containing.problem);
    const SignalMasks masks = catch_stop_signals();
    RunDisplay display(plan, start);
    std::optional<RunSession> session = start_result(request, plan, display);
    CommandOutcome outcome{exit_failed, {}, {}};
    if (session) {
        session->cgroup = *containing.value;
        const bool all_written = run_all(plan, masks, *session, display);
        outcome = finish_runs(plan, session->result, all_written, display);
    }
    if (plan.contain)
        remove_cgroup(*containing.value);
    return outcome;
}

} // namespace zorm
