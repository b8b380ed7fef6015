#include "driver/probe.h"

#include "driver/console_lines.h"

#include <cstdio>

namespace zorm {

namespace {

// Forces a value into the Element type in memory, so that a floating sum is
// rounded to its precision and not carried wider.
template <ElementType Element>
Element stored(Wide<Element> value)
{
    const volatile Element in_memory = static_cast<Element>(value);
    return in_memory;
}

} // namespace

template <ElementType Element>
Grid<Element> probe_arithmetic()
{
    using W = Wide<Element>;
    // Double d until d + 1 is no longer exact (floating types) or d wraps to
    // negative (integer types, whose sign bit is not counted).
    Element p = 1;
    Element d = 2;
    Element s = 3;
    int c = 0;
    if (arith::sub<W>(s, d) == 1) {
        while (d > 0) {
            c += 1;
            p = static_cast<Element>(arith::mul<W>(p, 2));
            d = stored<Element>(arith::mul<W>(d, 2));
            s = stored<Element>(arith::add<W>(d, 1));
            if (arith::sub<W>(s, d) != 1)
                break;
        }
    }
    int data_bits = c + 1;
    Element max_whole = static_cast<Element>(arith::add<W>(arith::sub<W>(p, 1), p));
    std::printf("Apparent number of bits of accuracy: %d\n", data_bits);
    std::printf("Maximum associative whole number:    %.0lf\n", static_cast<double>(max_whole));

    // Double an Index from 2 until it wraps to negative.
    volatile Index i = 2;
    int index_bits = 0;
    Index max_index = 1;
    while (i > 0) {
        index_bits += 1;
        max_index = arith::mul<Index>(max_index, 2);
        i = arith::mul<Index>(i, 2);
    }
    std::printf("Maximum number of bits of index:     %d\n", index_bits);
    std::printf("Maximum representable index:         %.0lf\n\n", static_cast<double>(max_index));

    // The kernel counts subintervals in an Index: a grid finer than the
    // Index can number is of no use.
    if (2 * index_bits < data_bits) {
        data_bits = 2 * index_bits;
        const auto index_as_element = static_cast<Element>(max_index);
        max_whole = static_cast<Element>(arith::sub<W>(arith::mul<W>(index_as_element, index_as_element), 1));
    }
    std::printf("Index-limited data accuracy:         %d bits\n", data_bits);
    std::printf("Maximum usable whole number:         %.0lf\n", static_cast<double>(max_whole));

    const int half = data_bits / 2;
    Element grid_width = 1;
    for (int bit = 0; bit < half; ++bit)
        grid_width = static_cast<Element>(arith::mul<W>(grid_width, 2));
    Element grid_height = 1;
    for (int bit = 0; bit < data_bits - half; ++bit)
        grid_height = static_cast<Element>(arith::mul<W>(grid_height, 2));
    std::printf(grid_line_format, static_cast<double>(grid_width), static_cast<double>(grid_height));
    return {grid_width, grid_height, max_whole};
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_PROBE_ARITHMETIC)

} // namespace zorm
