/*
 * Brackets the area under a falling curve by halving subintervals held in the caller's arrays. A
 * first-in, first-out queue of slot numbers picks the next one to split; the left half reuses its
 * parent's slot, the right half takes a fresh one, and two running sums are corrected to match.
 * Their difference is the result.
 */
#include "core/kernel.h"

#include "core/kernel_rules.h"

namespace zorm {

template <ElementType Element>
Element integrate(const Element& grid_width, const Element& grid_height, const Element& max_whole, const Index& n,
                  Interval<Element>* intervals, Element* errors, Index* slots, RunStatus& status)
{
    using W = Wide<Element>;
    // The upper area starts at max_whole because the full product may not fit: 128 × 256 is 32768,
    // one above the 16-bit maximum.
    intervals[0] = {max_whole, 0, grid_width, grid_height, grid_height, 0, 0, 0, grid_width};
    errors[0] = max_whole;
    slots[0] = 0;
    Index queue_end = 0;
    Index split_count = 0;
    W upper_sum = max_whole;
    W lower_sum = 0;

    // Every split consumes one queue entry and appends at least one, so the
    // queue cannot run dry before n subintervals exist.
    while (split_count + 1 < n) {
        // split_count is the queue's front and, once incremented, also the new slot's number.
        const Index j = slots[split_count];
        split_count += 1;
        const Index k = split_count;
        Interval<Element>& left = intervals[j];
        Interval<Element>& right = intervals[k];
        // left is the parent's own record, so its old areas and right end must be read before they
        // are overwritten.
        const Element old_upper_area = left.upper_area;
        const Element old_lower_area = left.lower_area;

        const Element half = arith::halve(left.width);
        left.width = half;
        right.width = half;

        right.right_x = left.right_x;
        const Element middle = static_cast<Element>(arith::add<W>(left.left_x, half));
        left.right_x = middle;
        right.left_x = middle;
        right.right_high = left.right_high;
        right.right_low = left.right_low;

        const CurvePoint<Element> point = curve_value(middle, grid_width, grid_height);
        left.right_low = point.low;
        left.right_high = point.high;
        right.left_low = point.low;
        right.left_high = point.high;

        const Element left_error = static_cast<Element>(interval_error(left));
        const W right_error = interval_error(right);
        // The larger error is queued first, the left half on a tie. Errors order only this pair,
        // never the whole queue.
        if (right_error > left_error) {
            errors[queue_end + 1] = static_cast<Element>(right_error);
            slots[queue_end + 1] = k;
            errors[queue_end + 2] = left_error;
            slots[queue_end + 2] = j;
        } else {
            errors[queue_end + 1] = left_error;
            slots[queue_end + 1] = j;
            errors[queue_end + 2] = static_cast<Element>(right_error);
            slots[queue_end + 2] = k;
        }
        // A second half with nothing left to gain stays outside the queue.
        queue_end += errors[queue_end + 2] == 0 ? 1 : 2;

        left.lower_area = static_cast<Element>(arith::mul<W>(left.right_low, half));
        right.lower_area = static_cast<Element>(arith::mul<W>(right.right_low, half));
        lower_sum =
            arith::add<W>(arith::sub<W>(lower_sum, old_lower_area), arith::add<W>(left.lower_area, right.lower_area));
        left.upper_area = static_cast<Element>(arith::mul<W>(left.left_high, half));
        right.upper_area = static_cast<Element>(arith::mul<W>(right.left_high, half));
        // With 16-bit elements and n = 2, the curve at x = 64 lies between 85 and 86, so the sums
        // become 16384 + 5504 = 21888 and 5440, a width of 16448.
        upper_sum =
            arith::add<W>(arith::sub<W>(upper_sum, old_upper_area), arith::add<W>(left.upper_area, right.upper_area));
    }

    status = RunStatus::valid;
    return bracket_width<Element>(upper_sum, lower_sum);
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_INTEGRATE)

} // namespace zorm
