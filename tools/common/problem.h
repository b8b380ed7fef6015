// How a step that can fail says why. A step that only acts returns a Problem:
// empty when it succeeded, otherwise one message naming the file (and line or
// field) and what is wrong. A step that gives a value returns it Checked: the
// value when it succeeded, otherwise the Problem that kept it from one.
#pragma once

#include <optional>
#include <string>

namespace zorm {

using Problem = std::string;

template <typename Value>
struct Checked {
    std::optional<Value> value{};
    Problem problem{}; // empty whenever value is set
};

} // namespace zorm
