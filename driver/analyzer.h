// The program's entry: runs the phases of a benchmark once each, in order,
// and returns the exit status. Each program calls it for its Element.
#pragma once

#include "core/element.h"

namespace zorm {

template <ElementType Element>
int run_analyzer(int argc, char** argv);

// The definition is compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_ANALYZER) beside it.
#define INSTANTIATE_RUN_ANALYZER(Element) template int run_analyzer<Element>(int, char**);

} // namespace zorm
