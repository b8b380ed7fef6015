// Where the three work arrays of one timing lie. A kernel call's time depends
// on the arrays' offsets within a page: an Interval whose field pairs straddle
// a page boundary costs a split access on every split that touches it, and a
// load whose address shares its low 12 bits with a store still in flight
// waits for that store (4K aliasing). Arrays taken from the heap land wherever
// earlier allocations left room, differently from timing to timing; here they
// are carved from one block at offsets that depend on the size alone. The
// block holds nothing else; where the stack lies (the kernel reloads the grid
// values from it on every split) made no measurable difference.
#pragma once

#include "core/element.h"
#include "core/kernel.h"

#include <cstddef>

namespace zorm {

// The period of 4K aliasing: addresses that agree in their low 12 bits.
inline constexpr std::size_t aliasing_period = 4096;
// Free space between the arrays' shares of a page: one cache line.
inline constexpr std::size_t share_gap = 64;

// The bytes one subinterval takes in each array.
struct EntryBytes {
    std::size_t interval; // one Interval
    std::size_t error;    // two queue entries' errors
    std::size_t slot;     // two queue entries' slot numbers
};

template <ElementType Element>
inline constexpr EntryBytes entry_bytes_of{sizeof(Interval<Element>), 2 * sizeof(Element), 2 * sizeof(Index)};

// The arrays' byte counts and offsets in a block aligned to aliasing_period.
// block_bytes is 0 when an array or the block does not fit the size type.
//
// The page is shared between the arrays in proportion to their entry bytes:
// intervals from its start, then errors, then slots. Up to
// shared_subintervals subintervals no Interval straddles a page and no two
// arrays share a low-12-bit offset. Larger sizes wrap around the page; the
// few splits that then meet a page boundary or another array's offset are the
// same splits in every timing of that size.
struct WorkArrayLayout {
    std::size_t interval_bytes;
    std::size_t error_bytes;
    std::size_t slot_bytes;
    std::size_t interval_offset;
    std::size_t error_offset;
    std::size_t slot_offset;
    std::size_t block_bytes;
    std::size_t shared_subintervals;
};

WorkArrayLayout work_array_layout(const EntryBytes& entry_bytes, Index subintervals);

// The arrays of one timing; all null when they cannot be had.
template <ElementType Element>
struct WorkArrays {
    Interval<Element>* intervals;
    Element* errors;
    Index* slots;
    void* block;
    std::size_t block_bytes;
};

// Requests the block for n subintervals from the platform and carves it.
template <ElementType Element>
WorkArrays<Element> allocate_work_arrays(Index subintervals);

template <ElementType Element>
void release_work_arrays(const WorkArrays<Element>& arrays);

// Compiled once per element type: FOR_EACH_ELEMENT_TYPE(INSTANTIATE_WORK_ARRAYS)
// beside the definitions.
#define INSTANTIATE_WORK_ARRAYS(Element)                                                                               \
    template WorkArrays<Element> allocate_work_arrays<Element>(Index);                                                 \
    template void release_work_arrays<Element>(const WorkArrays<Element>&);

} // namespace zorm
