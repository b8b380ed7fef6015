// One program run as zorm run needs it: started directly, never through a
// shell, in its run's folder, pinned and capped as asked, its console on a
// pipe that zorm keeps and passes on as it comes. The program runs in a process
// group of its own and dies with zorm; when it ends, whatever it left running
// in its group is ended too, so a run leaves nothing behind that could hold
// its console or disturb the next run. SIGINT and SIGTERM, caught here, end
// the running program and then the runs; a timeout ends the one run.
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/result/records.h"
#include "tools/zorm/run/console_holders.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct SignalMasks {
    sigset_t stop_signals; // SIGINT and SIGTERM, and SIGCHLD, which wakes zorm when a program ends
    sigset_t original;
    sigset_t waiting; // the mask while zorm waits for a program: the original, SIGCHLD let in
};

// Blocks SIGINT, SIGTERM and SIGCHLD, which then arrive only while zorm waits
// for a program, and notes the first stop signal that comes.
SignalMasks catch_stop_signals();

// Lets a pending stop signal arrive, and says whether one has.
bool stop_requested(const SignalMasks& masks);

// The stop signal that came (SIGINT or SIGTERM), 0 while none has.
int received_stop_signal();

// The most of a console zorm shows and keeps in memory; console.txt holds it
// whole. A real program's console is a few kB.
inline constexpr std::size_t console_limit_bytes = std::size_t{64} << 20;

// How long a program may take to end once asked, before it is killed.
inline constexpr int stop_grace_seconds = 5;

struct ChildRun {
    std::optional<int> exit_status;
    std::optional<int> signal;
    double wall_seconds = 0.0;
    std::int64_t peak_rss_bytes = 0;
    ResourceUsage usage;
    std::string console;            // as shown: at most the setup's console_limit
    std::int64_t console_bytes = 0; // all that the program printed
    bool console_cut = false;       // it printed more than the console_limit
    Problem console_problem;        // why console.txt does not hold the whole console
    bool interrupted = false;
    bool timed_out = false;
    // Processes outside the program's group that still held its console once
    // it had ended: zorm leaves them be.
    std::vector<HoldingProcess> console_holders;
    Problem cgroup_problem; // why its cgroup, with --contain, could not be ended
};

struct ChildSetup {
    std::string path;
    std::string name; // argv[0]: the program's name, which its messages print
    std::string folder;
    std::optional<int> cpu;
    std::optional<std::int64_t> memory_bytes;
    std::optional<int> timeout_seconds;
    std::size_t console_limit = console_limit_bytes;
    int folder_fd = -1; // the folder, opened: the program starts there, whatever its name leads to by then
    // A cgroup of its own (cgroup.h), which the program joins before it
    // starts and which is ended with it; empty: none.
    std::string cgroup{};
};

// What run_child tells as the program runs: each piece of its console as it
// comes (as far as the console limit), and, about once a second while nothing
// comes, that time has passed.
struct ConsoleWatch {
    std::function<void(std::string_view)> output;
    std::function<void()> tick; // may be empty
};

// Runs the program with its console on a pipe, handed to the watch and kept
// as it comes, and written whole to console_path, a file it creates (one left
// there is not written through). A stop signal or the timeout ends the
// program's process group: SIGTERM, and SIGKILL if it lingers
// stop_grace_seconds.
ChildRun run_child(const ChildSetup& setup, const std::string& console_path, const SignalMasks& masks,
                   const ConsoleWatch& watch);

// Seconds of the monotonic clock since start.
double seconds_since(const timespec& start);

} // namespace zorm
