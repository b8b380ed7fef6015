// Times the kernel for one problem size: the only place that calls it.
#pragma once

#include "core/element.h"

// Allocates the work arrays for n subintervals, runs three trials of
// `repetitions` back-to-back kernel calls and returns the best trial's time per
// call. Every call leaves its bracket width in last_result and writes status.
// When the arrays cannot be had: status 2, result -2.0, no kernel call.
template <ElementType Element>
double run_trials(Index repetitions, Element& last_result, Element grid_width, Element grid_height,
                  Element max_whole, Index subintervals, RunStatus& status);

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_TRIALS) beside it.
#define INSTANTIATE_RUN_TRIALS(Element)                                                                              \
    template double run_trials<Element>(Index, Element&, Element, Element, Element, Index, RunStatus&);
