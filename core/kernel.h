// The hierarchical integration kernel: the work every timing repeats.
#pragma once

#include "core/element.h"

namespace zorm {

// One subinterval. The field order is part of the record's definition.
template <ElementType Element>
struct Interval {
    Element upper_area; // left_high × width
    Element lower_area; // right_low × width
    Element width;
    Element left_high;  // y(left_x) rounded up
    Element left_low;   // y(left_x) rounded down
    Element right_high; // y(right_x) rounded up
    Element right_low;  // y(right_x) rounded down
    Element left_x;
    Element right_x;
};

// Brackets the area under y = grid_height × (grid_width − x) / (grid_width + x)
// and halves subintervals breadth-first until n exist. Returns the width of the
// bracket in grid squares. The caller owns the arrays: at least n intervals and
// 2n queue entries (errors and slots), none of which needs clearing.
template <ElementType Element>
Element integrate(const Element& grid_width, const Element& grid_height, const Element& max_whole, const Index& n,
                  Interval<Element>* intervals, Element* errors, Index* slots, RunStatus& status);

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_INTEGRATE) beside it.
#define INSTANTIATE_INTEGRATE(Element)                                                                                 \
    template Element integrate<Element>(const Element&, const Element&, const Element&, const Index&,                  \
                                        Interval<Element>*, Element*, Index*, RunStatus&);

} // namespace zorm
