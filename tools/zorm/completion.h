// zorm's completion for bash, generated from the same CLI11 definitions its
// help comes from: the subcommands, each one's options and, where the name
// its help gives a value says what it is (PROGRAM, DIR, FILE, ...), the
// values to offer. The package installs the script where bash-completion
// finds it.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zorm {

// Every subcommand of the command, in the order they were added.
std::vector<const CLI::App*> subcommands_of(const CLI::App& command);

// The names of the command's options, as they are given: "-o", "--repeat".
std::vector<std::string> option_names(const CLI::App& command);

std::string bash_completion_script(const CLI::App& app);

} // namespace zorm
