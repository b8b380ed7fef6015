#include "tools/zorm/run/child_process.h"

#include "tools/common/files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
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
    return {seconds_of(usage.ru_utime), seconds_of(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw,
            usage.ru_minflt, usage.ru_majflt};
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void start_child(const ChildSetup& setup, int output_fd, const sigset_t& original_mask)
{
    const auto fail = [](const char* what) {
        write_all(STDOUT_FILENO, what);
        ::_exit(127);
    };
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &original_mask, nullptr);
    if (::dup2(output_fd, STDOUT_FILENO) < 0 || ::dup2(output_fd, STDERR_FILENO) < 0)
        ::_exit(127);
    if (::chdir(setup.folder.c_str()) != 0)
        fail("zorm: cannot enter the run's folder\n");
    if (setup.cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(*setup.cpu, &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            fail("zorm: cannot pin the run to its CPU\n");
    }
    if (setup.memory_bytes) {
        const rlimit limit{static_cast<rlim_t>(*setup.memory_bytes), static_cast<rlim_t>(*setup.memory_bytes)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            fail("zorm: cannot cap the run's address space\n");
    }
    char* const arguments[] = {const_cast<char*>(setup.name.c_str()), nullptr};
    ::execve(setup.path.c_str(), arguments, environ);
    fail("zorm: cannot start the program\n");
    ::_exit(127);
}

} // namespace

SignalMasks catch_stop_signals()
{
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

ChildRun run_child(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks)
{
    ChildRun run;
    const int console_fd = ::open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        run.console = std::string("zorm: cannot make a pipe: ") + std::strerror(errno) + "\n";
        run.exit_status = 127;
        return run;
    }
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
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
        if (stop_signal != 0 && !terminated) {
            ::kill(pid, SIGTERM);
            terminated = true;
            run.interrupted = true;
        }
        pollfd wait_for{pipe_fds[0], POLLIN, 0};
        const int ready = ::ppoll(&wait_for, 1, terminated && !killed ? &grace : nullptr, &masks.original);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            continue;
        }
        const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        run.console.append(buffer, static_cast<std::size_t>(count));
        write_all(STDOUT_FILENO, {buffer, static_cast<std::size_t>(count)});
        if (console_fd >= 0)
            write_all(console_fd, {buffer, static_cast<std::size_t>(count)});
    }
    ::close(pipe_fds[0]);
    if (console_fd >= 0)
        ::close(console_fd);

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wall_seconds = seconds_since(start);
    run.peak_rss_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    run.usage = usage_of(usage);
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

} // namespace zorm
