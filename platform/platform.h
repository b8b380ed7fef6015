// The services the benchmark takes from the operating system, one small
// implementation per platform. Nothing above platform/ sees an OS header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorm {

// Milliseconds since some fixed start, from a counter that does not wrap.
std::uint64_t platform_tick_count();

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
