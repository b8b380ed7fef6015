#include "timing/trial_runner.h"

#include "core/kernel.h"
#include "platform/platform.h"
#include "timing/clock.h"

#include <cstdint>

namespace {

// entries × entry_bytes, or SIZE_MAX (which no allocator grants) when the
// product does not fit the size type.
std::size_t array_bytes(Index entries, std::size_t entry_bytes)
{
    const auto count = static_cast<std::size_t>(entries < 1 ? 1 : entries);
    return count > SIZE_MAX / entry_bytes ? SIZE_MAX : count * entry_bytes;
}

} // namespace

template <ElementType Element>
Timing<Element> run_trials(Index repetitions, const Grid<Element>& grid, Index subintervals)
{
    const std::size_t interval_bytes = array_bytes(subintervals, sizeof(Interval<Element>));
    const std::size_t error_bytes = array_bytes(subintervals, 2 * sizeof(Element));
    const std::size_t slot_bytes = array_bytes(subintervals, 2 * sizeof(Index));
    auto* intervals = static_cast<Interval<Element>*>(platform_allocate(interval_bytes));
    auto* errors = static_cast<Element*>(platform_allocate(error_bytes));
    auto* slots = static_cast<Index*>(platform_allocate(slot_bytes));
    if (intervals == nullptr || errors == nullptr || slots == nullptr) {
        platform_release(intervals, interval_bytes);
        platform_release(errors, error_bytes);
        platform_release(slots, slot_bytes);
        return {-2.0, 0, RunStatus::no_work_arrays};
    }

    Timing<Element> timing{1e32, 0, RunStatus::valid};
    const double calls = static_cast<double>(repetitions);
    for (int trial = 0; trial < 3; ++trial) {
        const double start = now_seconds();
        for (Index call = 0; call < repetitions; ++call)
            timing.bracket_width = integrate(grid.grid_width, grid.grid_height, grid.max_whole, subintervals, intervals,
                                             errors, slots, timing.status);
        const double time_per_call = (now_seconds() - start) / calls;
        if (time_per_call < timing.time_per_call)
            timing.time_per_call = time_per_call;
    }

    platform_release(intervals, interval_bytes);
    platform_release(errors, error_bytes);
    platform_release(slots, slot_bytes);
    return timing;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_TRIALS)
