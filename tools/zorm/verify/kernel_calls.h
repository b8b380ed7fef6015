// The programs' own kernel at each of many sizes, one call per size: what the
// one-pass widths (sweep_widths.h) are checked against, in the tests, the
// fuzzer and the verifier's benchmark, where it stands for how verify once
// recomputed a file. Not part of zorm itself.
#pragma once

#include "core/element.h"

#include <optional>
#include <vector>

namespace zorm {

// integrate at each size, on the table's grid, on work arrays obtained and
// placed as the trial runner obtains and places them: requested once, for the
// largest size they can be had for, and reused by every smaller one. A size
// whose arrays could not be had has no width. The widths come in the order
// of the sizes.
template <ElementType Element>
std::vector<std::optional<Element>> kernel_widths(const std::vector<Index>& sizes);

// Compiled once per element type: FOR_EACH_ELEMENT_TYPE(INSTANTIATE_KERNEL_WIDTHS)
// beside the definition.
#define INSTANTIATE_KERNEL_WIDTHS(Element)                                                                             \
    template std::vector<std::optional<Element>> kernel_widths<Element>(const std::vector<Index>&);

} // namespace zorm
