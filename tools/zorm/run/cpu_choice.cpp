/*
 * Picks the CPU for the runs from snapshots of per-CPU times. Each CPU is scored by its highest
 * load between neighbouring snapshots, its siblings' load added, and the lowest score wins. The
 * first choice uses a timed series of /proc/stat readings; a later one feeds the counters from a
 * run's start and end through the same scoring, after deducting the run's own time.
 */
#include "tools/zorm/run/cpu_choice.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace zorm {

namespace {

double seconds_between(const timespec& start, const timespec& end)
{
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

// A CPU's busy share at its busiest step, with its siblings'; none when the
// snapshots do not hold it.
std::optional<double> busiest_load(const std::vector<std::vector<CpuTimes>>& snapshots, int cpu,
                                   const std::map<int, std::vector<int>>& siblings)
{
    std::optional<double> busiest;
    // Fewer than two snapshots give no step, so the result is none.
    for (std::size_t step = 0; step + 1 < snapshots.size(); ++step) {
        const auto own = busy_fraction(snapshots[step], snapshots[step + 1], cpu);
        if (!own)
            return std::nullopt;
        double load = *own;
        // The sum can exceed 1; a sibling missing from the snapshots adds nothing.
        if (const auto found = siblings.find(cpu); found != siblings.end())
            for (const int sibling : found->second)
                if (sibling != cpu)
                    load += busy_fraction(snapshots[step], snapshots[step + 1], sibling).value_or(0.0);
        busiest = std::max(busiest.value_or(0.0), load);
    }
    return busiest;
}

} // namespace

StatSample sample_cpu_load(const SystemFileReader& read)
{
    StatSample sample;
    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const auto whole = static_cast<time_t>(choice_step_seconds);
    // tv_nsec must stay below one second, so whole seconds are split off: 0.25 gives 0 s and
    // 250000000 ns.
    const timespec pause{whole, static_cast<long>((choice_step_seconds - static_cast<double>(whole)) * 1e9)};
    for (int step = 0; step <= choice_steps; ++step) {
        if (step > 0)
            ::nanosleep(&pause, nullptr);
        sample.snapshots.push_back(parse_proc_stat(read("/proc/stat").value_or("")));
    }
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    // Measured, not computed from the steps, as a signal can cut nanosleep short.
    sample.seconds = seconds_between(start, end);
    return sample;
}

std::optional<int> pick_idle_cpu(const std::vector<int>& allowed, const std::vector<std::vector<CpuTimes>>& snapshots,
                                 const std::map<int, std::vector<int>>& siblings)
{
    std::optional<int> best;
    double best_load = 0.0;
    for (const int cpu : allowed) {
        const std::optional<double> load = busiest_load(snapshots, cpu, siblings);
        if (!load)
            continue;
        // With <=, the later of two equals wins, which is the highest number only if allowed is
        // ascending.
        if (!best || *load <= best_load) {
            best = cpu;
            best_load = *load;
        }
    }
    return best;
}

std::optional<int> choose_cpu_again(const std::vector<int>& allowed, const MachineCounters& start,
                                    const MachineCounters& end, int cpu, double own_seconds,
                                    const std::map<int, std::vector<int>>& siblings)
{
    // The run's own ticks taken from its CPU, which then shows only the others'.
    std::vector<CpuTimes> others = end.cpus;
    const auto own_ticks =
        static_cast<std::uint64_t>(std::llround(std::max(0.0, own_seconds) * clock_ticks_per_second()));
    const auto earlier =
        std::find_if(start.cpus.begin(), start.cpus.end(), [&](const CpuTimes& times) { return times.cpu == cpu; });
    // The deduction stops at the starting count, so busy never falls below it: from 1000 to 1400,
    // 250 own ticks leave 1150, and 500 leave 1000.
    for (CpuTimes& times : others)
        if (times.cpu == cpu && earlier != start.cpus.end() && times.busy >= earlier->busy)
            times.busy -= std::min(times.busy - earlier->busy, own_ticks);
    const std::optional<int> chosen = pick_idle_cpu(allowed, {start.cpus, others}, siblings);
    if (!chosen || *chosen == cpu)
        return std::nullopt;
    return chosen;
}

} // namespace zorm
