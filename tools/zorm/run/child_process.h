// One program run as zorm run needs it: started directly, never through a
// shell, in its run's folder, pinned and capped as asked, its console on a
// pipe that zorm shows and keeps as it comes. SIGINT and SIGTERM, caught
// here, end the running program and then the runs.
#pragma once

#include "tools/zorm/result/records.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <signal.h>
#include <string>

namespace zorm {

struct SignalMasks {
    sigset_t stop_signals;
    sigset_t original;
};

// Blocks SIGINT and SIGTERM, which then arrive only while zorm waits for a
// program, and notes the first that comes.
SignalMasks catch_stop_signals();

// Lets a pending stop signal arrive, and says whether one has.
bool stop_requested(const SignalMasks& masks);

// The stop signal that came (SIGINT or SIGTERM), 0 while none has.
int received_stop_signal();

struct ChildRun {
    std::optional<int> exit_status;
    std::optional<int> signal;
    double wall_seconds = 0.0;
    std::int64_t peak_rss_bytes = 0;
    ResourceUsage usage;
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

// Runs the program with its console on a pipe, shown and kept as it comes.
// A stop signal ends the program: SIGTERM, and SIGKILL if it lingers.
ChildRun run_child(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks);

// Seconds of the monotonic clock since start.
double seconds_since(const timespec& start);

} // namespace zorm
