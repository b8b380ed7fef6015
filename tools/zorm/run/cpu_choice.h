// The CPU the runs are pinned to when --cpu does not name one: the one least
// busy over a short sample of /proc/stat, which the environment check then
// reads too.
#pragma once

#include "tools/zorm/machine/environment_check.h"

#include <map>
#include <optional>
#include <vector>

namespace zorm {

// Two samples of /proc/stat this far apart.
StatSample sample_cpu_load(double seconds);

// The allowed CPU least busy over the sample, counting its hyper-thread
// siblings' load too; among equals the highest number, since the kernel
// tends to route interrupts and housekeeping to the low ones.
std::optional<int> pick_idle_cpu(const std::vector<int>& allowed, const std::vector<CpuTimes>& before,
                                 const std::vector<CpuTimes>& after, const std::map<int, std::vector<int>>& siblings);

} // namespace zorm
