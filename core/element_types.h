// The table of the element types: for each program the type it computes in,
// its name, the grid its arithmetic probe finds, the bytes it reports per
// subinterval, and the kernel's known results on that grid. Everything that
// lists the programs reads this table; a type that is not in it does not
// compile. A new type is one row here and one file in builds/.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace zorm {

// The list of the element types, in the order the programs are run. A macro,
// because explicit instantiations need the types spelt out:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_SOMETHING) compiles a template once per type.
#define FOR_EACH_ELEMENT_TYPE(apply)                                                                                   \
    apply(std::int64_t) apply(double) apply(float) apply(std::int16_t) apply(std::int32_t)

#define ELEMENT_TYPES_TUPLE_ENTRY(Element) std::tuple<Element>{},
// The same list as a type, for code that walks it at compile time.
using ElementTypes = decltype(std::tuple_cat(FOR_EACH_ELEMENT_TYPE(ELEMENT_TYPES_TUPLE_ENTRY) std::tuple<>{}));
#undef ELEMENT_TYPES_TUPLE_ENTRY

inline constexpr std::size_t element_type_count = std::tuple_size_v<ElementTypes>;

template <typename Element>
inline constexpr bool is_listed_element = []<typename... Listed>(std::tuple<Listed...>*) {
    return (std::is_same_v<Element, Listed> || ...);
}(static_cast<ElementTypes*>(nullptr));

// Calls visit.template operator()<Element>() for every listed type, in order.
template <typename Visitor>
constexpr void for_each_element_type(Visitor&& visit)
{
    [&]<typename... Listed>(std::tuple<Listed...>*) {
        (visit.template operator()<Listed>(), ...);
    }(static_cast<ElementTypes*>(nullptr));
}

// The kernel's result (the width of the final bracket) for n subintervals.
template <typename Element>
struct KnownResult {
    std::int32_t n;
    Element width;
};

template <typename Element>
struct ElementRow {
    std::string_view program;     // the program's name, "analyzer-" and the type's short name
    std::string_view type_name;   // the short name: "i64", "f64", ...
    std::string_view description; // the element type in words
    int apparent_bits;            // what the probe finds: bits of exact whole-number arithmetic
    Element associative_whole;    // and the largest whole number they hold
    Element grid_width;           // the grid the probe derives from them, limited by the Index
    Element grid_height;
    Element max_whole;                                 // the largest usable whole number
    std::int64_t bytes_per_subinterval;                // one Interval, one Element and one Index
    std::array<KnownResult<Element>, 5> known_results; // n = 1, 2, 3, 10, 100
};

template <typename Element>
struct ElementTable {
    static_assert(is_listed_element<Element>, "not an element type of the benchmark: add it to core/element_types.h");
};

// The rows are laid out by hand, one figure of the table per place.
// clang-format off
template <>
struct ElementTable<std::int64_t> {
    static constexpr ElementRow<std::int64_t> row{
        "analyzer-i64", "i64", "signed 64-bit integer", 63, 9223372036854775807,
        1073741824, 1073741824, 1152921504606846975, 84,
        {{{1, 1152921504606846975},
          {2, 576460752840294400},
          {3, 384307168918110208},
          {10, 115292151440474112},
          {100, 11529216105381888}}}};
};

template <>
struct ElementTable<double> {
    static constexpr ElementRow<double> row{
        "analyzer-f64", "f64", "double precision", 53, 9007199254740991.0,
        67108864.0, 134217728.0, 9007199254740991.0, 84,
        {{{1, 9007199254740991.0},
          {2, 4503599660924928.0},
          {3, 3002399790727168.0},
          {10, 900719985033216.0},
          {100, 90072058691584.0}}}};
};

template <>
struct ElementTable<float> {
    static constexpr ElementRow<float> row{
        "analyzer-f32", "f32", "single precision (evaluated in double, stored in single)", 24, 16777215.0f,
        4096.0f, 4096.0f, 16777215.0f, 44,
        {{{1, 16777215.0f}, {2, 8390656.0f}, {3, 5595136.0f}, {10, 1681408.0f}, {100, 171808.0f}}}};
};

template <>
struct ElementTable<std::int16_t> {
    static constexpr ElementRow<std::int16_t> row{
        "analyzer-i16", "i16", "signed 16-bit integer", 15, 32767, 128, 256, 32767, 24,
        {{{1, 32767}, {2, 16448}, {3, 11008}, {10, 3392}, {100, 454}}}};
};

template <>
struct ElementTable<std::int32_t> {
    static constexpr ElementRow<std::int32_t> row{
        "analyzer-i32", "i32", "signed 32-bit integer", 31, 2147483647, 32768, 65536, 2147483647, 44,
        {{{1, 2147483647}, {2, 1073758208}, {3, 715849728}, {10, 214777856}, {100, 21507328}}}};
};
// clang-format on

template <typename Element>
inline constexpr const ElementRow<Element>& element_row = ElementTable<Element>::row;

// What code that knows a program by its name needs of it: the facts of its
// row that do not depend on the element type.
struct ProgramFacts {
    std::string_view program;           // "analyzer-i64"
    std::string_view type_name;         // "i64"
    std::int64_t bytes_per_subinterval; // as the Memory column reports it
    std::int64_t grid_width;            // every size the program times lies below it
};

// The programs in the table's order, one entry per row.
inline constexpr std::array<ProgramFacts, element_type_count> program_table = [] {
    std::array<ProgramFacts, element_type_count> table{};
    std::size_t i = 0;
    for_each_element_type([&]<typename Element>() {
        const ElementRow<Element>& row = element_row<Element>;
        table[i++] = {row.program, row.type_name, row.bytes_per_subinterval, static_cast<std::int64_t>(row.grid_width)};
    });
    return table;
}();

// The programs' names in the table's order, for code that needs no more.
inline constexpr std::array<std::string_view, element_type_count> program_names = [] {
    std::array<std::string_view, element_type_count> names{};
    for (std::size_t i = 0; i < element_type_count; ++i)
        names[i] = program_table[i].program;
    return names;
}();

// The program of that name, or nullptr when there is none.
constexpr const ProgramFacts* program_named(std::string_view name)
{
    for (const ProgramFacts& facts : program_table)
        if (facts.program == name)
            return &facts;
    return nullptr;
}

// Calls visit.template operator()<Element>() with the program's element type.
template <typename Visitor>
constexpr void visit_element_type_of(const ProgramFacts& program, Visitor&& visit)
{
    for_each_element_type([&]<typename Element>() {
        if (element_row<Element>.program == program.program)
            visit.template operator()<Element>();
    });
}

} // namespace zorm
