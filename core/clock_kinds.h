// The clocks a program can be built with, and how its name tells which. The
// standard programs time with the platform's millisecond tick count; each is
// also built with the fine clock, a counter with sub-microsecond steps, under
// its own name, so that no figure of one kind can pass for the other's. Their
// figures are never compared with each other: the fine clock lets trials be
// timed that the millisecond clock cannot time at all.
#pragma once

#include "core/element_types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

enum class ClockKind { standard, fine };

struct ClockKindRow {
    ClockKind kind;
    std::string_view name;           // as a person or a command line names it
    std::string_view program_suffix; // what the kind adds to a standard program's name
};

inline constexpr std::array<ClockKindRow, 2> clock_kinds{{
    {ClockKind::standard, "standard", ""},
    {ClockKind::fine, "fine", "-fine"},
}};

// The rows stand in the order of the kinds.
constexpr const ClockKindRow& clock_kind_row(ClockKind kind)
{
    return clock_kinds[static_cast<std::size_t>(kind)];
}
static_assert(clock_kind_row(ClockKind::standard).kind == ClockKind::standard &&
              clock_kind_row(ClockKind::fine).kind == ClockKind::fine);

// The kind of that name, if any is: "fine" gives the fine clock.
constexpr std::optional<ClockKind> clock_kind_named(std::string_view name)
{
    for (const ClockKindRow& clock : clock_kinds)
        if (clock.name == name)
            return clock.kind;
    return std::nullopt;
}

// The name of a standard program's build with that clock:
// "analyzer-i16" and the fine clock give "analyzer-i16-fine".
constexpr std::string program_with_clock(std::string_view standard_program, ClockKind kind)
{
    return std::string(standard_program) + std::string(clock_kind_row(kind).program_suffix);
}

// What a program's name says of its build: which standard program it is
// built from, and with which clock. "analyzer-i16-fine" is the fine-clock
// build of "analyzer-i16"; a name without a kind's suffix is a standard one.
struct ProgramBuild {
    std::string_view standard_program;
    ClockKind clock;
};

constexpr ProgramBuild program_build_of(std::string_view program)
{
    const std::string_view fine_suffix = clock_kind_row(ClockKind::fine).program_suffix;
    if (program.size() > fine_suffix.size() && program.ends_with(fine_suffix))
        return {program.substr(0, program.size() - fine_suffix.size()), ClockKind::fine};
    return {program, ClockKind::standard};
}

// Every build's name: the programs of the table in its order, then their
// builds with each other clock kind.
constexpr std::vector<std::string> program_builds()
{
    std::vector<std::string> names;
    for (const ClockKindRow& clock : clock_kinds)
        for (const std::string_view program : program_names)
            names.push_back(program_with_clock(program, clock.kind));
    return names;
}

// The kinds' names, as a choice among them is written: "standard|fine".
constexpr std::string clock_kind_choices()
{
    std::string choices;
    for (const ClockKindRow& clock : clock_kinds) {
        if (!choices.empty())
            choices += '|';
        choices += clock.name;
    }
    return choices;
}

// The facts of the program a build's name names, whichever clock it was
// built with: "analyzer-i16-fine" gives analyzer-i16's; nullptr for a name
// that is no build of a program of the table.
constexpr const ProgramFacts* program_of_build(std::string_view program)
{
    return program_named(program_build_of(program).standard_program);
}

} // namespace zorm
