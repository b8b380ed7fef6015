#include "core/kernel.h"

#include <algorithm>

namespace {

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
    // Adding the test's outcome (0 or 1) rather than choosing between low and
    // low + 1 keeps a branch the data decide out of the loop.
    const W round_up = arith::quotient_is_inexact(low, dividend, divisor) ? 1 : 0;
    const Element high = static_cast<Element>(arith::add<W>(low, round_up));
    return {low, high};
}

// The queue key of a subinterval: its bracket less the part of it that the
// next level of halving cannot remove.
template <ElementType Element>
Wide<Element> interval_error(Element width, Element left_high, Element left_low, Element right_high, Element right_low)
{
    using W = Wide<Element>;
    const W overlap = arith::mul<W>(arith::sub<W>(left_low, right_high), arith::sub<W>(width, 2));
    // std::max keeps overlap unless it is below zero (a −0.0 included), as
    // the rule does, and compiles to a max instruction rather than a branch.
    const Element stored_overlap = static_cast<Element>(std::max(overlap, W{0}));
    const W end_spread = arith::sub<W>(arith::sub<W>(arith::add<W>(left_high, left_low), right_high), right_low);
    return arith::sub<W>(arith::mul<W>(arith::sub<W>(width, 1), end_spread), stored_overlap);
}

// Whether a split's curve quotient is computed while the previous split is
// still being finished. It pays in the floating types, whose division is
// short but far from the split's start; in the integer types the longer
// division, tied to fixed registers, leaves too few registers for two splits
// at once, and measured slower.
template <ElementType Element>
inline constexpr bool divide_ahead = std::is_floating_point_v<Element>;

// The first half of a split: the subinterval to split, its midpoint and the
// curve there. It depends on nothing the split before it writes, as long as
// its queue entry was there before that split.
template <ElementType Element>
struct SplitFront {
    Index slot;
    Element half;
    Element middle;
    CurvePoint<Element> point;
};

template <ElementType Element>
SplitFront<Element> split_front(const Interval<Element>* intervals, const Index* slots, Index position,
                                Element grid_width, Element grid_height)
{
    using W = Wide<Element>;
    const Index slot = slots[position];
    const Element half = arith::halve(intervals[slot].width);
    const Element middle = static_cast<Element>(arith::add<W>(intervals[slot].left_x, half));
    return {slot, half, middle, curve_value(middle, grid_width, grid_height)};
}

} // namespace

template <ElementType Element>
Element integrate(const Element& grid_width, const Element& grid_height, const Element& max_whole, const Index& n,
                  Interval<Element>* intervals, Element* errors, Index* slots, RunStatus& status)
{
    using W = Wide<Element>;
    // Local copies of what the arguments refer to: the compiler cannot tell
    // that the arrays do not overlap them, and would read them afresh after
    // every store.
    const Element width_of_grid = grid_width;
    const Element height_of_grid = grid_height;
    const Index subintervals = n;

    intervals[0] = {max_whole, 0, width_of_grid, height_of_grid, height_of_grid, 0, 0, 0, width_of_grid};
    errors[0] = max_whole;
    slots[0] = 0;
    Index queue_end = 0;
    Index split_count = 0;
    W upper_sum = max_whole;
    W lower_sum = 0;

    // Every split consumes one queue entry and appends at least one, so the
    // queue cannot run dry before n subintervals exist.
    // Each split's curve quotient is computed one split ahead, before the
    // split in progress writes its halves, errors and queue entries: the
    // division and what leads to it then overlap the previous split's work
    // instead of waiting behind it in the processor's window. The entry of
    // the next split is in the queue already unless the queue holds just the
    // entry being consumed (at the first split); then it is read afterwards.
    SplitFront<Element> current{};
    if (subintervals > 1)
        current = split_front(intervals, slots, 0, width_of_grid, height_of_grid);
    while (split_count + 1 < subintervals) {
        const Index j = current.slot;
        split_count += 1;
        const Index k = split_count;
        const bool next_split = k + 1 < subintervals;
        const bool next_queued = divide_ahead<Element> && k <= queue_end;
        SplitFront<Element> next{};
        if (next_split && next_queued)
            next = split_front(intervals, slots, k, width_of_grid, height_of_grid);

        // The rest of the subinterval is read here, not ahead, to spare
        // registers; each field once, before the halves overwrite them.
        Interval<Element>& left = intervals[j];
        Interval<Element>& right = intervals[k];
        const Element parent_upper_area = left.upper_area;
        const Element parent_lower_area = left.lower_area;
        const Element left_high = left.left_high;
        const Element left_low = left.left_low;
        const Element right_high = left.right_high;
        const Element right_low = left.right_low;
        const Element right_x = left.right_x;
        const Element half = current.half;
        const Element middle = current.middle;
        const CurvePoint<Element> point = current.point;
        right.right_x = right_x;
        right.right_high = right_high;
        right.right_low = right_low;
        right.left_x = middle;
        right.width = half;
        left.right_x = middle;
        left.width = half;
        left.right_low = point.low;
        left.right_high = point.high;
        right.left_low = point.low;
        right.left_high = point.high;

        const Element left_lower_area = static_cast<Element>(arith::mul<W>(point.low, half));
        const Element right_lower_area = static_cast<Element>(arith::mul<W>(right_low, half));
        const Element left_upper_area = static_cast<Element>(arith::mul<W>(left_high, half));
        const Element right_upper_area = static_cast<Element>(arith::mul<W>(point.high, half));
        left.lower_area = left_lower_area;
        right.lower_area = right_lower_area;
        left.upper_area = left_upper_area;
        right.upper_area = right_upper_area;
        lower_sum = arith::add<W>(arith::sub<W>(lower_sum, parent_lower_area),
                                  arith::add<W>(left_lower_area, right_lower_area));
        upper_sum = arith::add<W>(arith::sub<W>(upper_sum, parent_upper_area),
                                  arith::add<W>(left_upper_area, right_upper_area));

        const Element left_error = static_cast<Element>(
            interval_error<Element>(half, left_high, left_low, point.high, point.low));
        const W right_error = interval_error<Element>(half, point.high, point.low, right_high, right_low);
        const Element stored_right_error = static_cast<Element>(right_error);
        const bool right_first = right_error > left_error;
        const Element first_error = right_first ? stored_right_error : left_error;
        const Element second_error = right_first ? left_error : stored_right_error;
        errors[queue_end + 1] = first_error;
        slots[queue_end + 1] = right_first ? k : j;
        errors[queue_end + 2] = second_error;
        slots[queue_end + 2] = right_first ? j : k;
        // A second half with nothing left to gain stays outside the queue.
        queue_end += second_error == 0 ? 1 : 2;

        if (next_split && !next_queued)
            next = split_front(intervals, slots, k, width_of_grid, height_of_grid);
        current = next;
    }

    status = 0;
    if constexpr (std::is_same_v<Element, float>) {
        // Single precision keeps its sums in double and rounds each once.
        const double upper = static_cast<float>(upper_sum);
        const double lower = static_cast<float>(lower_sum);
        return static_cast<float>(upper - lower);
    } else {
        return arith::sub<W>(upper_sum, lower_sum);
    }
}

#define INSTANTIATE_INTEGRATE(Element)                                                                               \
    template Element integrate<Element>(const Element&, const Element&, const Element&, const Index&,                \
                                        Interval<Element>*, Element*, Index*, RunStatus&);
INSTANTIATE_INTEGRATE(std::int16_t)
INSTANTIATE_INTEGRATE(std::int32_t)
INSTANTIATE_INTEGRATE(std::int64_t)
INSTANTIATE_INTEGRATE(float)
INSTANTIATE_INTEGRATE(double)
