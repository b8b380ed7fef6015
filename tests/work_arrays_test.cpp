// The placement of the work arrays, on fixed sizes and stack offsets, and
// their block from a substitute allocator.
#include "platform/platform.h"
#include "timing/work_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

namespace {

// The substitute grants aligned blocks, or refuses the next request.
struct Heap {
    bool refuse = false;
    std::size_t requests = 0;
    std::size_t outstanding_bytes = 0;
    std::vector<void*> outstanding;
};
Heap heap;

} // namespace

void* platform_allocate(std::size_t bytes)
{
    ++heap.requests;
    if (heap.refuse)
        return nullptr;
    void* block = ::operator new(bytes, std::align_val_t{platform_block_alignment});
    heap.outstanding.push_back(block);
    heap.outstanding_bytes += bytes;
    return block;
}

void platform_release(void* block, std::size_t bytes)
{
    if (block == nullptr)
        return;
    std::erase(heap.outstanding, block);
    heap.outstanding_bytes -= bytes;
    ::operator delete(block, std::align_val_t{platform_block_alignment});
}

namespace {

struct Case {
    const char* type;
    EntryBytes entry_bytes;
    std::size_t alignment; // of the element type
};
const Case cases[] = {{"i64", entry_bytes_of<std::int64_t>, alignof(std::int64_t)},
                      {"f64", entry_bytes_of<double>, alignof(double)},
                      {"f32", entry_bytes_of<float>, alignof(float)},
                      {"i16", entry_bytes_of<std::int16_t>, alignof(std::int16_t)},
                      {"i32", entry_bytes_of<std::int32_t>, alignof(std::int32_t)}};

// The page offsets an array covers, as a range that may wrap around a period.
struct PageRange {
    std::size_t first;
    std::size_t bytes;
};

bool overlap(const PageRange& a, const PageRange& b)
{
    const std::size_t from_a = (b.first + aliasing_period - a.first) % aliasing_period;
    const std::size_t from_b = (a.first + aliasing_period - b.first) % aliasing_period;
    return from_a < a.bytes || from_b < b.bytes;
}

TEST(WorkArrayLayout, PlacesTheArraysOfATableOfSizesAtFixedOffsets)
{
    struct Expected {
        EntryBytes entry_bytes;
        Index subintervals;
        std::size_t stack_offset;
        std::size_t slot_offset, error_offset, interval_offset, block_bytes, shared_subintervals;
    };
    const Expected table[] = {
        // f64: 31 subintervals share a page: slots 248 bytes from 384, errors
        // 496 from 704, intervals 2232 from 1280.
        {entry_bytes_of<double>, 1, 0, 384, 704, 1280, 1352, 31},
        {entry_bytes_of<double>, 10, 0, 384, 704, 1280, 2000, 31},
        {entry_bytes_of<double>, 31, 0, 384, 704, 1280, 3512, 31},
        {entry_bytes_of<double>, 1000, 0, 384, 8896, 25856, 97856, 31},
        // The stack's cache line moves everything with it, around the page.
        {entry_bytes_of<double>, 10, 3000, 3328, 3648, 4224, 4944, 31},
        // i16: 100 subintervals share a page.
        {entry_bytes_of<std::int16_t>, 100, 0, 384, 1280, 1792, 3592, 100},
        {entry_bytes_of<float>, 20, 100, 448, 1024, 1600, 2320, 57},
    };
    for (const Expected& e : table) {
        const WorkArrayLayout layout = work_array_layout(e.entry_bytes, e.subintervals, e.stack_offset);
        SCOPED_TRACE(testing::Message() << "n = " << e.subintervals << ", stack at " << e.stack_offset);
        EXPECT_EQ(layout.slot_offset, e.slot_offset);
        EXPECT_EQ(layout.error_offset, e.error_offset);
        EXPECT_EQ(layout.interval_offset, e.interval_offset);
        EXPECT_EQ(layout.block_bytes, e.block_bytes);
        EXPECT_EQ(layout.shared_subintervals, e.shared_subintervals);
    }
}

TEST(WorkArrayLayout, KeepsTheByteCountsAlignsAndNeverOverlaps)
{
    for (const Case& c : cases)
        for (const Index n : {1, 2, 10, 31, 100, 1000, 123457})
            for (std::size_t stack_offset = 0; stack_offset < aliasing_period; stack_offset += 40) {
                const WorkArrayLayout layout = work_array_layout(c.entry_bytes, n, stack_offset);
                SCOPED_TRACE(testing::Message() << c.type << ", n = " << n << ", stack at " << stack_offset);
                const auto count = static_cast<std::size_t>(n);
                ASSERT_EQ(layout.interval_bytes, count * c.entry_bytes.interval);
                ASSERT_EQ(layout.error_bytes, count * c.entry_bytes.error);
                ASSERT_EQ(layout.slot_bytes, count * c.entry_bytes.slot);
                for (const std::size_t offset : {layout.slot_offset, layout.error_offset, layout.interval_offset})
                    ASSERT_EQ(offset % 64, 0u) << "every array begins on a cache line";
                ASSERT_EQ(layout.interval_offset % c.alignment, 0u);
                ASSERT_LE(layout.slot_offset + layout.slot_bytes, layout.error_offset);
                ASSERT_LE(layout.error_offset + layout.error_bytes, layout.interval_offset);
                ASSERT_EQ(layout.interval_offset + layout.interval_bytes, layout.block_bytes);
                ASSERT_LT(layout.block_bytes,
                          layout.slot_bytes + layout.error_bytes + layout.interval_bytes + 3 * aliasing_period)
                    << "less than a period before each array";
            }
}

// Up to the size that shares a page, no two arrays and no array and the
// stack the kernel reads have a low-12-bit offset in common; above it the
// arrays still begin where the rule puts them.
TEST(WorkArrayLayout, ArraysAndStackShareNoLow12BitOffsetUpToTheSharedSize)
{
    for (const Case& c : cases)
        for (std::size_t stack_offset = 0; stack_offset < aliasing_period; stack_offset += 8) {
            const Index shared = static_cast<Index>(work_array_layout(c.entry_bytes, 1, stack_offset).shared_subintervals);
            ASSERT_GE(shared, 30) << c.type << ": the small sizes of every program share a page";
            for (const Index n : {1, 2, 7, shared / 2, shared}) {
                const WorkArrayLayout layout = work_array_layout(c.entry_bytes, n, stack_offset);
                SCOPED_TRACE(testing::Message() << c.type << ", n = " << n << ", stack at " << stack_offset);
                const auto stack_line = stack_offset / 64 * 64;
                const PageRange ranges[] = {
                    {(stack_line + aliasing_period - stack_reach) % aliasing_period, 2 * stack_reach},
                    {layout.slot_offset % aliasing_period, layout.slot_bytes},
                    {layout.error_offset % aliasing_period, layout.error_bytes},
                    {layout.interval_offset % aliasing_period, layout.interval_bytes}};
                for (std::size_t a = 0; a < 4; ++a)
                    for (std::size_t b = a + 1; b < 4; ++b)
                        ASSERT_FALSE(overlap(ranges[a], ranges[b])) << "ranges " << a << " and " << b;
            }
        }
}

TEST(WorkArrayLayout, RefusesEachArrayThatDoesNotFitOnItsOwn)
{
    const std::size_t huge = SIZE_MAX / 2;
    const EntryBytes too_large[] = {{huge, 16, 8}, {72, huge, 8}, {72, 16, huge}};
    for (const EntryBytes& entry_bytes : too_large) {
        const WorkArrayLayout layout = work_array_layout(entry_bytes, 3, 0);
        EXPECT_EQ(layout.block_bytes, 0u);
        const std::size_t refused[] = {layout.interval_bytes, layout.error_bytes, layout.slot_bytes};
        EXPECT_EQ(std::count(std::begin(refused), std::end(refused), SIZE_MAX), 1) << "only the one too large";
    }
    // Each array fits the size type, all three together do not.
    const WorkArrayLayout together = work_array_layout({huge / 2, huge / 2, huge / 2}, 2, 0);
    EXPECT_NE(together.interval_bytes, SIZE_MAX);
    EXPECT_EQ(together.block_bytes, 0u);
}

struct WorkArraysTest : testing::Test {
    void SetUp() override { heap = Heap{}; }
};

// From one frame, with the heap in two different states: the same offsets.
WorkArrays<double> allocate_from_one_frame(Index n)
{
    return allocate_work_arrays<double>(n);
}

std::size_t offset_in(const void* block, const void* array)
{
    return static_cast<std::size_t>(static_cast<const std::byte*>(array) - static_cast<const std::byte*>(block));
}

TEST_F(WorkArraysTest, CarvesTheSameOffsetsWhateverWasAllocatedBefore)
{
    const WorkArrays<double> first = allocate_from_one_frame(10);
    std::vector<void*> clutter;
    for (std::size_t bytes = 24; bytes < 5000; bytes = bytes * 3 / 2)
        clutter.push_back(::operator new(bytes));
    const WorkArrays<double> second = allocate_from_one_frame(10);
    for (void* piece : clutter)
        ::operator delete(piece);

    ASSERT_NE(first.block, nullptr);
    ASSERT_NE(second.block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first.block) % platform_block_alignment, 0u);
    EXPECT_EQ(offset_in(first.block, first.slots), offset_in(second.block, second.slots));
    EXPECT_EQ(offset_in(first.block, first.errors), offset_in(second.block, second.errors));
    EXPECT_EQ(offset_in(first.block, first.intervals), offset_in(second.block, second.intervals));
    EXPECT_LE(offset_in(first.block, first.intervals + 10), first.block_bytes);
    release_work_arrays(first);
    release_work_arrays(second);
    EXPECT_TRUE(heap.outstanding.empty());
    EXPECT_EQ(heap.outstanding_bytes, 0u);
}

TEST_F(WorkArraysTest, ARefusedBlockLeavesNothingToRelease)
{
    heap.refuse = true;
    const WorkArrays<std::int16_t> arrays = allocate_work_arrays<std::int16_t>(100);
    EXPECT_EQ(heap.requests, 1u);
    EXPECT_EQ(arrays.block, nullptr);
    EXPECT_EQ(arrays.intervals, nullptr);
    EXPECT_EQ(arrays.errors, nullptr);
    EXPECT_EQ(arrays.slots, nullptr);
    release_work_arrays(arrays);
    EXPECT_TRUE(heap.outstanding.empty());
}

} // namespace
