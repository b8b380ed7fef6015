// The seven lines (eight with the empty one) the arithmetic probe prints for
// an element type, from the table of element types.
#pragma once

#include "core/element_types.h"

#include <bit>
#include <cstdio>
#include <string>

namespace zorm {

inline std::string whole_number_text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0lf", value);
    return text;
}

template <typename Element>
std::string probe_lines()
{
    const auto& row = element_row<Element>;
    // The grid is a power of two each way: its bits are the usable bits.
    const int usable_bits = std::countr_zero(static_cast<unsigned long long>(row.grid_width)) +
                            std::countr_zero(static_cast<unsigned long long>(row.grid_height));
    return "Apparent number of bits of accuracy: " + std::to_string(row.apparent_bits) +
           "\n"
           "Maximum associative whole number:    " +
           whole_number_text(static_cast<double>(row.associative_whole)) +
           "\n"
           "Maximum number of bits of index:     30\n"
           "Maximum representable index:         1073741824\n"
           "\n"
           "Index-limited data accuracy:         " +
           std::to_string(usable_bits) +
           " bits\n"
           "Maximum usable whole number:         " +
           whole_number_text(static_cast<double>(row.max_whole)) +
           "\nGrid: " + whole_number_text(static_cast<double>(row.grid_width)) + " wide by " +
           whole_number_text(static_cast<double>(row.grid_height)) + " high.\n";
}

} // namespace zorm
