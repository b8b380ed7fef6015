#include "timing/clock.h"

#include "platform/platform.h"

namespace zorm {

double now_seconds()
{
    return static_cast<double>(platform_tick_count()) * 0.001;
}

double measure_timer_resolution()
{
    const double first = now_seconds();
    double later = now_seconds();
    while (later == first)
        later = now_seconds();
    return later - first;
}

} // namespace zorm
