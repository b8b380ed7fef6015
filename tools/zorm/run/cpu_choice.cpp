#include "tools/zorm/run/cpu_choice.h"

#include "tools/common/files.h"

#include <cmath>
#include <ctime>

namespace zorm {

StatSample sample_cpu_load(double seconds)
{
    StatSample sample;
    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    sample.before = parse_proc_stat(read_whole_file("/proc/stat").value.value_or(""));
    const timespec pause{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    ::nanosleep(&pause, nullptr);
    sample.after = parse_proc_stat(read_whole_file("/proc/stat").value.value_or(""));
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    sample.seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    return sample;
}

std::optional<int> pick_idle_cpu(const std::vector<int>& allowed, const std::vector<CpuTimes>& before,
                                 const std::vector<CpuTimes>& after, const std::map<int, std::vector<int>>& siblings)
{
    std::optional<int> best;
    double best_load = 0.0;
    for (const int cpu : allowed) {
        const auto own = busy_fraction(before, after, cpu);
        if (!own)
            continue;
        double load = *own;
        if (const auto found = siblings.find(cpu); found != siblings.end())
            for (const int sibling : found->second)
                if (sibling != cpu)
                    load += busy_fraction(before, after, sibling).value_or(0.0);
        if (!best || load <= best_load) {
            best = cpu;
            best_load = load;
        }
    }
    return best;
}

} // namespace zorm
