// What else the machine did while a run went on: the kernel's counters of
// every CPU (/proc/stat) and its load average (/proc/loadavg) read as the
// run starts and as it ends, and from them the CPU time that other work
// took, beyond the run's own. The files are read through a reader that
// tests replace with scripted texts, so that nothing here depends on this
// machine's real load.
#pragma once

#include "tools/zorm/machine/environment_check.h"
#include "tools/zorm/result/records.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorm {

// A system file's text, none when it cannot be read.
using SystemFileReader = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<std::string> read_system_file(const std::string& path);

struct MachineCounters {
    std::vector<CpuTimes> cpus; // none when /proc/stat could not be read
    std::optional<double> load; // the load average over one minute
};

MachineCounters read_counters(const SystemFileReader& read);

// The first figure of /proc/loadavg.
std::optional<double> load_average(const std::string& loadavg);

// The kernel's clock ticks per second, in which /proc/stat counts (USER_HZ).
double clock_ticks_per_second();

// Other work that took more than this share of a run's CPU disturbed it: a
// share that large can move its figure by several times the 1 % noise
// threshold, while a quiet CPU's own housekeeping (interrupts, the kernel's
// threads, zorm reading the console) stays well below it.
inline constexpr double disturbance_limit = 0.05;
// ... and at least this much CPU time: the counters tick a hundred times a
// second, so that a run of a fraction of a second would be marked by a tick
// or two of rounding alone.
inline constexpr double least_disturbing_seconds = 0.05;

// The disturbance between the two readings of a run pinned to cpu (none:
// unpinned) whose own user and system time was own_seconds. A pinned run
// is disturbed when others (the hypervisor's steal time among them) took
// more than disturbance_limit of its CPU; an unpinned one, which the
// scheduler may move to any CPU, when others left it less than 1 −
// disturbance_limit of one CPU idle in all the machine. None when either
// reading has no CPU.
std::optional<Disturbance> measure_disturbance(const MachineCounters& start, const MachineCounters& end,
                                               std::optional<int> cpu, double own_seconds, double ticks_per_second);

} // namespace zorm
