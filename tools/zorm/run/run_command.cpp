#include "tools/zorm/run/run_command.h"

#include "core/element_types.h"
#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/sha256.h"
#include "tools/common/text.h"
#include "tools/results/results_file.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/draw/quips_plot.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/machine/environment_check.h"
#include "tools/zorm/machine/system_context.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/run/console_text.h"
#include "tools/zorm/run/progress.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorm {

namespace {

// The run's record from what it printed and wrote. The data lines come from
// RESULTS as printed; a file a crash left half written gives none.
RunRecord record_run(const std::string& program, int index, const std::string& folder_name,
                     const std::string& folder, std::optional<int> cpu, const Binary& binary, const ChildRun& child)
{
    RunRecord record;
    record.program = program;
    const ProgramFacts* facts = program_named(program);
    record.element_type = facts == nullptr ? "" : std::string(facts->type_name);
    record.run = index;
    record.folder = folder_name;
    record.cpu = cpu;
    record.outcome = child.interrupted ? Outcome::interrupted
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

// The run's curve for the picture, none without a data line.
std::optional<Curve> curve_of(const RunRecord& record)
{
    if (record.lines.empty())
        return std::nullopt;
    const std::vector<ResultsLine> lines = results_lines_of(record);
    return Curve{record.program + " run " + std::to_string(record.run), net_quips(lines), lines};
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

void write_result(const std::string& out, Result& result)
{
    result.programs = summarize_programs(result.runs, result.settings.programs);
    if (const Problem problem =
            write_file_atomically((std::filesystem::path(out) / "result.json").string(), result_to_json_text(result));
        !problem.empty())
        say(problem);
}

void draw_runs(const std::string& out, const std::vector<Curve>& curves)
{
    if (curves.empty()) {
        say("no run wrote a data line: no picture drawn");
        return;
    }
    Picture picture;
    picture.output_path = (std::filesystem::path(out) / "quips.png").string();
    const Checked<PictureFormat> format = picture_format_of(picture.output_path);
    Problem problem = format.problem;
    if (format.value) {
        picture.format = *format.value;
        problem = draw_with_gnuplot(plot_script(curves, picture), picture.output_path);
    }
    if (!problem.empty())
        say("no picture drawn: " + problem + " (the runs are complete)");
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
    const SignalMasks masks = catch_stop_signals();
    // A gnuplot that dies early must not take zorm with it.
    std::signal(SIGPIPE, SIG_IGN);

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
    result.environment = environment_findings(gather_environment(cpu, sample, plan.memory_bytes, plan.programs));
    for (const Finding& finding : result.environment)
        say("check: " + finding.finding + "; " + finding.advice);
    if (const Problem problem =
            write_file_atomically((std::filesystem::path(plan.out) / "system.txt").string(), system_text(result));
        !problem.empty())
        say(problem);
    write_result(plan.out, result);

    std::vector<Curve> curves;
    for (std::size_t p = 0; p < plan.programs.size() && !stop_requested(masks); ++p) {
        const std::string& program = plan.programs[p];
        for (int i = 1; i <= plan.repeat && !stop_requested(masks); ++i) {
            const std::string folder_name = program + "/" + std::to_string(i);
            const std::string folder = (std::filesystem::path(plan.out) / folder_name).string();
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            say(program + ", run " + std::to_string(i) + " of " + std::to_string(plan.repeat) +
                (cpu ? ", on CPU " + std::to_string(*cpu) : std::string(", unpinned")) + " (" +
                elapsed_text(seconds_since(start)) + " elapsed)");
            // Taken as each run starts, so that a program rebuilt between runs shows.
            Binary binary = plan.binaries[p];
            const Checked<std::string> hash = sha256_of_file(binary.path);
            binary.sha256 = hash.value.value_or("");
            if (!hash.value)
                say(hash.problem);
            const ChildRun child = run_child({binary.path, program, folder, cpu, plan.memory_bytes},
                                             (std::filesystem::path(folder) / "console.txt").string(), masks);
            if (!child.console.empty() && child.console.back() != '\n')
                write_all(STDOUT_FILENO, "\n");
            result.runs.push_back(record_run(program, i, folder_name, folder, cpu, binary, child));
            if (const std::optional<Curve> curve = curve_of(result.runs.back()))
                curves.push_back(*curve);
            say(run_ending(result.runs.back(), plan.repeat));
            write_result(plan.out, result);
        }
    }

    result.interrupted = received_stop_signal() != 0;
    write_result(plan.out, result);
    draw_runs(plan.out, curves);
    print_summary(result.programs);
    if (result.interrupted) {
        say(std::string("interrupted by ") + (received_stop_signal() == SIGINT ? "SIGINT" : "SIGTERM") + "; result.json holds the runs so far");
        return exit_interrupted_by(received_stop_signal());
    }
    std::string failed;
    for (const RunRecord& record : result.runs)
        if (record.outcome != Outcome::completed)
            failed += (failed.empty() ? "" : ", ") + record.program + " run " + std::to_string(record.run);
    if (!failed.empty()) {
        say("failed: " + failed);
        return exit_failed;
    }
    return exit_done;
}

} // namespace zorm
