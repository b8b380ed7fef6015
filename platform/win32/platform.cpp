// Win32: the system's millisecond tick count, and the C heap, which on Windows
// commits memory when it is requested and so reports failure honestly.
// Aligned blocks come from the CRT's own aligned heap and go back to it.
#include "platform/platform.h"

#include <malloc.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zorm {

std::uint64_t platform_tick_count()
{
    return GetTickCount64();
}

void* platform_allocate(std::size_t bytes)
{
    return _aligned_malloc(bytes == 0 ? 1 : bytes, platform_block_alignment);
}

void platform_release(void* block, std::size_t)
{
    _aligned_free(block);
}

const char* platform_build_line()
{
    return "Win32 build\n";
}

} // namespace zorm
