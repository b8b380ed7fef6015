// Times the kernel for one problem size: the only place in the programs that
// calls it. Outside them, zorm verify's kernel reference calls it untimed and
// the kernel benchmark times it on its own.
#pragma once

#include "core/grid.h"

namespace zorm {

// What one timing found.
template <ElementType Element>
struct Timing {
    double time_per_call;  // the best trial's seconds per call; -2.0 without work arrays
    Element bracket_width; // the last call's result; 0 when no call was made
    RunStatus status;      // as the last call left it, or no_work_arrays
};

// Allocates the work arrays for n subintervals, runs three trials of
// `repetitions` back-to-back kernel calls on the grid and returns the best
// trial's time per call. When the arrays cannot be had no kernel call is made.
template <ElementType Element>
Timing<Element> run_trials(Index repetitions, const Grid<Element>& grid, Index subintervals);

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_TRIALS) beside it.
#define INSTANTIATE_RUN_TRIALS(Element)                                                                                \
    template Timing<Element> run_trials<Element>(Index, const Grid<Element>&, Index);

} // namespace zorm
