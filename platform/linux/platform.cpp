// Linux: the monotonic clock, and allocation that refuses what the machine
// cannot back. Linux overcommits: a large request succeeds and the process is
// killed later, when the pages are first touched, losing the whole run. So a
// request is checked against the memory actually available first.
#include "platform/platform.h"

#include "platform/linux/memory_budget.h"

#include <cstdlib>
#include <ctime>

namespace zorm {

namespace {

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
    if (!request_fits(bytes, outstanding_bytes, available_memory_bytes()))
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
