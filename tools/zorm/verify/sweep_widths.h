// The kernel's bracket widths at many sizes from one pass, in a small part of
// the kernel's memory. The kernel's work for n subintervals is the first n − 1
// splits of its work for any larger size: which entry is split next does not
// depend on n, and both sums change split by split. So one pass at the largest
// size passes every smaller size's result on the way. And a subinterval's
// fields follow from its left end and its width alone (the curve's values at
// whole numbers are exact in every element type), the widths from the level
// of halving, and the queue is read strictly forward: so the pass keeps just
// the left ends of the entries still waiting, 4 bytes each, where the
// programs take 84 bytes per subinterval.
#pragma once

#include "core/element.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorm {

// What the pass allocates for sizes up to largest: one left end per live
// queue entry, of which there are never more than the subintervals.
std::uint64_t sweep_pass_bytes(Index largest);

// The kernel's result at each size, as integrate gives it on the table's
// grid. The sizes rise, each at least 1 and below the grid width (the
// programs' own bound, within which no subinterval of width 1 is split).
// Nothing when the queue's memory cannot be had.
template <ElementType Element>
std::optional<std::vector<Element>> sweep_bracket_widths(const std::vector<Index>& rising_sizes);

// Compiled once per element type: FOR_EACH_ELEMENT_TYPE(INSTANTIATE_SWEEP_WIDTHS)
// beside the definition.
#define INSTANTIATE_SWEEP_WIDTHS(Element)                                                                              \
    template std::optional<std::vector<Element>> sweep_bracket_widths<Element>(const std::vector<Index>&);

} // namespace zorm
