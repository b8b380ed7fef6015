#include "timing/work_arrays.h"

#include "platform/platform.h"

#include <cstdint>

namespace zorm {

static_assert(platform_block_alignment % aliasing_period == 0,
              "the placement counts on blocks that begin on a period of 4K aliasing");

namespace {

constexpr std::size_t cache_line = 64;

constexpr std::size_t round_up_to_line(std::size_t bytes)
{
    return (bytes + cache_line - 1) / cache_line * cache_line;
}

// What no byte count or offset reaches: the mark of one that does not fit the
// size type, which every sum below passes on.
constexpr std::size_t no_fit = SIZE_MAX;

std::size_t sum_or_no_fit(std::size_t a, std::size_t b)
{
    return a == no_fit || b == no_fit || a >= no_fit - b ? no_fit : a + b;
}

// entries × entry_bytes, or no_fit.
std::size_t array_bytes(Index entries, std::size_t entry_bytes)
{
    const auto count = static_cast<std::size_t>(entries < 1 ? 1 : entries);
    return count >= no_fit / entry_bytes ? no_fit : count * entry_bytes;
}

// The first offset at or after `from` that lies at `page_offset` within a
// period, or no_fit.
std::size_t next_offset_at(std::size_t from, std::size_t page_offset)
{
    return sum_or_no_fit(from, (page_offset + aliasing_period - from % aliasing_period) % aliasing_period);
}

} // namespace

WorkArrayLayout work_array_layout(const EntryBytes& entry_bytes, Index subintervals)
{
    WorkArrayLayout layout{};
    layout.interval_bytes = array_bytes(subintervals, entry_bytes.interval);
    layout.error_bytes = array_bytes(subintervals, entry_bytes.error);
    layout.slot_bytes = array_bytes(subintervals, entry_bytes.slot);

    // What a page leaves after the gaps behind each share and what rounding
    // the first two shares up to a cache line can take, shared in proportion
    // to the entry bytes.
    const std::size_t shared = aliasing_period - 3 * share_gap - 2 * (cache_line - 1);
    layout.shared_subintervals = shared / (entry_bytes.interval + entry_bytes.error + entry_bytes.slot);
    const std::size_t error_page_offset =
        round_up_to_line(entry_bytes.interval * layout.shared_subintervals) + share_gap;
    const std::size_t slot_page_offset =
        error_page_offset + round_up_to_line(entry_bytes.error * layout.shared_subintervals) + share_gap;

    const std::size_t error_offset = next_offset_at(layout.interval_bytes, error_page_offset);
    const std::size_t slot_offset = next_offset_at(sum_or_no_fit(error_offset, layout.error_bytes), slot_page_offset);
    const std::size_t block_bytes = sum_or_no_fit(slot_offset, layout.slot_bytes);
    if (block_bytes == no_fit)
        return layout;
    layout.error_offset = error_offset;
    layout.slot_offset = slot_offset;
    layout.block_bytes = block_bytes;
    return layout;
}

template <ElementType Element>
WorkArrays<Element> allocate_work_arrays(Index subintervals)
{
    const WorkArrayLayout layout = work_array_layout(entry_bytes_of<Element>, subintervals);
    void* block = layout.block_bytes == 0 ? nullptr : platform_allocate(layout.block_bytes);
    if (block == nullptr)
        return {nullptr, nullptr, nullptr, nullptr, 0};
    auto* base = static_cast<std::byte*>(block);
    return {reinterpret_cast<Interval<Element>*>(base + layout.interval_offset),
            reinterpret_cast<Element*>(base + layout.error_offset), reinterpret_cast<Index*>(base + layout.slot_offset),
            block, layout.block_bytes};
}

template <ElementType Element>
void release_work_arrays(const WorkArrays<Element>& arrays)
{
    platform_release(arrays.block, arrays.block_bytes);
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_WORK_ARRAYS)

} // namespace zorm
