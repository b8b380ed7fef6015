// Doubles the problem size until one kernel call lasts more than half a
// second, or until the grid, the precision or the memory stops it.
#pragma once

#include "driver/run_values.h"
#include "timing/trial_runner.h"

#include <cstdio>
#include <limits>

// Returns the workload the later phases scale their repetitions from. A
// calib_time of 0.0 means the Element type yields no measurable time: the
// message has been printed and the run must end (with status 0).
template <ElementType Element>
Calibration calibrate_workload(const Grid<Element>& grid, const char* program_name, RunStatus& status,
                               Element& last_result)
{
    constexpr Index repetitions = 3;
    constexpr double threshold = 0.5;
    Calibration calibration{2, 0.0};
    while (!arith::index_reaches(calibration.calib_count, grid.grid_width)) {
        const double time = run_trials(repetitions, last_result, grid.grid_width, grid.grid_height, grid.max_whole,
                                       calibration.calib_count, status);
        if (status != 0) {
            // Fall back to the count before, whose time calib_time holds.
            calibration.calib_count /= 2;
            break;
        }
        calibration.calib_time = time;
        if (time > threshold)
            break;
        // The grid bounds every size; the count handed on is the last one
        // timed, so that calib_time is its own time.
        if (calibration.calib_count > std::numeric_limits<Index>::max() / 2 ||
            arith::index_reaches(2 * calibration.calib_count, grid.grid_width))
            break;
        calibration.calib_count *= 2;
    }

    if (calibration.calib_time == 0.0) {
        std::printf("Data type for %s is too small\n", program_name);
    } else if (calibration.calib_time < threshold) {
        if (status == 2)
            std::printf("Memory is not sufficient for > %3.1lf second runs.\n", threshold);
        else
            std::printf("Precision is not sufficient for > %3.1lf second runs.\n", threshold);
    }
    return calibration;
}
