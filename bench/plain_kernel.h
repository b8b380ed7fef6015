// The kernel written out line by line as the algorithm reads, without any
// tuning: the baseline the tuned kernel in core/ is measured against and
// checked against. Deliberately a copy; it lives only in the benchmark.
#pragma once

#include "core/kernel.h"

template <ElementType Element>
Element plain_integrate(const Element& grid_width, const Element& grid_height, const Element& max_whole,
                        const Index& n, Interval<Element>* intervals, Element* errors, Index* slots,
                        RunStatus& status);
