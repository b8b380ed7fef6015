#include "tools/zorm/verify/sweep_widths.h"

#include "core/element_types.h"
#include "core/kernel_rules.h"

#include <cstddef>
#include <memory>
#include <new>

namespace zorm {

namespace {

// A queue entry's left end, held in four bytes: every grid's points are whole
// numbers below 2^32, exact in every element type.
using LeftEnd = std::uint32_t;
static_assert(
    [] {
        bool all_fit = true;
        for_each_element_type([&]<typename Element>() {
            all_fit = all_fit && static_cast<double>(element_row<Element>.grid_width) <= 4294967295.0;
        });
        return all_fit;
    }(),
    "every grid's points fit a queue entry's left end");

// The curve at an end of a subinterval: the grid's two ends keep the exact
// values the starting interval gives them; between them, the kernel's rule.
template <ElementType Element>
CurvePoint<Element> end_value(Element x, const ElementRow<Element>& row)
{
    if (x == 0)
        return {row.grid_height, row.grid_height};
    if (x == row.grid_width)
        return {0, 0};
    return curve_value(x, row.grid_width, row.grid_height);
}

// An area field as the kernel stores it: an end value times the width.
template <ElementType Element>
Element stored_area(Element value, Element width)
{
    return static_cast<Element>(arith::mul<Wide<Element>>(value, width));
}

// A half of a split as the error rule reads it: its width and its ends,
// not its areas.
template <ElementType Element>
Interval<Element> half_for_error(Element width, CurvePoint<Element> left_end, CurvePoint<Element> right_end,
                                 Element left_x, Element right_x)
{
    return {0, 0, width, left_end.high, left_end.low, right_end.high, right_end.low, left_x, right_x};
}

} // namespace

std::uint64_t sweep_pass_bytes(Index largest)
{
    return static_cast<std::uint64_t>(largest < 1 ? 1 : largest) * sizeof(LeftEnd);
}

template <ElementType Element>
std::optional<std::vector<Element>> sweep_bracket_widths(const std::vector<Index>& rising_sizes)
{
    using W = Wide<Element>;
    const ElementRow<Element>& row = element_row<Element>;
    std::vector<Element> widths;
    if (rising_sizes.empty())
        return widths;

    // The live entries, oldest first, in a ring. Each split takes one entry
    // and appends at most two, so after split k at most k + 1 are live, and
    // room for the largest size is enough. Its pages are touched only as the
    // queue grows into them.
    const auto capacity = static_cast<std::size_t>(sweep_pass_bytes(rising_sizes.back()) / sizeof(LeftEnd));
    const std::unique_ptr<LeftEnd[]> left_ends(new (std::nothrow) LeftEnd[capacity]);
    if (!left_ends)
        return std::nullopt;
    const auto next_slot = [&](std::size_t slot) { return slot + 1 == capacity ? 0 : slot + 1; };
    std::size_t head = 0; // the entry split next
    std::size_t tail = next_slot(0);
    left_ends[0] = 0;

    // Breadth first: the queue holds the entries of one level of halving,
    // then those of the next, all of a level one width. The width halves when
    // the splits reach the first entry that a split of the level before
    // appended.
    std::int64_t splits = 0;
    std::int64_t queue_length = 1; // positions written and kept, taken ones included
    std::int64_t next_level_from = 1;
    Element width = row.grid_width;
    W upper_sum = row.max_whole;
    W lower_sum = 0;

    std::size_t next_size = 0;
    for (;;) {
        while (next_size < rising_sizes.size() && rising_sizes[next_size] - 1 == splits) {
            widths.push_back(bracket_width<Element>(upper_sum, lower_sum));
            ++next_size;
        }
        if (next_size == rising_sizes.size())
            return widths;

        if (splits == next_level_from) {
            width = arith::halve(width);
            next_level_from = queue_length;
        }
        const auto left_x = static_cast<Element>(left_ends[head]);
        head = next_slot(head);
        const Element half = arith::halve(width);
        const auto middle = static_cast<Element>(arith::add<W>(left_x, half));
        const auto right_x = static_cast<Element>(arith::add<W>(left_x, width));
        const CurvePoint<Element> left_end = end_value(left_x, row);
        const CurvePoint<Element> right_end = end_value(right_x, row);
        const CurvePoint<Element> point = curve_value(middle, row.grid_width, row.grid_height);
        // The starting interval's upper area is max_whole, one less than its
        // width times its height; every later area is its product.
        const Element old_upper_area = splits == 0 ? row.max_whole : stored_area(left_end.high, width);
        const Element old_lower_area = splits == 0 ? Element{0} : stored_area(right_end.low, width);

        const Interval<Element> left = half_for_error(half, left_end, point, left_x, middle);
        const Interval<Element> right = half_for_error(half, point, right_end, middle, right_x);
        const auto left_error = static_cast<Element>(interval_error(left));
        const W right_error = interval_error(right);
        const bool right_first = right_error > left_error;
        const Element second_error = right_first ? left_error : static_cast<Element>(right_error);
        left_ends[tail] = static_cast<LeftEnd>(right_first ? middle : left_x);
        tail = next_slot(tail);
        queue_length += 1;
        // A second half with nothing left to gain stays outside the queue.
        if (second_error != 0) {
            left_ends[tail] = static_cast<LeftEnd>(right_first ? left_x : middle);
            tail = next_slot(tail);
            queue_length += 1;
        }

        lower_sum = arith::add<W>(arith::sub<W>(lower_sum, old_lower_area),
                                  arith::add<W>(stored_area(point.low, half), stored_area(right_end.low, half)));
        upper_sum = arith::add<W>(arith::sub<W>(upper_sum, old_upper_area),
                                  arith::add<W>(stored_area(left_end.high, half), stored_area(point.high, half)));
        splits += 1;
    }
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_SWEEP_WIDTHS)

} // namespace zorm
