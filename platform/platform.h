// The services the benchmark takes from the operating system, one small
// implementation per platform. Nothing above platform/ sees an OS header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorm {

// Milliseconds since some fixed start, from a counter that does not wrap:
// what the standard clock reads.
std::uint64_t platform_tick_count();

// Nanoseconds since some fixed start, from a counter that does not wrap and
// steps in well under a microsecond: what the fine clock reads. Defined in a
// file of its own beside the platform's other services, so that the standard
// programs, which never call it, do not carry it.
std::uint64_t platform_fine_tick_count();

// A counter of `frequency` counts a second read as nanoseconds, for platforms
// whose fine counter has a frequency of its own. Split into whole seconds and
// the rest, so that neither product overflows at any count a 64-bit counter
// reaches in centuries, at frequencies up to 18 GHz.
constexpr std::uint64_t counter_nanoseconds(std::uint64_t count, std::uint64_t frequency)
{
    constexpr std::uint64_t nanoseconds_per_second = 1000000000u;
    return count / frequency * nanoseconds_per_second + count % frequency * nanoseconds_per_second / frequency;
}

// Every block begins at a multiple of this, whatever was allocated before it,
// so that the work arrays carved from it lie at the same offsets in a page.
inline constexpr std::size_t platform_block_alignment = 4096;

// Memory for the work arrays of one timing, or nullptr when the machine cannot
// back the request together with the blocks handed out and not yet released.
void* platform_allocate(std::size_t bytes);
void platform_release(void* block, std::size_t bytes);

// The banner's last line: which platform the program was built for.
const char* platform_build_line();

} // namespace zorm
