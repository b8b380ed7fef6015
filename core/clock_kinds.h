// The clocks a program can be built with, and how its name tells which. The
// standard programs time with the platform's millisecond tick count; each is
// also built with the fine clock, a counter with sub-microsecond steps, under
// its own name, so that no figure of one kind can pass for the other's. Their
// figures are never compared with each other: the fine clock lets trials be
// timed that the millisecond clock cannot time at all.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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

} // namespace zorm
