// The table of programs: one entry per row of the element-type table, found
// by its name and visited by its element type; and each program's build with
// the fine clock, known by its name.
#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "tests/support/element_test_types.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

namespace zorm {

namespace {

// The fixture holds nothing; it exists so that the suite below can run each typed test once per
// type of ElementTestTypes.
template <typename Element>
class ProgramTableTest : public testing::Test {
};
TYPED_TEST_SUITE(ProgramTableTest, ElementTestTypes);

TYPED_TEST(ProgramTableTest, TheProgramOfARowIsFoundByItsNameWithTheRowsFacts)
{
    const ElementRow<TypeParam>& row = element_row<TypeParam>;
    const ProgramFacts* program = program_named(row.program);
    // ASSERT rather than EXPECT, since the lines below dereference the pointer.
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->program, row.program);
    EXPECT_EQ(program->type_name, row.type_name);
    EXPECT_EQ(program->bytes_per_subinterval, row.bytes_per_subinterval);
    // Both widths are brought to double, so the comparison does not depend on the type either side
    // stores.
    EXPECT_EQ(static_cast<double>(program->grid_width), static_cast<double>(row.grid_width));

    // The type check sits inside the callback and would pass unnoticed if the callback never ran,
    // so the runs are counted as well.
    int visits = 0;
    visit_element_type_of(*program, [&]<typename Visited>() {
        EXPECT_TRUE((std::is_same_v<Visited, TypeParam>));
        ++visits;
    });
    EXPECT_EQ(visits, 1);
}

TYPED_TEST(ProgramTableTest, TheFineClockBuildOfARowsProgramIsNamedForItsClock)
{
    const std::string_view program = element_row<TypeParam>.program;
    const std::string fine = program_with_clock(program, ClockKind::fine);
    EXPECT_EQ(fine, std::string(program) + "-fine");
    // The standard clock adds no suffix: the name comes back as it went in.
    EXPECT_EQ(program_with_clock(program, ClockKind::standard), program);

    // The way back: a build's name splits into the standard program's name and the clock, and a
    // name without the suffix reads as the standard build.
    const ProgramBuild fine_build = program_build_of(fine);
    EXPECT_EQ(fine_build.standard_program, program);
    EXPECT_EQ(fine_build.clock, ClockKind::fine);
    const ProgramBuild standard_build = program_build_of(program);
    EXPECT_EQ(standard_build.standard_program, program);
    EXPECT_EQ(standard_build.clock, ClockKind::standard);
}

TEST(ClockKinds, EachKindHasANameAndASuffixOfItsOwn)
{
    EXPECT_EQ(clock_kind_row(ClockKind::standard).name, "standard");
    EXPECT_EQ(clock_kind_row(ClockKind::fine).name, "fine");
    // Equal suffixes would leave the two builds of a program with one name.
    EXPECT_NE(clock_kind_row(ClockKind::standard).program_suffix, clock_kind_row(ClockKind::fine).program_suffix);
    // A name that is the suffix alone is no build of anything.
    EXPECT_EQ(program_build_of("-fine").clock, ClockKind::standard);
    EXPECT_EQ(program_build_of("").clock, ClockKind::standard);
}

TEST(ProgramTable, OneEntryPerRowInTheTablesOrderAndNoOtherName)
{
    // A set drops duplicates, so its size equals the table's just when no two programs share a
    // name.
    std::set<std::string_view> names;
    std::size_t i = 0;
    for_each_element_type([&]<typename Element>() {
        // i advances once per visited type, which ties entry i of both arrays to the i-th row.
        EXPECT_EQ(program_table[i].program, element_row<Element>.program);
        EXPECT_EQ(program_names[i], element_row<Element>.program);
        names.insert(program_table[i].program);
        ++i;
    });
    EXPECT_EQ(i, program_table.size());
    EXPECT_EQ(names.size(), program_table.size()) << "every program has a name of its own";
    // Near misses: an empty name, a missing or unknown type, wrong case and a trailing space. The
    // lookup must match the whole name exactly; the quotes in the message make the empty name and
    // the space visible.
    for (const std::string_view unknown : {"", "analyzer", "analyzer-i8", "ANALYZER-I64", "analyzer-i64 "})
        EXPECT_EQ(program_named(unknown), nullptr) << '"' << unknown << '"';
}

} // namespace

} // namespace zorm
