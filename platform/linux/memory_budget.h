// How much memory a process on Linux can still have backed by real pages.
// Parsing is kept apart from reading the files so that it can be tested on
// fixed text; available_memory_bytes reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// "MemAvailable:  N kB" from /proc/meminfo, in bytes.
std::optional<std::uint64_t> meminfo_available_bytes(std::string_view meminfo);

// The value of one "name N" line of a cgroup's memory.stat.
std::optional<std::uint64_t> memory_stat_value(std::string_view memory_stat, std::string_view name);

// A limit file's content: a byte count, or "max" (no limit) in cgroup v2.
// v1 writes "no limit" as a huge number, which reads as that number.
std::optional<std::uint64_t> cgroup_limit_bytes(std::string_view limit_file);

// The directories of the cgroups of one controller ("memory", "cpu") that hold
// this process, innermost first and up to the mount's root, found from
// /proc/self/cgroup and /proc/self/mountinfo. Empty when no such cgroup is mounted.
struct Cgroup {
    std::string directory;
    int version; // 1 or 2
};
std::vector<Cgroup> controller_cgroups(std::string_view proc_self_cgroup, std::string_view mountinfo,
                                       std::string_view controller);
std::vector<Cgroup> memory_cgroups(std::string_view proc_self_cgroup, std::string_view mountinfo);

// What one cgroup's figures leave free: limit less usage, where the page cache
// that the kernel can drop (inactive file pages) does not count as usage.
std::optional<std::uint64_t> cgroup_headroom(std::optional<std::uint64_t> limit, std::optional<std::uint64_t> usage,
                                             std::optional<std::uint64_t> inactive_file);

// What this process can have backed now: MemAvailable, or less where one of
// its memory cgroups leaves less. Reads /proc and the cgroups' files on every
// call, so that it follows what other processes take meanwhile.
std::uint64_t available_memory_bytes();

// Whether a request fits: the blocks of one timing are requested before any of
// them is touched, so the memory figures do not yet show the blocks already
// handed out; they are counted here instead. A safety margin stays free.
bool request_fits(std::uint64_t request, std::uint64_t outstanding, std::uint64_t available);

} // namespace zorm
