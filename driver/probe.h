// Finds by experiment how many bits of exact whole-number arithmetic the
// Element type offers, limits them by what the Index can count, and derives
// the integration grid from the result.
#pragma once

#include "core/grid.h"

namespace zorm {

// Prints the probe's seven lines and returns the grid.
template <ElementType Element>
Grid<Element> probe_arithmetic();

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_PROBE_ARITHMETIC) beside it.
#define INSTANTIATE_PROBE_ARITHMETIC(Element) template Grid<Element> probe_arithmetic<Element>();

} // namespace zorm
