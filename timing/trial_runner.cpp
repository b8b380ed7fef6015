#include "timing/trial_runner.h"

#include "core/kernel.h"
#include "timing/clock.h"
#include "timing/work_arrays.h"

template <ElementType Element>
double run_trials(Index repetitions, Element& last_result, Element grid_width, Element grid_height,
                  Element max_whole, Index subintervals, RunStatus& status)
{
    const WorkArrays<Element> arrays = allocate_work_arrays<Element>(subintervals);
    Interval<Element>* const intervals = arrays.intervals;
    Element* const errors = arrays.errors;
    Index* const slots = arrays.slots;
    if (arrays.block == nullptr) {
        status = 2;
        return -2.0;
    }

    double best_time = 1e32;
    const double calls = static_cast<double>(repetitions);
    for (int trial = 0; trial < 3; ++trial) {
        const double start = now_seconds();
        for (Index call = 0; call < repetitions; ++call)
            last_result = integrate(grid_width, grid_height, max_whole, subintervals, intervals, errors, slots, status);
        const double time_per_call = (now_seconds() - start) / calls;
        if (time_per_call < best_time)
            best_time = time_per_call;
    }

    release_work_arrays(arrays);
    return best_time;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_TRIALS)
