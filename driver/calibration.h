// Doubles the problem size until one kernel call lasts more than half a
// second, or until the grid, the precision or the memory stops it.
#pragma once

#include "driver/run_values.h"

namespace zorm {

// Returns the workload the later phases scale their repetitions from. A
// calib_time of 0.0 means the Element type yields no measurable time: the
// message has been printed and the run must end with exit_completed.
template <ElementType Element>
Calibration calibrate_workload(const Grid<Element>& grid, const char* program_name);

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_CALIBRATE_WORKLOAD) beside it.
#define INSTANTIATE_CALIBRATE_WORKLOAD(Element)                                                                        \
    template Calibration calibrate_workload<Element>(const Grid<Element>&, const char*);

} // namespace zorm
