#include "timing/clock.h"

#include "platform/platform.h"

namespace zorm {

double now_seconds()
{
#ifdef ANALYZER_FINE_CLOCK
    // Divided, not multiplied by 1e-9, which binary cannot hold exactly: one
    // rounding, not two.
    return static_cast<double>(platform_fine_tick_count()) / 1e9;
#else
    return static_cast<double>(platform_tick_count()) * 0.001;
#endif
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
