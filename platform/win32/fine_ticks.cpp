// Win32: the fine clock reads the performance counter, whose frequency is
// fixed at boot (10 MHz on current Windows and under Wine: steps of 100 ns).
// Neither call can fail on Windows XP and later.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zorm {

std::uint64_t platform_fine_tick_count()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return counter_nanoseconds(static_cast<std::uint64_t>(count.QuadPart),
                               static_cast<std::uint64_t>(frequency.QuadPart));
}

} // namespace zorm
