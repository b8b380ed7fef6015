// Linux: the monotonic clock, and allocation that refuses what the machine
// cannot back. Linux overcommits: a large request succeeds and the process is
// killed later, when the pages are first touched, losing the whole run. So a
// request is checked against the memory actually available first.
#include "platform/platform.h"

#include "platform/linux/memory_budget.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace zorm {

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<std::uint64_t> read_limit(const std::string& path)
{
    const std::string text = read_file(path);
    return text.empty() ? std::nullopt : cgroup_limit_bytes(text);
}

std::uint64_t available_bytes()
{
    std::uint64_t available = meminfo_available_bytes(read_file("/proc/meminfo")).value_or(UINT64_MAX);
    const auto cgroups = memory_cgroups(read_file("/proc/self/cgroup"), read_file("/proc/self/mountinfo"));
    for (const Cgroup& cgroup : cgroups) {
        const std::string& dir = cgroup.directory;
        const bool v2 = cgroup.version == 2;
        const std::string stat = read_file(dir + "/memory.stat");
        const auto headroom = cgroup_headroom(read_limit(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes")),
                                              read_limit(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes")),
                                              memory_stat_value(stat, v2 ? "inactive_file" : "total_inactive_file"));
        if (headroom)
            available = std::min(available, *headroom);
    }
    return available;
}

// Bytes handed out and not yet released: the arrays of the timing in progress.
std::uint64_t outstanding_bytes = 0;

} // namespace

std::uint64_t platform_tick_count()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void* platform_allocate(std::size_t bytes)
{
    if (!request_fits(bytes, outstanding_bytes, available_bytes()))
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, platform_block_alignment, bytes == 0 ? 1 : bytes) != 0)
        return nullptr;
    outstanding_bytes += bytes;
    return block;
}

void platform_release(void* block, std::size_t bytes)
{
    if (block == nullptr)
        return;
    std::free(block);
    outstanding_bytes -= bytes;
}

const char* platform_build_line()
{
    return "Linux build\n";
}

} // namespace zorm
