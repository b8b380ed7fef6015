// The kernel on the grids the probe finds, in every element type.
#include "core/grid.h"
#include "core/kernel.h"
#include "tests/support/element_test_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace zorm {

namespace {

// One call on arrays filled with markers, so that what the kernel wrote shows.
template <typename Element>
struct KernelCall {
    // A split keeps its left half in the slot it split and puts the right half in the next unused
    // one, so the order here is that of the splits and not from left to right.
    std::vector<Interval<Element>> intervals;
    // Errors and slots share the queue position: slots[p] names the interval that was queued with
    // errors[p]. The entry stays readable after its split, but the interval it names is then the
    // left half.
    std::vector<Element> errors;
    std::vector<Index> slots;
    Element result{};
    // A marker like those in the arrays: -1 after the call shows that the kernel wrote no status.
    RunStatus status = static_cast<RunStatus>(-1);

    // The arrays as the kernel numbers them, by Index.
    const Interval<Element>& interval(Index slot) const { return intervals[static_cast<std::size_t>(slot)]; }
    Element error(Index position) const { return errors[static_cast<std::size_t>(position)]; }
    Index slot(Index position) const { return slots[static_cast<std::size_t>(position)]; }

    // The last queue position in use: the last split writes two positions,
    // and the second stays outside the queue when its error is zero.
    Index queue_end() const
    {
        // Finds the highest position whose slot is no longer the marker, then steps back one if
        // its error is zero. The test on written keeps the start, at position 0, in the queue
        // whatever its error.
        Index written = 0;
        for (Index position = 0; position < static_cast<Index>(slots.size()); ++position)
            if (slot(position) != -1)
                written = position;
        return error(written) == 0 && written > 0 ? written - 1 : written;
    }
};

template <typename Element>
KernelCall<Element> integrate_on_probe_grid(Index n)
{
    constexpr Grid<Element> grid = table_grid<Element>();
    KernelCall<Element> call;
    // The kernel treats n below 1 as one subinterval and still writes it, so one entry is needed.
    // Converting -5 straight to std::size_t would ask for an enormous array.
    const auto entries = static_cast<std::size_t>(n < 1 ? 1 : n);
    const Element marker = std::numeric_limits<Element>::lowest();
    call.intervals.assign(entries,
                          Interval<Element>{marker, marker, marker, marker, marker, marker, marker, marker, marker});
    // The start takes one queue position and n - 1 splits write two each, 2n - 1 in total: for n =
    // 10 these are positions 0 to 18.
    call.errors.assign(2 * entries, marker);
    call.slots.assign(2 * entries, -1);
    call.result = integrate(grid.grid_width, grid.grid_height, grid.max_whole, n, call.intervals.data(),
                            call.errors.data(), call.slots.data(), call.status);
    return call;
}

// Puts an interval into a form that compares and prints field by field. The expected lists in the
// tests follow this order, so a change here must be made there too.
template <typename Element>
std::vector<Element> fields(const Interval<Element>& part)
{
    return {part.upper_area, part.lower_area, part.width,  part.left_high, part.left_low,
            part.right_high, part.right_low,  part.left_x, part.right_x};
}

template <typename Element>
struct KernelTest : testing::Test {
};
TYPED_TEST_SUITE(KernelTest, ElementTestTypes);

TYPED_TEST(KernelTest, ResultsOnTheProbeGrid)
{
    const Index sizes[] = {1, 2, 3, 10, 100};
    const auto& known = element_row<TypeParam>.known_results;
    // Stops the test on a mismatch, because the loop uses one index for both lists and would read
    // past the end of the shorter one.
    ASSERT_EQ(known.size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(known[i].n, sizes[i]);
        const auto call = integrate_on_probe_grid<TypeParam>(known[i].n);
        EXPECT_EQ(call.result, known[i].width) << "n = " << known[i].n;
        EXPECT_EQ(call.status, RunStatus::valid) << "n = " << known[i].n;
    }
}

TYPED_TEST(KernelTest, OneSubintervalIsTheStartingInterval)
{
    constexpr Grid<TypeParam> grid = table_grid<TypeParam>();
    for (const Index n : {1, 0, -5}) {
        const auto call = integrate_on_probe_grid<TypeParam>(n);
        EXPECT_EQ(call.result, grid.max_whole);
        EXPECT_EQ(call.status, RunStatus::valid);
        // The upper area is max_whole and not width times height: in sixteen bits 128 * 256 =
        // 32768 would not fit, and 32767 does. The lower area is zero because the right edge has
        // height zero.
        EXPECT_EQ(fields(call.intervals[0]),
                  (std::vector<TypeParam>{grid.max_whole, 0, grid.grid_width, grid.grid_height, grid.grid_height, 0, 0,
                                          0, grid.grid_width}));
        EXPECT_EQ(call.errors[0], grid.max_whole);
        EXPECT_EQ(call.slots[0], 0);
        EXPECT_EQ(call.slots[1], -1) << "nothing queued beyond the start";
    }
}

TYPED_TEST(KernelTest, EverySplitQueuesBothHalvesWhileNoErrorIsZero)
{
    EXPECT_EQ(integrate_on_probe_grid<TypeParam>(10).queue_end(), 18);
}

TYPED_TEST(KernelTest, SlotsCoverTheGridWithoutOverlap)
{
    constexpr Grid<TypeParam> grid = table_grid<TypeParam>();
    const Index n = 100;
    auto call = integrate_on_probe_grid<TypeParam>(n);
    // Sorting detaches the intervals from the numbers in call.slots, so the queue must not be used
    // after this. With neighbours in order, equal edges rule out both gaps and overlaps.
    std::sort(call.intervals.begin(), call.intervals.end(),
              [](const auto& a, const auto& b) { return a.left_x < b.left_x; });
    EXPECT_EQ(call.intervals.front().left_x, 0);
    EXPECT_EQ(call.intervals.back().right_x, grid.grid_width);
    for (Index slot = 1; slot < n; ++slot)
        EXPECT_EQ(call.interval(slot).left_x, call.interval(slot - 1).right_x);
}

TYPED_TEST(KernelTest, CallsDoNotDependOnWhatTheArraysHeld)
{
    constexpr Grid<TypeParam> grid = table_grid<TypeParam>();
    auto call = integrate_on_probe_grid<TypeParam>(100);
    // Copied before the second call, which writes into the same arrays. Those now hold the first
    // run's results instead of markers, and that is the condition under test.
    const auto first_intervals = call.intervals;
    const TypeParam again = integrate(grid.grid_width, grid.grid_height, grid.max_whole, Index{100},
                                      call.intervals.data(), call.errors.data(), call.slots.data(), call.status);
    EXPECT_EQ(again, call.result);
    for (std::size_t slot = 0; slot < first_intervals.size(); ++slot)
        EXPECT_EQ(fields(call.intervals[slot]), fields(first_intervals[slot]));
}

TEST(KernelI16, OneSplitOnTheSixteenBitGrid)
{
    const auto call = integrate_on_probe_grid<std::int16_t>(2);
    // The left half is 64 wide, so its upper area is 64 * 256 = 16384 and its lower area 64 * 85 =
    // 5440. The right half gets 64 * 86 = 5504 and zero.
    EXPECT_EQ(fields(call.intervals[0]), (std::vector<std::int16_t>{16384, 5440, 64, 256, 256, 86, 85, 0, 64}));
    EXPECT_EQ(fields(call.intervals[1]), (std::vector<std::int16_t>{5504, 0, 64, 86, 85, 0, 0, 64, 128}));
    // Position 0 still holds the start's error. The halves follow with the larger error first,
    // each here one less than upper minus lower area: 16384 - 5440 - 1 = 10943.
    EXPECT_EQ((std::vector<std::int16_t>(call.errors.begin(), call.errors.begin() + 3)),
              (std::vector<std::int16_t>{32767, 10943, 5503}));
    EXPECT_EQ((std::vector<Index>(call.slots.begin(), call.slots.begin() + 3)), (std::vector<Index>{0, 0, 1}));
    EXPECT_EQ(call.queue_end(), 2);
    // The sum of the upper areas less that of the lower ones: 16384 + 5504 - 5440 = 16448.
    EXPECT_EQ(call.result, 16448);
}

TEST(KernelI16, ZeroErrorsAreDroppedFromTheQueue)
{
    // If all 99 splits had queued both halves, the end would be 2 * 99 = 198. The queue stops 36
    // positions short of that.
    EXPECT_EQ(integrate_on_probe_grid<std::int16_t>(100).queue_end(), 162);
}

TEST(KernelI16, QueueIsFirstInFirstOutNotLargestFirst)
{
    // The 59th split takes position 58 (error 18) although position 59 holds 22.
    const auto call = integrate_on_probe_grid<std::int16_t>(60);
    EXPECT_EQ(call.errors[58], 18);
    EXPECT_EQ(call.errors[59], 22);
    // The 59th split is the last one for n = 60, so its right half is in slot 59. If that half
    // adjoins the interval named at position 58, this was the position taken.
    const Interval<std::int16_t>& split = call.interval(call.slots[58]);
    const Interval<std::int16_t>& right_half = call.intervals[59];
    EXPECT_EQ(right_half.left_x, split.right_x);
    EXPECT_EQ(right_half.width, split.width);
}

TEST(KernelI16, EqualErrorsQueueTheLeftHalfFirst)
{
    const auto call = integrate_on_probe_grid<std::int16_t>(18);
    // The last split, the 17th, halved the interval from 8 to 16: the left half stayed in slot 8
    // and the right half went to slot 17.
    const Interval<std::int16_t>& left = call.intervals[8];
    const Interval<std::int16_t>& right = call.intervals[17];
    EXPECT_EQ(left.left_x, 8);
    EXPECT_EQ(left.right_x, 12);
    EXPECT_EQ(right.left_x, 12);
    EXPECT_EQ(right.right_x, 16);
    const Index end = call.queue_end();
    EXPECT_EQ(call.slot(end - 1), 8);
    EXPECT_EQ(call.slot(end), 17);
    EXPECT_EQ(call.error(end - 1), 54);
    EXPECT_EQ(call.error(end), 54);
}

TEST(KernelI16, ZeroSecondErrorGrowsTheQueueByOne)
{
    // The 64th split halves the subinterval from 2 to 4 into two of width 1.
    const auto before = integrate_on_probe_grid<std::int16_t>(64);
    // One more subinterval means exactly one more split, so the two runs differ by that split
    // alone and their queue ends can be compared.
    const auto after = integrate_on_probe_grid<std::int16_t>(65);
    EXPECT_EQ(after.intervals[32].left_x, 2);
    EXPECT_EQ(after.intervals[32].right_x, 3);
    EXPECT_EQ(after.intervals[64].left_x, 3);
    EXPECT_EQ(after.intervals[64].right_x, 4);
    const Index end = after.queue_end();
    EXPECT_EQ(end, before.queue_end() + 1);
    EXPECT_EQ(after.slot(end), 32);
    EXPECT_EQ(after.error(end), 0);
    EXPECT_EQ(after.slot(end + 1), 64) << "written, but outside the queue";
    EXPECT_EQ(after.error(end + 1), 0);
}

TEST(KernelI16, NarrowestSubintervalsHaveWidthOneBelowTheGridWidth)
{
    // One subinterval fewer than the grid's 128 columns. A width of 1 is the least a whole-number
    // grid allows, so a result of 0 would mean that such a column had been halved.
    const auto call = integrate_on_probe_grid<std::int16_t>(127);
    std::int16_t narrowest = 128;
    for (const auto& part : call.intervals)
        narrowest = std::min(narrowest, part.width);
    EXPECT_EQ(narrowest, 1);
}

TEST(KernelF32, OneSplitOnTheSinglePrecisionGrid)
{
    const auto call = integrate_on_probe_grid<float>(2);
    EXPECT_EQ(fields(call.intervals[0]), (std::vector<float>{8388608, 2795520, 2048, 4096, 4096, 1366, 1365, 0, 2048}));
    // The upper areas less the lower ones: 2048 * (4096 + 1366) - 2048 * 1365 = 8390656.
    EXPECT_EQ(call.result, 8390656.0f);
    const auto widest = integrate_on_probe_grid<float>(4095);
    float narrowest = 4096;
    for (const auto& part : widest.intervals)
        narrowest = std::min(narrowest, part.width);
    EXPECT_EQ(narrowest, 1.0f);
}

} // namespace

} // namespace zorm
