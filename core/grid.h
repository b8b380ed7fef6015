// The integration grid, found by the arithmetic probe and fixed for the run:
// every timing integrates over it.
#pragma once

#include "core/element.h"

namespace zorm {

template <ElementType Element>
struct Grid {
    Element grid_width;
    Element grid_height;
    Element max_whole; // the largest usable whole number: grid_width × grid_height − 1
};

// The grid the probe finds for Element, as the table of element types lists it.
template <ElementType Element>
constexpr Grid<Element> table_grid()
{
    return {element_row<Element>.grid_width, element_row<Element>.grid_height, element_row<Element>.max_whole};
}

} // namespace zorm
