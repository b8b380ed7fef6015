// The CPU the runs are pinned to when --cpu does not name one: the one least
// busy over a sample of /proc/stat, which the environment check then reads
// too, and another one when others took the chosen CPU while a run went on.
// /proc/stat is read through a reader (disturbance.h), which tests script.
#pragma once

#include "tools/zorm/machine/disturbance.h"
#include "tools/zorm/machine/environment_check.h"

#include <map>
#include <optional>
#include <vector>

namespace zorm {

// The sample the first choice is made from: this many steps of this long.
// A CPU is judged by its busiest step, so that one whose other work comes
// and goes (a build's jobs, a periodic task) is seen as busy even when a
// single short look would have found it idle.
inline constexpr int choice_steps = 4;
inline constexpr double choice_step_seconds = 0.25;

// choice_steps + 1 snapshots of /proc/stat, choice_step_seconds apart.
StatSample sample_cpu_load(const SystemFileReader& read);

// The allowed CPU least busy over the snapshots (at its busiest step between
// two of them), counting its hyper-thread siblings' load too; among equals
// the highest number, since the kernel tends to route interrupts and
// housekeeping to the low ones.
std::optional<int> pick_idle_cpu(const std::vector<int>& allowed, const std::vector<std::vector<CpuTimes>>& snapshots,
                                 const std::map<int, std::vector<int>>& siblings);

// After a run on cpu whose own user and system time was own_seconds, in
// which others took more than disturbance_limit of that CPU: the allowed CPU
// idlest over that run, the run's own time left out, when it is another.
std::optional<int> choose_cpu_again(const std::vector<int>& allowed, const MachineCounters& start,
                                    const MachineCounters& end, int cpu, double own_seconds,
                                    const std::map<int, std::vector<int>>& siblings);

} // namespace zorm
