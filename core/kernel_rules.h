// The rules the kernel applies at every split: the curve at a whole-number
// point, the queue key of a subinterval, and the bracket width its sums make.
// Defined here, inline, so that the kernel compiles them into its loop and
// zorm's verifier, which reproduces the kernel's widths without its arrays,
// applies the very same arithmetic.
#pragma once

#include "core/element.h"
#include "core/kernel.h"

#include <type_traits>

namespace zorm {

template <ElementType Element>
struct CurvePoint {
    Element low;
    Element high;
};

// The curve at a whole-number x, rounded down and up to whole numbers.
template <ElementType Element>
CurvePoint<Element> curve_value(Element x, Element grid_width, Element grid_height)
{
    using W = Wide<Element>;
    const W dividend = arith::mul<W>(arith::sub<W>(grid_width, x), grid_height);
    const W divisor = arith::add<W>(grid_width, x);
    const Element low = arith::truncated_quotient<Element>(dividend, divisor);
    const Element high =
        arith::quotient_is_inexact(low, dividend, divisor) ? static_cast<Element>(arith::add<W>(low, 1)) : low;
    return {low, high};
}

// The queue key of a subinterval: its bracket less the part of it that the
// next level of halving cannot remove.
template <ElementType Element>
Wide<Element> interval_error(const Interval<Element>& part)
{
    using W = Wide<Element>;
    W overlap = arith::mul<W>(arith::sub<W>(part.left_low, part.right_high), arith::sub<W>(part.width, 2));
    if (overlap < 0)
        overlap = 0;
    const Element stored_overlap = static_cast<Element>(overlap);
    const W end_spread =
        arith::sub<W>(arith::sub<W>(arith::add<W>(part.left_high, part.left_low), part.right_high), part.right_low);
    return arith::sub<W>(arith::mul<W>(arith::sub<W>(part.width, 1), end_spread), stored_overlap);
}

// The kernel's result from its two running sums.
template <ElementType Element>
Element bracket_width(Wide<Element> upper_sum, Wide<Element> lower_sum)
{
    if constexpr (std::is_same_v<Element, float>) {
        // Single precision keeps its sums in double and rounds each once.
        const double upper = static_cast<float>(upper_sum);
        const double lower = static_cast<float>(lower_sum);
        return static_cast<float>(upper - lower);
    } else {
        return arith::sub<Wide<Element>>(upper_sum, lower_sum);
    }
}

} // namespace zorm
