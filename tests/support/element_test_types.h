// The element types of the table in core/element_types.h as GoogleTest's list
// of types: TYPED_TEST_SUITE(Suite, ElementTestTypes) runs once per program.
#pragma once

#include "core/element_types.h"

#include <gtest/gtest.h>

namespace zorm {

template <typename Tuple>
struct TestTypesOf;
template <typename... Listed>
struct TestTypesOf<std::tuple<Listed...>> {
    using type = testing::Types<Listed...>;
};

using ElementTestTypes = TestTypesOf<ElementTypes>::type;

} // namespace zorm
