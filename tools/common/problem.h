// How a step that can fail says why. A step that only acts returns a Problem:
// empty when it succeeded, otherwise one message naming the file (and line or
// field) and what is wrong. A step that gives a value returns it Checked: the
// value when it succeeded, otherwise the Problem that kept it from one.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace zorm {

// What a caller may do differently about a problem. Code tells problems apart
// by this, never by their wording, which is free to change.
enum class ProblemKind {
    other,           // everything no caller treats apart
    gnuplot_missing, // no gnuplot to run: a picture is left out, which need not fail what drew it
};

// A problem's message with its kind. It is the message's text, so that it is
// built, joined and printed as text is; what is built from it is text again,
// of no kind. Whether there is a problem at all is whether the text is empty.
struct Problem : std::string {
    ProblemKind kind = ProblemKind::other;

    Problem() = default;
    Problem(std::string text) : std::string(std::move(text)) {}
    Problem(const char* text) : std::string(text) {}
    Problem(std::string text, ProblemKind problem_kind) : std::string(std::move(text)), kind(problem_kind) {}
};

// For GoogleTest's messages: a Problem is shown as the text it is.
inline void PrintTo(const Problem& problem, std::ostream* stream)
{
    *stream << '"' << static_cast<const std::string&>(problem) << '"';
}

template <typename Value>
struct Checked {
    std::optional<Value> value{};
    Problem problem{}; // empty whenever value is set
};

} // namespace zorm
