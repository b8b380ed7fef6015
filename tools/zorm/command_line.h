// How a subcommand takes its place on zorm's command line. Each folder's
// register_<command>(CLI::App& parent) adds its subcommand, with its options
// and help, to the parent and returns the Command, whose handler runs it once
// the command line has named it. The help's layout, its exit-status footer
// and the checks of values are shared here, so that every subcommand's help
// and refusals read alike.
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/exit_status.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// zorm's whole command line, its own name first.
using CommandWords = std::vector<std::string>;
using CommandHandler = std::function<CommandOutcome(const CommandWords& words)>;

// A subcommand as registered: where it sits on the command line and what runs it.
struct Command {
    CLI::App* app = nullptr;
    CommandHandler run;
};

// Runs the one of the commands that the parsed command line named.
CommandOutcome run_named(const std::vector<Command>& commands, const CommandWords& words);

// A command's name at its full depth, "zorm archive list", and that of the
// deepest command the parsed command line named, which every message of
// the command begins with.
std::string command_name(const CLI::App& command);
std::string named_command_name(const CLI::App& app);

// Lines said by the command: each one begun "zorm compare: ", as every
// message zorm writes to standard error is, when it is not begun so already.
std::string said_by(std::string_view command, std::string_view lines);

// Help fits an 80-column terminal: option names in the first help_column
// columns, their descriptions beside them. CLI11 prints a description as it
// is given, so zorm breaks the lines itself.
inline constexpr std::size_t help_width = 78;
inline constexpr std::size_t help_column = 24;

// A subcommand's one-line summary heads its help and its parent's list of
// subcommands; the details, then its exit statuses, close its own help.
CLI::App* add_command(CLI::App& parent, const char* name, const char* summary, std::string_view details,
                      std::span<const ExitMeaning> exit_meanings);

// "Exit status: 0 drawn, 1 bad input, ..." from the subcommand's table.
std::string exit_status_help(std::span<const ExitMeaning> meanings);

// An option's description, broken to fit beside the option's names.
std::string option_description(std::string_view description);

// An option (a positional one when the name has no dash) or a flag, with its
// description so broken.
CLI::Option* add_described_option(CLI::App* command, const char* name, std::string& value, const char* type_name,
                                  std::string_view description);
CLI::Option* add_described_option(CLI::App* command, const char* name, std::vector<std::string>& values,
                                  const char* type_name, std::string_view description);
CLI::Option* add_described_option(CLI::App* command, const char* name, std::int64_t& value, const char* type_name,
                                  std::string_view description);
CLI::Option* add_described_option(CLI::App* command, const char* name, int& value, const char* type_name,
                                  std::string_view description);
CLI::Option* add_described_flag(CLI::App* command, const char* name, bool& value, std::string_view description);

// The reading subcommands' help says what they refuse to read.
std::string reading_limits();

// Why a value is refused, with the option's label ("--since", or a
// positional's value name, "ID"): "ID \"abc\" is not a whole number". Empty
// when the value is taken; a check may rewrite it into the form it is then
// read in ("010" as "10").
using ValueCheck = std::function<std::string(std::string_view label, std::string& value)>;

// The check of a program's name: one of the five or one of their builds with
// another clock ("analyzer-f64-fine"), else refused, naming the nearest
// ("did you mean analyzer-f64?") and listing them.
std::string program_problem(std::string_view label, std::string& value);
// Why a name is not one of the programs' builds, or empty when it is.
std::string unknown_program(std::string_view name);
// "analyzer-i64, analyzer-f64, ..., each also as its fine-clock build
// (analyzer-i64-fine, ...)"
std::string known_programs();

// The check of a value that is one of a few words: "--format \"mardown\": not
// text, json, markdown or csv; did you mean markdown?"
ValueCheck one_of(std::vector<std::string> words);

// Adds the check to the option of the command. The description, if any,
// follows the value's name in the help ("N:POSITIVE").
CLI::Option* check_value(const CLI::App& command, CLI::Option* option, ValueCheck check,
                         const std::string& description = "");

// A value a check refused: it ends the parse like CLI11's own errors, and
// the refusal is the check's own text, said of the command.
class RefusedValue : public CLI::ParseError {
public:
    RefusedValue(const CLI::App& command, const std::string& refusal);
    const CLI::App& command() const { return *command_; }

private:
    const CLI::App* command_;
};

} // namespace zorm
