// How a step that can fail says why: empty when it succeeded, otherwise one
// message naming the file (and line or field) and what is wrong.
#pragma once

#include <string>

namespace zorm {

using Problem = std::string;

} // namespace zorm
