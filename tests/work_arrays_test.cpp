// The placement of the work arrays, on fixed sizes, and their block from a
// substitute allocator.
#include "platform/platform.h"
#include "timing/work_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

namespace zorm {

namespace {

// The substitute grants aligned blocks, or refuses the next request.
struct Heap {
    bool refuse = false;
    std::size_t requests = 0;
    // Goes up by the size requested and down by the size released, so it returns to zero only if
    // the two agree.
    std::size_t outstanding_bytes = 0;
    std::vector<void*> outstanding;
};
Heap heap;

} // namespace

// Has external linkage so that the code that allocates the work arrays links to it in place of the
// platform's allocator.
void* platform_allocate(std::size_t bytes)
{
    // Counted before the refusal, so a test can see that a refused block was asked for once.
    ++heap.requests;
    if (heap.refuse)
        return nullptr;
    void* block = ::operator new (bytes, std::align_val_t{platform_block_alignment});
    heap.outstanding.push_back(block);
    heap.outstanding_bytes += bytes;
    return block;
}

void platform_release(void* block, std::size_t bytes)
{
    if (block == nullptr)
        return;
    // Removes the block by its address; an address that was never granted would leave the list as
    // it is.
    std::erase(heap.outstanding, block);
    heap.outstanding_bytes -= bytes;
    ::operator delete (block, std::align_val_t{platform_block_alignment});
}

namespace {

struct Case {
    const char* type;
    EntryBytes entry_bytes;
};
const Case cases[] = {{"i64", entry_bytes_of<std::int64_t>},
                      {"f64", entry_bytes_of<double>},
                      {"f32", entry_bytes_of<float>},
                      {"i16", entry_bytes_of<std::int16_t>},
                      {"i32", entry_bytes_of<std::int32_t>}};

TEST(WorkArrayLayout, PlacesTheArraysOfATableOfSizesAtFixedOffsets)
{
    struct Expected {
        EntryBytes entry_bytes;
        Index subintervals;
        std::size_t interval_offset, error_offset, slot_offset, block_bytes, shared_subintervals;
    };
    // Up to the shared size the offsets are those of a full page, whatever n is. For f64 the 2808
    // bytes of 39 intervals round up to 2816, and errors begin one cache line later at 2880. For
    // i16, 125 entries take 2250, 500 and 1000 bytes, so slots from 2944 would end at 3944, still
    // within 4096. At 1000 f64 entries the intervals end at 72000, below 17 * 4096 + 2880 = 72512.
    const Expected table[] = {
        // f64: 39 subintervals share a page: intervals 2808 bytes from its
        // start, errors 624 from 2880, slots 312 from 3584.
        {entry_bytes_of<double>, 1, 0, 2880, 3584, 3592, 39},
        {entry_bytes_of<double>, 10, 0, 2880, 3584, 3664, 39},
        {entry_bytes_of<double>, 39, 0, 2880, 3584, 3896, 39},
        // Larger arrays keep their offsets within a page, a period apart.
        {entry_bytes_of<double>, 1000, 0, 17 * 4096 + 2880, 21 * 4096 + 3584, 21 * 4096 + 3584 + 8000, 39},
        {entry_bytes_of<std::int16_t>, 100, 0, 2368, 2944, 3744, 125},
        {entry_bytes_of<float>, 20, 0, 2688, 3328, 3488, 72},
    };
    for (const Expected& e : table) {
        const WorkArrayLayout layout = work_array_layout(e.entry_bytes, e.subintervals);
        SCOPED_TRACE(testing::Message() << "n = " << e.subintervals);
        EXPECT_EQ(layout.interval_offset, e.interval_offset);
        EXPECT_EQ(layout.error_offset, e.error_offset);
        EXPECT_EQ(layout.slot_offset, e.slot_offset);
        EXPECT_EQ(layout.block_bytes, e.block_bytes);
        EXPECT_EQ(layout.shared_subintervals, e.shared_subintervals);
    }
}

TEST(WorkArrayLayout, KeepsTheByteCountsAlignsAndNeverOverlaps)
{
    for (const Case& c : cases)
        for (const Index n : {0, 1, 2, 10, 31, 100, 1000, 4097, 123457}) {
            const WorkArrayLayout layout = work_array_layout(c.entry_bytes, n);
            SCOPED_TRACE(testing::Message() << c.type << ", n = " << n);
            const auto count = static_cast<std::size_t>(n < 1 ? 1 : n);
            EXPECT_EQ(layout.interval_bytes, count * c.entry_bytes.interval);
            EXPECT_EQ(layout.error_bytes, count * c.entry_bytes.error);
            EXPECT_EQ(layout.slot_bytes, count * c.entry_bytes.slot);
            for (const std::size_t offset : {layout.interval_offset, layout.error_offset, layout.slot_offset})
                EXPECT_EQ(offset % 64, 0u) << "every array begins on a cache line";
            // The arrays lie in a fixed order, intervals, errors, slots, and one may end exactly
            // where the next begins.
            EXPECT_LE(layout.interval_offset + layout.interval_bytes, layout.error_offset);
            EXPECT_LE(layout.error_offset + layout.error_bytes, layout.slot_offset);
            // The block ends with the last slot, without padding, so block_bytes need not be a
            // multiple of 64.
            EXPECT_EQ(layout.slot_offset + layout.slot_bytes, layout.block_bytes);
            EXPECT_LT(layout.block_bytes,
                      layout.interval_bytes + layout.error_bytes + layout.slot_bytes + 2 * aliasing_period)
                << "less than a period before each array after the first";
        }
}

// Up to the size that shares a page, the three arrays lie within one page
// each, at page offsets of their own: no Interval straddles a page boundary
// and no two arrays have a low-12-bit offset in common.
TEST(WorkArrayLayout, ArraysShareNoLow12BitOffsetUpToTheSharedSize)
{
    for (const Case& c : cases) {
        // The shared size follows from the entry sizes alone, so a layout for one subinterval is
        // enough to learn it.
        const auto shared = static_cast<Index>(work_array_layout(c.entry_bytes, 1).shared_subintervals);
        EXPECT_GE(shared, 39) << c.type << ": the small sizes of every program share a page";
        // Goes through each size up to and including the shared one, since the arrays come closest
        // to each other and to the page's end at the last.
        for (Index n = 1; n <= shared; ++n) {
            const WorkArrayLayout layout = work_array_layout(c.entry_bytes, n);
            SCOPED_TRACE(testing::Message() << c.type << ", n = " << n);
            const std::size_t interval_start = layout.interval_offset % aliasing_period;
            const std::size_t error_start = layout.error_offset % aliasing_period;
            const std::size_t slot_start = layout.slot_offset % aliasing_period;
            // The three checks together put the arrays one after another within a single page,
            // which rules out a common offset. The first failure ends the test, so a broken layout
            // does not report hundreds of sizes.
            ASSERT_LE(interval_start + layout.interval_bytes, error_start);
            ASSERT_LE(error_start + layout.error_bytes, slot_start);
            ASSERT_LE(slot_start + layout.slot_bytes, aliasing_period);
        }
    }
}

TEST(WorkArrayLayout, RefusesEachArrayThatDoesNotFitOnItsOwn)
{
    // Twice this value still fits std::size_t and three times it does not, so with 3 subintervals
    // just the array with the huge entry overflows; the others take 216, 48 or 24 bytes.
    const std::size_t huge = SIZE_MAX / 2;
    const EntryBytes too_large[] = {{huge, 16, 8}, {72, huge, 8}, {72, 16, huge}};
    for (const EntryBytes& entry_bytes : too_large) {
        const WorkArrayLayout layout = work_array_layout(entry_bytes, 3);
        // A block of 0 bytes is the sign of a refused layout. An array that overflows has SIZE_MAX
        // as its byte count, while the other two keep their true counts.
        EXPECT_EQ(layout.block_bytes, 0u);
        const std::size_t refused[] = {layout.interval_bytes, layout.error_bytes, layout.slot_bytes};
        EXPECT_EQ(std::count(std::begin(refused), std::end(refused), SIZE_MAX), 1) << "only the one too large";
    }
    // Each array fits the size type, all three together do not.
    const WorkArrayLayout together = work_array_layout({huge / 2, huge / 2, huge / 2}, 2);
    // With 64-bit sizes each array takes 2^63 - 2 bytes, which fits, but the three add up to more
    // than 2^64. The sum needs its own overflow check, as none of the arrays is marked too large.
    EXPECT_NE(together.interval_bytes, SIZE_MAX);
    EXPECT_EQ(together.block_bytes, 0u);
}

struct WorkArraysTest : testing::Test {
    // The heap is shared by the tests of this program, so a refusal or a leftover block must not
    // carry over into the next test.
    void SetUp() override { heap = Heap{}; }
};

// The array must begin inside the block: an earlier address would give a negative difference,
// which turns into a huge offset.
std::size_t offset_in(const void* block, const void* array)
{
    return static_cast<std::size_t>(static_cast<const std::byte*>(array) - static_cast<const std::byte*>(block));
}

TEST_F(WorkArraysTest, CarvesTheSameOffsetsWhateverWasAllocatedBefore)
{
    // Kept until the end, so the second allocation cannot be handed the same block again, which
    // would make equal offsets prove nothing.
    const WorkArrays<double> first = allocate_work_arrays<double>(10);
    std::vector<void*> clutter;
    // Sizes 24, 36, 54, 81 and so on, below 5000, taken straight from operator new: they disturb
    // the heap beneath the substitute without entering its records.
    for (std::size_t bytes = 24; bytes < 5000; bytes = bytes * 3 / 2)
        clutter.push_back(::operator new(bytes));
    const WorkArrays<double> second = allocate_work_arrays<double>(10);
    for (void* piece : clutter)
        ::operator delete(piece);

    ASSERT_NE(first.block, nullptr);
    ASSERT_NE(second.block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.block) % platform_block_alignment, 0u);
    // The offsets are compared, not the addresses, which differ between the two blocks. They stay
    // equal because the layout depends on n and the type alone, and the block is aligned.
    EXPECT_EQ(offset_in(first.block, first.slots), offset_in(second.block, second.slots));
    EXPECT_EQ(offset_in(first.block, first.errors), offset_in(second.block, second.errors));
    EXPECT_EQ(offset_in(first.block, first.intervals), offset_in(second.block, second.intervals));
    // Ten intervals, the number asked for, must end inside the block.
    EXPECT_LE(offset_in(first.block, first.intervals + 10), first.block_bytes);
    release_work_arrays(first);
    release_work_arrays(second);
    EXPECT_TRUE(heap.outstanding.empty());
    // The count is unsigned, so releasing more bytes than were requested would wrap to a huge
    // number and fail here too.
    EXPECT_EQ(heap.outstanding_bytes, 0u);
}

TEST_F(WorkArraysTest, ARefusedBlockLeavesNothingToRelease)
{
    heap.refuse = true;
    const WorkArrays<std::int16_t> arrays = allocate_work_arrays<std::int16_t>(100);
    // One request for all three arrays, and no second try after the refusal.
    EXPECT_EQ(heap.requests, 1u);
    EXPECT_EQ(arrays.block, nullptr);
    EXPECT_EQ(arrays.intervals, nullptr);
    EXPECT_EQ(arrays.errors, nullptr);
    EXPECT_EQ(arrays.slots, nullptr);
    // Releasing the arrays of a refused block must be harmless, so that a caller can do it without
    // a check of its own.
    release_work_arrays(arrays);
    EXPECT_TRUE(heap.outstanding.empty());
}

} // namespace

} // namespace zorm
