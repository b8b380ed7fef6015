#include "driver/calibration.h"

#include "driver/console_lines.h"
#include "timing/trial_runner.h"

#include <cstdio>
#include <limits>

namespace zorm {

template <ElementType Element>
Calibration calibrate_workload(const Grid<Element>& grid, const char* program_name)
{
    constexpr Index repetitions = 3;
    constexpr double threshold = 0.5;
    Calibration calibration{2, 0.0};
    RunStatus status = RunStatus::valid;
    while (!arith::index_reaches(calibration.calib_count, grid.grid_width)) {
        const Timing<Element> timing = run_trials(repetitions, grid, calibration.calib_count);
        status = timing.status;
        if (status != RunStatus::valid) {
            // Fall back to the count before, whose time calib_time holds.
            calibration.calib_count /= 2;
            break;
        }
        calibration.calib_time = timing.time_per_call;
        if (timing.time_per_call > threshold)
            break;
        // The grid bounds every size; the count handed on is the last one
        // timed, so that calib_time is its own time.
        if (calibration.calib_count > std::numeric_limits<Index>::max() / 2 ||
            arith::index_reaches(2 * calibration.calib_count, grid.grid_width))
            break;
        calibration.calib_count *= 2;
    }

    if (calibration.calib_time == 0.0) {
        std::printf(too_small_format, program_name);
    } else if (calibration.calib_time < threshold) {
        if (status == RunStatus::no_work_arrays)
            std::printf(memory_not_sufficient_format, threshold);
        else
            std::printf(precision_not_sufficient_format, threshold);
    }
    return calibration;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_CALIBRATE_WORKLOAD)

} // namespace zorm
