// Linux: the fine clock reads the same clock as the tick count,
// CLOCK_MONOTONIC, to the nanosecond instead of the millisecond. So the two
// clocks run at one rate and differ only in their step; NTP's slewing of
// that rate (at most 0.05 %) lies far below the spread of a benchmark's runs.
#include "platform/platform.h"

#include <ctime>

namespace zorm {

std::uint64_t platform_fine_tick_count()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

} // namespace zorm
