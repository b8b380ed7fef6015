// The environment check before the first run: conditions of this machine that
// disturb or limit a measurement, each one finding with what it means and what
// to do. The findings are pure functions of the texts of /proc and /sys, so
// that they can be tested on fixed texts; gather_environment reads them.
#pragma once

#include "tools/zorm/result/result_json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// One line "cpuN user nice system idle iowait irq softirq steal ..." of
// /proc/stat, in the kernel's clock ticks.
struct CpuTimes {
    int cpu = 0;
    std::uint64_t busy = 0; // all but idle and iowait
    std::uint64_t total = 0;
    std::uint64_t steal = 0; // taken by the hypervisor for other guests (part of busy)
};
std::vector<CpuTimes> parse_proc_stat(std::string_view proc_stat);

// How busy a CPU was between two samples, 0 to 1; none when it is missing from either.
std::optional<double> busy_fraction(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after, int cpu);

// A kernel CPU list ("0-3,8,10-11"), as in thread_siblings_list; empty when malformed.
std::vector<int> parse_cpu_list(std::string_view list);

// "always [madvise] never": the word in brackets.
std::optional<std::string> bracketed_choice(std::string_view text);

// One cgroup's CPU quota, in CPUs: v2's cpu.max ("max 100000" or
// "50000 100000"), or v1's cpu.cfs_quota_us (-1: none) and cpu.cfs_period_us.
std::optional<double> cgroup_v2_quota(std::string_view cpu_max);
std::optional<double> cgroup_v1_quota(std::string_view cfs_quota_us, std::string_view cfs_period_us);

struct CpuQuota {
    std::string directory;
    double cpus = 0.0;
};

// Everything the check looks at; a file that could not be read is absent.
struct EnvironmentTexts {
    std::optional<int> cpu;                    // the CPU the runs are pinned to
    std::optional<std::string> governor;       // cpufreq/scaling_governor of that CPU (or cpu0)
    bool frequency_visible = false;            // cpufreq/scaling_cur_freq exists
    std::optional<std::string> cpufreq_boost;  // /sys/devices/system/cpu/cpufreq/boost
    std::optional<std::string> intel_no_turbo; // /sys/devices/system/cpu/intel_pstate/no_turbo
    std::string cpuinfo;
    std::vector<CpuTimes> stat_before;
    std::vector<CpuTimes> stat_after;
    double sample_seconds = 0.0;
    std::vector<int> siblings; // of the chosen CPU, itself included
    std::vector<CpuQuota> quotas;
    std::optional<std::string> transparent_hugepages;
    std::optional<std::uint64_t> available_memory;
    std::optional<std::int64_t> memory_cap; // --memory
    std::vector<std::string> programs;      // the programs to be run
};

std::vector<Finding> environment_findings(const EnvironmentTexts& texts);

// Samples of /proc/stat at equal steps (run's cpu_choice.h takes them);
// none when no CPU was sampled.
struct StatSample {
    std::vector<std::vector<CpuTimes>> snapshots;
    double seconds = 0.0; // from the first to the last
};

// The hyper-thread siblings of every CPU in the list, from sysfs.
std::map<int, std::vector<int>> read_siblings(const std::vector<int>& cpus);

EnvironmentTexts gather_environment(std::optional<int> cpu, const StatSample& sample,
                                    std::optional<std::int64_t> memory_cap, const std::vector<std::string>& programs);

} // namespace zorm
