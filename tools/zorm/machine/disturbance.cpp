/*
 * Turns two snapshots of the kernel's counters into a verdict on whether other work disturbed a
 * run. read_counters takes a snapshot through the given reader; measure_disturbance pairs two of
 * them CPU by CPU, subtracts, takes off the run's own CPU time and hands the shares to
 * judge_pinned or judge_unpinned, which set the verdict and its reason. Differences stay in clock
 * ticks until they are divided by ticks_per_second, so that rate must be the one in which the
 * counters were taken.
 */
#include "tools/zorm/machine/disturbance.h"

#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unistd.h>

namespace zorm {

std::optional<std::string> read_system_file(const std::string& path)
{
    return read_whole_file(path).value;
}

MachineCounters read_counters(const SystemFileReader& read)
{
    MachineCounters counters;
    if (const std::optional<std::string> stat = read("/proc/stat"))
        counters.cpus = parse_proc_stat(*stat);
    if (const std::optional<std::string> loadavg = read("/proc/loadavg"))
        counters.load = load_average(*loadavg);
    return counters;
}

std::optional<double> load_average(const std::string& loadavg)
{
    const std::string_view text = trimmed(loadavg);
    const std::string_view first = text.substr(0, text.find(' '));
    double load = 0.0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), load);
    // The whole first word must be a number, so "0.42x" is refused. Writing !(load >= 0.0) instead
    // of load < 0.0 also refuses NaN, which from_chars can parse.
    if (first.empty() || error != std::errc() || end != first.data() + first.size() || !(load >= 0.0))
        return std::nullopt;
    return load;
}

double clock_ticks_per_second()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // sysconf returns -1 on failure; the fallback keeps the rate positive, as measure_disturbance
    // needs it for a divisor.
    return ticks > 0 ? static_cast<double>(ticks) : 100.0;
}

namespace {

// The ticks between two readings, of one CPU or summed over all of them.
struct Ticks {
    double busy = 0.0;
    double total = 0.0;
    double steal = 0.0;
    int cpus = 0;
};

// Sums the growth of the counters over the CPUs present in both readings, or over only_cpu alone.
// CPUs are paired by number, not by position. None when no pair is left.
std::optional<Ticks> ticks_between(const std::vector<CpuTimes>& start, const std::vector<CpuTimes>& end,
                                   std::optional<int> only_cpu)
{
    Ticks ticks;
    for (const CpuTimes& later : end) {
        if (only_cpu && later.cpu != *only_cpu)
            continue;
        const auto earlier =
            std::find_if(start.begin(), start.end(), [&](const CpuTimes& times) { return times.cpu == later.cpu; });
        // A CPU taken offline and back restarts its counters.
        if (earlier == start.end() || later.total < earlier->total || later.busy < earlier->busy ||
            later.steal < earlier->steal)
            continue;
        ticks.busy += static_cast<double>(later.busy - earlier->busy);
        ticks.total += static_cast<double>(later.total - earlier->total);
        ticks.steal += static_cast<double>(later.steal - earlier->steal);
        // Counts only the CPUs that were summed, so that dividing total by cpus later gives a true
        // average.
        ++ticks.cpus;
    }
    if (ticks.cpus == 0)
        return std::nullopt;
    return ticks;
}

std::string percent_of(double share)
{
    return std::to_string(std::lround(share * 100.0)) + " %";
}

double share_of(double part, double whole)
{
    // Two readings within the same tick give a whole of 0, for which the share is 0 instead of a
    // division by zero.
    return whole > 0.0 ? std::clamp(part / whole, 0.0, 1.0) : 0.0;
}

// Whether others took more than the limit of a CPU's time, and why.
void judge_pinned(Disturbance& disturbance, int cpu, double others_seconds, double steal_seconds)
{
    const std::string of_cpu = " of CPU " + std::to_string(cpu) + " while the run went on";
    // Steal is tested first because it is part of busy and so also of the others' time; in the
    // other order it would be reported as other work. The caller must have set cpu_share, which is
    // dereferenced below.
    if (disturbance.steal_share > disturbance_limit && steal_seconds >= least_disturbing_seconds) {
        disturbance.disturbed = true;
        disturbance.reason = "the hypervisor took " + percent_of(disturbance.steal_share) + of_cpu + " (steal time)";
    } else if (*disturbance.cpu_share > disturbance_limit && others_seconds >= least_disturbing_seconds) {
        disturbance.disturbed = true;
        disturbance.reason = "other work took " + percent_of(*disturbance.cpu_share) + of_cpu;
    }
}

// Whether others left an unpinned run less than 1 − the limit of one CPU:
// what they took beyond all CPUs but one is what the run lacked.
void judge_unpinned(Disturbance& disturbance, int cpus, double others_seconds)
{
    const double idle_cpus = static_cast<double>(cpus) * (1.0 - disturbance.machine_share);
    // With 4 CPUs over 10 s and 32 s of other work, machine_share is 0.8 and 0.8 CPUs are idle,
    // below 0.95; the others took 32 - 30 = 2 s beyond three full CPUs, so the run counts as
    // disturbed.
    const double lacked_seconds = others_seconds - static_cast<double>(cpus - 1) * disturbance.seconds;
    if (disturbance.steal_share > disturbance_limit &&
        disturbance.steal_share * disturbance.seconds >= least_disturbing_seconds) {
        disturbance.disturbed = true;
        disturbance.reason =
            "the hypervisor took " + percent_of(disturbance.steal_share) + " of the machine's CPUs (steal time)";
    } else if (idle_cpus < 1.0 - disturbance_limit && lacked_seconds >= least_disturbing_seconds) {
        disturbance.disturbed = true;
        disturbance.reason = "other work left " + decimal_figure(idle_cpus, 2) + " of the machine's " +
                             std::to_string(cpus) + " CPUs idle, less than the one the run needs";
    }
}

} // namespace

std::optional<Disturbance> measure_disturbance(const MachineCounters& start, const MachineCounters& end,
                                               std::optional<int> cpu, double own_seconds, double ticks_per_second)
{
    const std::optional<Ticks> machine = ticks_between(start.cpus, end.cpus, std::nullopt);
    if (!machine || ticks_per_second <= 0.0)
        return std::nullopt;
    Disturbance disturbance;
    disturbance.load_at_start = start.load;
    disturbance.load_at_end = end.load;
    // Ticks are coarse, so own_seconds can come out larger than the busy time counted; the
    // difference is then held at 0.
    const double machine_others = std::max(0.0, machine->busy / ticks_per_second - own_seconds);
    disturbance.machine_share = share_of(machine_others, machine->total / ticks_per_second);
    // If the pinned CPU cannot be paired between the readings, the run is judged below like an
    // unpinned one, from the whole machine.
    const std::optional<Ticks> own_cpu = cpu ? ticks_between(start.cpus, end.cpus, cpu) : std::nullopt;
    if (cpu && own_cpu) {
        const Ticks& ticks = *own_cpu;
        const double others = std::max(0.0, ticks.busy / ticks_per_second - own_seconds);
        disturbance.seconds = ticks.total / ticks_per_second;
        disturbance.cpu_share = share_of(others, disturbance.seconds);
        disturbance.steal_share = share_of(ticks.steal, ticks.total);
        judge_pinned(disturbance, *cpu, others, ticks.steal / ticks_per_second);
        return disturbance;
    }
    // Ticks summed over all CPUs are divided by their number to get elapsed time: 4000 ticks at
    // 100 per second on 4 CPUs are 10 s.
    disturbance.seconds = machine->total / ticks_per_second / machine->cpus;
    disturbance.steal_share = share_of(machine->steal, machine->total);
    judge_unpinned(disturbance, machine->cpus, machine_others);
    return disturbance;
}

} // namespace zorm
