// The element types of the five programs and the arithmetic the kernel and the
// probe do in them. Each program fixes its Element at compile time; everything
// here is resolved per type by the compiler, never at run time.
#pragma once

#include "core/element_types.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zorm {

// Counts subintervals and repetitions, numbers slots and queue positions.
using Index = std::int32_t;

// What a timing tells besides its time. The values are fixed: 0, 1, 2.
//   precision_ran_out: a kernel call's work queue ran dry before it had n
//     subintervals, that is, the element type's grid could not be split any
//     finer. The kernel here appends at least one queue entry for each it
//     takes, so its queue cannot run dry and it never reports this; the phases
//     still end a calibration or a sweep on it, as on any status but valid.
//   no_work_arrays: the trial runner could not have the kernel's arrays.
enum class RunStatus { valid = 0, precision_ran_out = 1, no_work_arrays = 2 };

// The types of the table in core/element_types.h, and no other.
template <typename Element>
concept ElementType = is_listed_element<Element>;

// The figure reported as the memory of one subinterval: one Interval, one
// Element and one Index (the runner allocates a second queue entry on top).
template <ElementType Element>
inline constexpr std::int64_t bytes_per_subinterval = element_row<Element>.bytes_per_subinterval;
static_assert(
    [] {
        bool all_agree = true;
        for_each_element_type([&]<typename Element>() {
            all_agree = all_agree && bytes_per_subinterval<Element> == 10 * sizeof(Element) + sizeof(Index);
        });
        return all_agree;
    }(),
    "bytes_per_subinterval is one Interval (nine Elements), one Element and one Index");

// The type in which sums, differences and products are evaluated before they
// are stored. Integers stay in their own type (with wrap-around, below); single
// precision is evaluated in double and rounded where it is stored.
template <ElementType Element>
using Wide = std::conditional_t<std::is_floating_point_v<Element>, double, Element>;

namespace arith {

// Integer sums, differences and products wrap around in two's complement. They
// are computed in an unsigned type at least as wide as int (so that 16-bit
// operands are not promoted to a signed int that could overflow) and converted
// back, which C++20 defines as reduction modulo the width.
template <typename Value>
using Unsigned = std::make_unsigned_t<std::common_type_t<Value, int>>;

template <typename Value>
constexpr Value add(Value a, Value b)
{
    if constexpr (std::is_floating_point_v<Value>)
        return a + b;
    else
        return static_cast<Value>(static_cast<Unsigned<Value>>(a) + static_cast<Unsigned<Value>>(b));
}

template <typename Value>
constexpr Value sub(Value a, Value b)
{
    if constexpr (std::is_floating_point_v<Value>)
        return a - b;
    else
        return static_cast<Value>(static_cast<Unsigned<Value>>(a) - static_cast<Unsigned<Value>>(b));
}

template <typename Value>
constexpr Value mul(Value a, Value b)
{
    if constexpr (std::is_floating_point_v<Value>)
        return a * b;
    else
        return static_cast<Value>(static_cast<Unsigned<Value>>(a) * static_cast<Unsigned<Value>>(b));
}

// Halving a width: truncating signed division in the integer types (an odd
// width loses its half unit), multiplication by 0.5 in the floating types.
template <ElementType Element>
constexpr Element halve(Element width)
{
    if constexpr (std::is_floating_point_v<Element>)
        return static_cast<Element>(static_cast<Wide<Element>>(width) * 0.5);
    else
        return static_cast<Element>(width / 2);
}

// The curve quotient, truncated toward zero. Floating types divide in double
// and pass the quotient through Index on its way back to Element.
template <ElementType Element>
constexpr Element truncated_quotient(Wide<Element> dividend, Wide<Element> divisor)
{
    if constexpr (std::is_floating_point_v<Element>)
        return static_cast<Element>(static_cast<Index>(dividend / divisor));
    else
        return static_cast<Element>(dividend / divisor);
}

// The test that rounds a quotient up: does quotient × divisor miss the dividend?
template <ElementType Element>
constexpr bool quotient_is_inexact(Element quotient, Wide<Element> dividend, Wide<Element> divisor)
{
    return mul(static_cast<Wide<Element>>(quotient), divisor) != dividend;
}

// Exact comparison of a count with an Element bound, in every build.
template <ElementType Element>
constexpr bool index_reaches(Index count, Element bound)
{
    if constexpr (std::is_floating_point_v<Element>)
        return static_cast<double>(count) >= static_cast<double>(bound);
    else
        return std::cmp_greater_equal(count, bound);
}

} // namespace arith

} // namespace zorm
