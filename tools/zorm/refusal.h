// zorm's own words for a command line that CLI11 refused, one line naming
// the command at its full depth and the help to read:
// "zorm archive list: unknown option --colour (see zorm archive list --help)".
#pragma once

#include "tools/zorm/command_line.h"

#include <CLI/CLI.hpp>

#include <string>

namespace zorm {

// What is wrong is taken from the error's type and from what the parse left
// on each command it named: the words no command took (unknown options, an
// unknown subcommand, arguments too many), the arguments missing, the
// options without their value or with one too many, and the refusals of the
// checks that options carry (RefusedValue), which are said as they are.
std::string refusal(const CLI::App& app, const CLI::ParseError& error, const CommandWords& words);

} // namespace zorm
