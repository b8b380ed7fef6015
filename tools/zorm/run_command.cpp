/*
 * Runs the planned programs one child process at a time and keeps result.json up to date after
 * each run. run_command makes the plan, blocks the stop signals and records the machine's state;
 * then for each run the output of run_child goes to record_run, whose record joins the Result that
 * write_result saves. The data lines are gathered on the side as curves, drawn after the last run.
 * The stop signal and the saved signal masks tie the parts together: catch_stop_signals must come
 * before the first run_child, which waits and starts the program under the original mask.
 */
#include "tools/zorm/run_command.h"

#include "core/element_types.h"
#include "driver/results_format.h"
#include "tools/plot/plot.h"
#include "tools/plot/results_file.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/console_text.h"
#include "tools/zorm/environment_check.h"
#include "tools/zorm/result_json.h"
#include "tools/zorm/system_context.h"
#include "tools/zorm/text_util.h"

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

extern char** environ;

namespace {

// The signal that asked zorm to stop, set by the handler; SIGINT and SIGTERM
// stay blocked except while zorm waits, so they arrive only there.
volatile std::sig_atomic_t stop_signal = 0;

void note_stop(int signal_number)
{
    stop_signal = signal_number;
}

struct SignalMasks {
    sigset_t stop_signals;
    sigset_t original;
};

SignalMasks catch_stop_signals()
{
    // Blocking comes before the handlers are installed, so a signal that arrives in between stays
    // pending for note_stop instead of ending zorm by its default action. The mask saved here is
    // the one that ppoll waits under and that the child gets back.
    SignalMasks masks{};
    sigemptyset(&masks.stop_signals);
    sigaddset(&masks.stop_signals, SIGINT);
    sigaddset(&masks.stop_signals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &masks.stop_signals, &masks.original);
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return masks;
}

// Lets a pending stop signal arrive, and says whether one has.
bool stop_requested(const SignalMasks& masks)
{
    ::sigprocmask(SIG_SETMASK, &masks.original, nullptr);
    ::sigprocmask(SIG_BLOCK, &masks.stop_signals, nullptr);
    // Unblocking a pending signal delivers it before sigprocmask returns, so the handler has
    // already run when the flag is read here.
    return stop_signal != 0;
}

// Takes a start read from CLOCK_MONOTONIC, which changes of the wall clock do not move. The
// nanosecond part may be negative and still adds up: from 10 s 900000000 ns to 12 s 100000000 ns
// gives 2 - 0.8 = 1.2.
double seconds_since(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Loops because write may take only part of the data. The forked child uses it too, so it must
// stay free of allocation, locks and stdio.
void write_out(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return; // a closed terminal must not end the runs
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

void say(const std::string& line)
{
    // The line goes straight to the descriptor, past stdio's buffer; without the flush, earlier
    // printf text could appear after it.
    std::fflush(stdout);
    const std::string text = "zorm: " + line + "\n";
    write_out(STDOUT_FILENO, text.data(), text.size());
}

// What run_child learned of one run. At most one of exit_status and signal is set: a program ended
// by a signal has no exit status, and a run that never got a process has 127.
struct ChildRun {
    std::optional<int> exit_status;
    std::optional<int> signal;
    double wall_seconds = 0.0;
    std::int64_t peak_rss_bytes = 0;
    std::string console;
    bool interrupted = false;
};

struct ChildSetup {
    std::string path;
    std::string name; // argv[0]: the program's name, which its messages print
    std::string folder;
    std::optional<int> cpu;
    std::optional<std::int64_t> memory_bytes;
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void start_child(const ChildSetup& setup, int output_fd, const sigset_t& original_mask)
{
    // Once dup2 has run, standard output is the pipe, so these messages reach the parent as part
    // of the run's console. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    const auto fail = [](const char* what) {
        write_out(STDOUT_FILENO, what, std::strlen(what));
        ::_exit(127);
    };
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &original_mask, nullptr);
    // The copies made by dup2 lack the close-on-exec flag and so outlive execve, while the pipe's
    // own descriptors close there. A failure here exits without a message, as standard output may
    // still be zorm's own.
    if (::dup2(output_fd, STDOUT_FILENO) < 0 || ::dup2(output_fd, STDERR_FILENO) < 0)
        ::_exit(127);
    // From here on a relative setup.path would be looked up in the run's folder, not in the one
    // zorm was started from.
    if (::chdir(setup.folder.c_str()) != 0)
        fail("zorm: cannot enter the run's folder\n");
    // The CPU set and the address space limit both carry over execve, so they are set on this
    // process and hold for the program.
    if (setup.cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(*setup.cpu, &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            fail("zorm: cannot pin the run to its CPU\n");
    }
    // Soft and hard limit are the same, so the program cannot simply raise its soft limit again.
    if (setup.memory_bytes) {
        const rlimit limit{static_cast<rlim_t>(*setup.memory_bytes), static_cast<rlim_t>(*setup.memory_bytes)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            fail("zorm: cannot cap the run's address space\n");
    }
    char* const arguments[] = {const_cast<char*>(setup.name.c_str()), nullptr};
    ::execve(setup.path.c_str(), arguments, environ);
    // execve returns only when it failed, so reaching this line means that no program was started.
    fail("zorm: cannot start the program\n");
    ::_exit(127);
}

// Runs the program with its console on a pipe, shown and kept as it comes.
// A stop signal ends the program: SIGTERM, and SIGKILL if it lingers.
ChildRun run_child(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks)
{
    ChildRun run;
    // A console file that cannot be opened leaves -1 here; the run goes ahead and its output is
    // still shown and kept in memory.
    const int console_fd = ::open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int pipe_fds[2];
    // O_CLOEXEC keeps the program from inheriting the pipe's original descriptors; it gets only
    // the two copies made in start_child.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        run.console = std::string("zorm: cannot make a pipe: ") + std::strerror(errno) + "\n";
        run.exit_status = 127;
        return run;
    }
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    // Buffered text must go out before the program's output, which is written past the buffer, and
    // must not be copied into the child.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0)
        start_child(setup, pipe_fds[1], masks.original);
    ::close(pipe_fds[1]);
    if (pid < 0) {
        ::close(pipe_fds[0]);
        if (console_fd >= 0)
            ::close(console_fd);
        run.console = std::string("zorm: cannot start a process: ") + std::strerror(errno) + "\n";
        run.exit_status = 127;
        return run;
    }

    bool terminated = false;
    bool killed = false;
    timespec grace{5, 0};
    char buffer[4096];
    while (true) {
        // A signal that lands between this test and ppoll is not lost: it stays blocked and
        // pending until ppoll swaps in the original mask, then interrupts the wait. The terminated
        // flag makes sure SIGTERM is sent once.
        if (stop_signal != 0 && !terminated) {
            ::kill(pid, SIGTERM);
            terminated = true;
            run.interrupted = true;
        }
        pollfd wait_for{pipe_fds[0], POLLIN, 0};
        // Without a stop the wait has no limit. After SIGTERM it lasts at most five seconds,
        // counted anew at each pass, so a program that keeps printing while it shuts down is given
        // more time. After SIGKILL it is unlimited again, until the pipe closes.
        const int ready = ::ppoll(&wait_for, 1, terminated && !killed ? &grace : nullptr, &masks.original);
        // An interrupted wait goes back to the top, where the stop signal is passed on to the
        // program.
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out, which can happen only in the grace period after SIGTERM.
        // The loop goes on, to collect what is left in the pipe.
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            continue;
        }
        const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero is the end of the output: no process holds the write end any more. This relies on
        // the parent having closed its own copy right after the fork; with that copy open, read
        // would wait forever.
        if (count <= 0)
            break;
        run.console.append(buffer, static_cast<std::size_t>(count));
        write_out(STDOUT_FILENO, buffer, static_cast<std::size_t>(count));
        if (console_fd >= 0)
            write_out(console_fd, buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_fds[0]);
    if (console_fd >= 0)
        ::close(console_fd);

    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also hands back the resource usage of this child,
    // where getrusage would give figures over all children waited for so far.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wall_seconds = seconds_since(start);
    // Linux gives ru_maxrss in units of 1024 bytes: 2048 becomes 2097152 bytes.
    run.peak_rss_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    // Ctrl-C reaches the program too, and may end it before zorm sees the
    // signal: a run that did not complete while a stop came is interrupted.
    if (stop_requested(masks) && run.exit_status != 0)
        run.interrupted = true;
    return run;
}

// Goes through the element types and compares program names; a program that belongs to none of
// them gives an empty string.
std::string element_type_of(const std::string& program)
{
    std::string type;
    for_each_element_type([&]<typename Element>() {
        if (element_row<Element>.program == program)
            type = element_row<Element>.type_name;
    });
    return type;
}

// The run's record from what it printed and wrote. The data lines come from
// RESULTS as printed; a file a crash left half written gives none.
RunRecord record_run(const std::string& program, int index, const std::string& folder_name,
                     const std::string& folder, std::optional<int> cpu, const ChildRun& child,
                     std::vector<ResultsLine>& results_lines)
{
    RunRecord record;
    record.program = program;
    record.element_type = element_type_of(program);
    record.run = index;
    record.folder = folder_name;
    record.cpu = cpu;
    // Interruption is tested first, so a program that zorm itself ended is not counted as failed.
    // A run ended by a signal has no exit status, and an empty optional is not equal to 0, so it
    // falls through to failed.
    record.outcome = child.interrupted ? Outcome::interrupted
                     : child.exit_status == 0 ? Outcome::completed
                                              : Outcome::failed;
    record.exit_status = child.exit_status;
    record.signal = child.signal;
    record.wall_seconds = child.wall_seconds;
    record.peak_rss_bytes = child.peak_rss_bytes;
    const ConsoleFindings console = read_console(child.console);
    record.mode = console.mode;
    record.net_quips = console.net_quips;
    record.final_line = console.final_line;
    record.limit_lines = console.limit_lines;
    record.memory_limited = console.memory_limited;
    record.too_small = console.too_small;
    record.retimings = console.retimings;
    record.forced_times = console.forced_times;

    const std::string path = (std::filesystem::path(folder) / results_name).string();
    std::string text;
    ResultsFile results;
    // Each step returns its problem as text, empty when there is none, and the next runs only if
    // the one before succeeded. On any problem both results_lines and record.lines stay empty, so
    // the record and the curves agree.
    if (read_text_file(path, text).empty() && parse_results(path, text, results).empty() &&
        check_results(results).empty()) {
        results_lines = results.lines;
        for (const ResultsLine& line : results.lines)
            record.lines.push_back(data_line_of(line));
    }
    return record;
}

std::string figure_text(const std::optional<double>& net_quips)
{
    return net_quips ? figure(*net_quips, "%lf") : "-";
}

std::string run_ending(const RunRecord& record, int repeat)
{
    char wall[32];
    std::snprintf(wall, sizeof wall, "%.1f s", record.wall_seconds);
    std::string line = record.program + " run " + std::to_string(record.run) + " of " + std::to_string(repeat) + " " +
                       outcome_name(record.outcome);
    // The signal or the non-zero exit status is added to the outcome, as in "(signal 9, Killed)";
    // a run that exited with 0 gets neither.
    if (record.signal)
        line += " (signal " + std::to_string(*record.signal) + ", " + strsignal(*record.signal) + ")";
    else if (record.exit_status && *record.exit_status != 0)
        line += " (exit status " + std::to_string(*record.exit_status) + ")";
    line += ": " + std::string(wall) + ", peak " + format_bytes(static_cast<double>(record.peak_rss_bytes));
    line += record.net_quips ? ", " + figure_text(record.net_quips) + " net QUIPs" : ", no net figure";
    return line;
}

// Drops the fraction and prints hours, minutes and seconds: 3725.9 becomes 3725, then 1:02:05. The
// hours are not wrapped at 24.
std::string elapsed_text(double seconds)
{
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

void print_summary(const std::vector<ProgramSummary>& programs)
{
    std::printf("\n%-14s %5s %18s %8s %10s %10s  %s\n", "program", "runs", "median net QUIPS", "spread", "wall time",
                "peak", "notes");
    for (const ProgramSummary& summary : programs) {
        // The dash stays when the summary has no spread.
        char spread[16] = "-";
        if (summary.spread_percent)
            std::snprintf(spread, sizeof spread, "%.2f %%", *summary.spread_percent);
        char wall[16];
        std::snprintf(wall, sizeof wall, "%.1f s", summary.wall_seconds);
        std::string notes;
        for (const std::string& note : summary.notes)
            notes += (notes.empty() ? "" : ", ") + note;
        // With three runs of which two count, this prints 2/3.
        const std::string runs = std::to_string(summary.counted_runs) + "/" + std::to_string(summary.runs);
        std::printf("%-14s %5s %18s %8s %10s %10s  %s\n", summary.program.c_str(), runs.c_str(),
                    figure_text(summary.median_net_quips).c_str(), spread, wall,
                    format_bytes(static_cast<double>(summary.peak_rss_bytes)).c_str(), notes.c_str());
    }
    std::printf("(runs: counted/all; only completed runs with a net figure count)\n");
    std::fflush(stdout);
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

// The buffer starts zeroed and its last byte is kept from gethostname, so a name cut to fit still
// ends in a null.
std::string host_name()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "unknown";
    return name;
}

// The order of preference is: no CPU when pinning is off, the CPU the plan names, one found idle
// between the two load samples, and last the first allowed CPU.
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

// Rebuilds the summaries from all runs so far before writing, so result.programs is current only
// after this call; print_summary depends on that. A failed write is reported and the runs go on.
void write_result(const std::string& out, Result& result)
{
    result.programs = summarize_programs(result.runs, result.settings.programs);
    const std::string problem =
        write_file_atomically((std::filesystem::path(out) / "result.json").string(), result_to_json_text(result));
    if (!problem.empty())
        say(problem);
}

// A missing picture is only reported; it does not change zorm's exit status.
void draw_runs(const std::string& out, const std::vector<Curve>& curves)
{
    if (curves.empty()) {
        say("no run wrote a data line: no picture drawn");
        return;
    }
    Picture picture;
    picture.output_path = (std::filesystem::path(out) / "quips.png").string();
    std::string message;
    if (draw_with_gnuplot(plot_script(curves, picture), picture.output_path, message) != DrawOutcome::drawn)
        say("no picture drawn: " + message + " (the runs are complete)");
}

} // namespace

// Returns 0 when all runs completed, 1 when some did not, 2 when the request cannot be planned,
// and 128 plus the signal number after a stop.
int run_command(const RunRequest& request)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    RunPlan plan;
    if (const std::string fault = plan_run(request, plan); !fault.empty()) {
        std::fprintf(stderr, "zorm run: %s\n", fault.c_str());
        return 2;
    }
    const SignalMasks masks = catch_stop_signals();
    // A gnuplot that dies early must not take zorm with it.
    std::signal(SIGPIPE, SIG_IGN);

    Result result;
    result.tool = {"zorm", build_version, build_revision};
    result.date = utc_now();
    result.host = host_name();
    result.settings.programs = plan.programs;
    result.settings.repeat = plan.repeat;
    result.settings.memory_bytes = plan.memory_bytes;
    // The load sample serves both the choice of CPU and the environment check, so it is taken
    // once, before any program adds load of its own.
    const StatSample sample = plan.pin ? sample_cpu_load(0.25) : StatSample{};
    // Chosen once for all runs, so that they share one CPU and their figures can be compared.
    const std::optional<int> cpu = choose_cpu(plan, sample);
    result.settings.cpu = cpu;
    result.context = gather_context();
    const bool runs_i64 = std::find(plan.programs.begin(), plan.programs.end(),
                                    std::string(element_row<std::int64_t>.program)) != plan.programs.end();
    result.environment = environment_findings(gather_environment(cpu, sample, plan.memory_bytes, runs_i64));
    for (const Finding& finding : result.environment)
        say("check: " + finding.finding + "; " + finding.advice);
    if (const std::string problem = write_file_atomically((std::filesystem::path(plan.out) / "system.txt").string(),
                                                          system_text(result));
        !problem.empty())
        say(problem);
    // Written before the first run, so the settings and findings are on disk even if no run ends.
    write_result(plan.out, result);

    std::vector<Curve> curves;
    // Both loops ask for a stop: the inner one ends the repeats, the outer one keeps the next
    // program from starting.
    for (std::size_t p = 0; p < plan.programs.size() && !stop_requested(masks); ++p) {
        const std::string& program = plan.programs[p];
        for (int i = 1; i <= plan.repeat && !stop_requested(masks); ++i) {
            const std::string folder_name = program + "/" + std::to_string(i);
            const std::string folder = (std::filesystem::path(plan.out) / folder_name).string();
            // With an error code create_directories does not throw. If the folder is missing
            // afterwards, the child's chdir fails and the run is recorded as failed with status
            // 127.
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            say(program + ", run " + std::to_string(i) + " of " + std::to_string(plan.repeat) +
                (cpu ? ", on CPU " + std::to_string(*cpu) : std::string(", unpinned")) + " (" +
                elapsed_text(seconds_since(start)) + " elapsed)");
            // The braces fill ChildSetup in field order. program_paths is indexed like programs,
            // so the two must stay in step.
            const ChildRun child = run_child({plan.program_paths[p], program, folder, cpu, plan.memory_bytes},
                                             (std::filesystem::path(folder) / "console.txt").string(), masks);
            // Output that ends in mid-line gets a line break on the terminal only, so zorm's next
            // message starts on its own line while the kept console stays as printed.
            if (!child.console.empty() && child.console.back() != '\n')
                write_out(STDOUT_FILENO, "\n", 1);
            std::vector<ResultsLine> lines;
            result.runs.push_back(record_run(program, i, folder_name, folder, cpu, child, lines));
            if (!lines.empty())
                curves.push_back({program + " run " + std::to_string(i), net_quips(lines), lines});
            say(run_ending(result.runs.back(), plan.repeat));
            write_result(plan.out, result);
        }
    }

    // A stop during the last run marks the result as interrupted even if that run still completed.
    result.interrupted = stop_signal != 0;
    write_result(plan.out, result);
    draw_runs(plan.out, curves);
    print_summary(result.programs);
    if (result.interrupted) {
        say(std::string("interrupted by ") + (stop_signal == SIGINT ? "SIGINT" : "SIGTERM") + "; result.json holds the runs so far");
        // The shell's convention: SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143.
        return 128 + stop_signal;
    }
    std::string failed;
    for (const RunRecord& record : result.runs)
        if (record.outcome != Outcome::completed)
            failed += (failed.empty() ? "" : ", ") + record.program + " run " + std::to_string(record.run);
    if (!failed.empty()) {
        say("failed: " + failed);
        return 1;
    }
    return 0;
}
