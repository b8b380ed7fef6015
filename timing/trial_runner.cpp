/*
 * Keeps the fastest of three trials, since interruptions can only lengthen a trial. One set of
 * work arrays, allocated before the clock is first read and released after the last trial, serves
 * every call, so allocation is never timed.
 */
#include "timing/trial_runner.h"

#include "core/kernel.h"
#include "timing/clock.h"
#include "timing/work_arrays.h"

namespace zorm {

template <ElementType Element>
Timing<Element> run_trials(Index repetitions, const Grid<Element>& grid, Index subintervals)
{
    const WorkArrays<Element> arrays = allocate_work_arrays<Element>(subintervals);
    if (arrays.block == nullptr)
        return {-2.0, 0, RunStatus::no_work_arrays};

    Timing<Element> timing{1e32, 0, RunStatus::valid};
    const double calls = static_cast<double>(repetitions);
    for (int trial = 0; trial < 3; ++trial) {
        const double start = now_seconds();
        for (Index call = 0; call < repetitions; ++call)
            timing.bracket_width = integrate(grid.grid_width, grid.grid_height, grid.max_whole, subintervals,
                                             arrays.intervals, arrays.errors, arrays.slots, timing.status);
        // Dividing the whole trial spreads the clock's step over its calls: a 1 ms step over 1000
        // repetitions shifts the result by about 1 µs.
        const double time_per_call = (now_seconds() - start) / calls;
        if (time_per_call < timing.time_per_call)
            timing.time_per_call = time_per_call;
    }

    release_work_arrays(arrays);
    return timing;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_TRIALS)

} // namespace zorm
