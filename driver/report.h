// The second pass: makes the times monotone from the largest size down,
// writes the data lines and folds the QUIPS curve into the net QUIPS.
#pragma once

#include "driver/results_format.h"
#include "driver/run_values.h"

#include <cstdio>

namespace zorm {

// Writes the data lines to results_file and closes it; prints the net QUIPS.
template <ElementType Element>
ExitStatus report_samples(Sample* samples, Index sample_count, OutputMode mode, std::FILE* results_file,
                          const Grid<Element>& grid, const Calibration& calibration, double timer_resolution);

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_REPORT_SAMPLES) beside it.
#define INSTANTIATE_REPORT_SAMPLES(Element)                                                                            \
    template ExitStatus report_samples<Element>(Sample*, Index, OutputMode, std::FILE*, const Grid<Element>&,          \
                                                const Calibration&, double);

} // namespace zorm
