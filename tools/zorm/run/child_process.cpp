#include "tools/zorm/run/child_process.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/run/cgroup.h"
#include "tools/zorm/run/console_holders.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorm {

namespace {

// The signal that asked zorm to stop, set by the handler; SIGINT and SIGTERM
// stay blocked except while zorm waits, so they arrive only there.
volatile std::sig_atomic_t stop_signal = 0;

void note_stop(int signal_number)
{
    stop_signal = signal_number;
}

double seconds_of(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

ResourceUsage usage_of(const rusage& usage)
{
    return {seconds_of(usage.ru_utime),
            seconds_of(usage.ru_stime),
            usage.ru_nvcsw,
            usage.ru_nivcsw,
            usage.ru_minflt,
            usage.ru_majflt};
}

void note_child_change(int)
{
    // Only wakes zorm's wait: what changed is asked of the kernel then.
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void start_child(const ChildSetup& setup, int output_fd, const sigset_t& original_mask, pid_t zorm,
                              const char* cgroup_procs)
{
    const auto fail = [](const char* what) {
        write_all(STDOUT_FILENO, what);
        ::_exit(127);
    };
    // A process group of its own, so that ending the group ends whatever the
    // program started; and death with zorm, even when zorm is killed outright.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != zorm)
        ::_exit(127); // zorm died before the child could ask
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &original_mask, nullptr);
    // Outside the terminal's foreground group, reading it would stop the program.
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(output_fd, STDOUT_FILENO) < 0 ||
        ::dup2(output_fd, STDERR_FILENO) < 0)
        ::_exit(127);
    if (cgroup_procs != nullptr) {
        const int procs = ::open(cgroup_procs, O_WRONLY | O_CLOEXEC);
        if (procs < 0 || !write_all(procs, "0"))
            fail("zorm run: cannot join the run's cgroup (--contain)\n");
        ::close(procs);
    }
    if ((setup.folder_fd >= 0 ? ::fchdir(setup.folder_fd) : ::chdir(setup.folder.c_str())) != 0)
        fail("zorm run: cannot enter the run's folder\n");
    if (setup.cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(static_cast<std::size_t>(*setup.cpu), &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            fail("zorm run: cannot pin the run to its CPU\n");
    }
    if (setup.memory_bytes) {
        const rlimit limit{static_cast<rlim_t>(*setup.memory_bytes), static_cast<rlim_t>(*setup.memory_bytes)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            fail("zorm run: cannot cap the run's address space\n");
    }
    char* const arguments[] = {const_cast<char*>(setup.name.c_str()), nullptr};
    ::execve(setup.path.c_str(), arguments, environ);
    fail("zorm run: cannot start the program\n");
    ::_exit(127);
}

// Whether the program has ended; it stays unreaped, so that its process
// group cannot be taken by another process while zorm ends what is left in it.
bool has_ended(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR; // no such child to wait for: nothing to wait for either
    return info.si_pid == pid;
}

// Signals the program's process group; the program alone should the group
// not exist.
void signal_run(pid_t pid, int signal_number)
{
    if (::kill(-pid, signal_number) != 0)
        ::kill(pid, signal_number);
}

// Where the console goes: all of it to console.txt, and up to the limit to
// the screen and the run's record.
// How often the watch hears that time has passed while the console is silent.
constexpr double tick_seconds = 1.0;

struct ConsoleSink {
    int file_fd;
    const std::string& file_path;
    std::size_t limit;
    const ConsoleWatch& watch;
};

void take_console(const ConsoleSink& sink, std::string_view chunk, ChildRun& run)
{
    run.console_bytes += static_cast<std::int64_t>(chunk.size());
    if (sink.file_fd >= 0 && run.console_problem.empty() && !write_all(sink.file_fd, chunk))
        run.console_problem = shown_text(sink.file_path) + ": cannot write: " + std::strerror(errno);
    const std::size_t room = sink.limit - std::min(sink.limit, run.console.size());
    if (chunk.size() > room)
        run.console_cut = true;
    const std::string_view kept = chunk.substr(0, room);
    run.console.append(kept);
    if (!kept.empty())
        sink.watch.output(kept);
}

// Reads up to count bytes the pipe holds, without waiting; false at its end.
bool read_pipe(int pipe_fd, std::size_t count, const ConsoleSink& sink, ChildRun& run)
{
    char buffer[65536];
    while (count > 0) {
        const ssize_t got = ::read(pipe_fd, buffer, std::min(count, sizeof buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN;
        if (got == 0)
            return false;
        take_console(sink, {buffer, static_cast<std::size_t>(got)}, run);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// What the pipe holds now: read to the end once the program has ended, and
// no further, whoever else may still write to it.
std::size_t bytes_waiting(int pipe_fd)
{
    int count = 0;
    return ::ioctl(pipe_fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

timespec as_timespec(double seconds)
{
    const double whole = std::floor(std::max(seconds, 0.0));
    return {static_cast<std::time_t>(whole), static_cast<long>((std::max(seconds, 0.0) - whole) * 1e9)};
}

// A program started with its console on a pipe.
struct StartedProgram {
    pid_t pid;
    int console_pipe; // the pipe's end zorm reads, not waiting
    timespec start;
};

// The program started in its process group; none when it could not be, with
// the run saying why as the program's console would have.
std::optional<StartedProgram> start_program(const ChildSetup& setup, const SignalMasks& masks, ChildRun& run)
{
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        run.console = std::string("zorm run: cannot make a pipe: ") + std::strerror(errno) + "\n";
        run.exit_status = 127;
        return std::nullopt;
    }
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    std::fflush(stdout);
    const pid_t zorm = ::getpid();
    const std::string cgroup_procs = setup.cgroup + "/cgroup.procs";
    const pid_t pid = ::fork();
    if (pid == 0)
        start_child(setup, pipe_fds[1], masks.original, zorm, setup.cgroup.empty() ? nullptr : cgroup_procs.c_str());
    ::close(pipe_fds[1]);
    if (pid < 0) {
        ::close(pipe_fds[0]);
        run.console = std::string("zorm run: cannot start a process: ") + std::strerror(errno) + "\n";
        run.exit_status = 127;
        return std::nullopt;
    }
    // Set here too, so that the group exists before zorm may have to end it.
    ::setpgid(pid, pid);
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    return StartedProgram{pid, pipe_fds[0], start};
}

// Until the program ends: its console passed on as it comes, and on a stop
// signal or the timeout its group asked to end (SIGTERM) and, after the
// grace, killed. Whether the console's pipe is still open.
bool watch_program(const StartedProgram& program, const ChildSetup& setup, const SignalMasks& masks,
                   const ConsoleSink& sink, ChildRun& run)
{
    std::optional<double> kill_at;
    bool killed = false;
    bool console_open = true;
    while (!has_ended(program.pid)) {
        const double now = seconds_since(program.start);
        const bool out_of_time = setup.timeout_seconds && now >= *setup.timeout_seconds;
        if (!kill_at && (stop_signal != 0 || out_of_time)) {
            run.interrupted = stop_signal != 0;
            run.timed_out = !run.interrupted;
            signal_run(program.pid, SIGTERM);
            kill_at = now + stop_grace_seconds;
        }
        if (kill_at && !killed && now >= *kill_at) {
            signal_run(program.pid, SIGKILL);
            killed = true;
        }
        // Woken by the console, a stop signal, the program's end (SIGCHLD),
        // the next moment something is due or, for the watch's tick, a second
        // without any of these.
        std::optional<double> due;
        if (kill_at && !killed)
            due = *kill_at;
        else if (!kill_at && setup.timeout_seconds)
            due = *setup.timeout_seconds;
        const bool ticking = !kill_at && sink.watch.tick && (!due || *due - now > tick_seconds);
        const timespec wait_for = as_timespec(ticking ? tick_seconds : due ? *due - now : 0.0);
        pollfd console{console_open ? program.console_pipe : -1, POLLIN, 0};
        // One buffer at a time, so that a console that never stops cannot
        // keep zorm from a stop signal or the timeout.
        const int ready = ::ppoll(&console, 1, ticking || due ? &wait_for : nullptr, &masks.waiting);
        if (ready > 0)
            console_open = read_pipe(program.console_pipe, 65536, sink, run);
        else if (ready == 0 && ticking)
            sink.watch.tick();
    }
    return console_open;
}

// The program has ended: what it left running in its group goes too (in its
// cgroup, when it has one), its console is read as far as it was written, not
// until the last holder of the pipe closes it, who is named, and the program
// is reaped with what it used.
void end_program(const StartedProgram& program, const ChildSetup& setup, bool console_open, const ConsoleSink& sink,
                 const SignalMasks& masks, ChildRun& run)
{
    signal_run(program.pid, SIGKILL);
    if (!setup.cgroup.empty())
        run.cgroup_problem = end_cgroup(setup.cgroup, stop_grace_seconds);
    if (console_open) {
        read_pipe(program.console_pipe, bytes_waiting(program.console_pipe), sink, run);
        run.console_holders = pipe_writers(program.console_pipe, program.pid);
    }
    ::close(program.console_pipe);
    if (sink.file_fd >= 0 && ::close(sink.file_fd) != 0 && run.console_problem.empty())
        run.console_problem = shown_text(sink.file_path) + ": cannot write: " + std::strerror(errno);

    int status = 0;
    rusage usage{};
    while (::wait4(program.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wall_seconds = seconds_since(program.start);
    run.peak_rss_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    run.usage = usage_of(usage);
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    // A stop signal may come just as the program ends: a run that did not
    // complete while one came is interrupted.
    if (stop_requested(masks) && run.exit_status != 0) {
        run.interrupted = true;
        run.timed_out = false;
    }
}

} // namespace

SignalMasks catch_stop_signals()
{
    SignalMasks masks{};
    sigemptyset(&masks.stop_signals);
    sigaddset(&masks.stop_signals, SIGINT);
    sigaddset(&masks.stop_signals, SIGTERM);
    sigaddset(&masks.stop_signals, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &masks.stop_signals, &masks.original);
    // Whatever zorm's parent blocked, the end of a program must wake zorm.
    masks.waiting = masks.original;
    sigdelset(&masks.waiting, SIGCHLD);
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = note_child_change;
    action.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
    return masks;
}

bool stop_requested(const SignalMasks& masks)
{
    ::sigprocmask(SIG_SETMASK, &masks.original, nullptr);
    ::sigprocmask(SIG_BLOCK, &masks.stop_signals, nullptr);
    return stop_signal != 0;
}

int received_stop_signal()
{
    return stop_signal;
}

double seconds_since(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

ChildRun run_child(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks,
                   const ConsoleWatch& watch)
{
    ChildRun run;
    // A new file: a link or a file someone left in the run's folder is not written through.
    const int console_fd = ::open(console_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (console_fd < 0)
        run.console_problem = shown_text(console_path) + ": cannot create: " + std::strerror(errno);
    const std::optional<StartedProgram> program = start_program(setup, masks, run);
    if (!program) {
        if (console_fd >= 0)
            ::close(console_fd);
        return run;
    }
    const ConsoleSink sink{console_fd, console_path, setup.console_limit, watch};
    const bool console_open = watch_program(*program, setup, masks, sink, run);
    end_program(*program, setup, console_open, sink, masks, run);
    return run;
}

} // namespace zorm
