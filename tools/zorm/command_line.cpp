/*
 * Builds the shared parts of zorm's command line: commands with wrapped help, options whose values
 * are checked while CLI11 parses, and the wording of messages and refusals. A value passes as text
 * through check_value's transform, which refuses an empty one, then asks the option's own check,
 * and throws RefusedValue when either gives a reason. After the parse, run_named looks for the
 * command CLI11 marked as parsed and calls its handler. Checks and refusals hold pointers to the
 * CLI::App objects, which must therefore outlive the parse and the handling of its errors.
 */
#include "tools/zorm/command_line.h"

#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "driver/run_values.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/suggestion.h"

#include <algorithm>
#include <utility>

namespace zorm {

namespace {

// No value of zorm's may be empty: an empty one is a variable that a script
// left unset ("--memory $CAP"), and taking it as no value would run
// differently from what the script meant (uncapped). check_value asks this
// before its own check, so that every option refuses an empty value alike.
std::string empty_value_refusal(std::string_view label, const std::string& value)
{
    if (!value.empty())
        return "";
    // The dash tells the two kinds of label apart: "--memory" gives "--memory: an empty value;
    // give one, or leave it out", while the message for a positional "ID" stops after "give one".
    return std::string(label) + ": an empty value; give one" + (label.starts_with('-') ? ", or leave it out" : "");
}

// Attaches a check that accepts whatever reaches it, which leaves the empty value, tested by
// check_value itself, as the one thing refused.
CLI::Option* refuse_empty_values(const CLI::App& command, CLI::Option* option)
{
    return check_value(command, option, [](std::string_view, std::string&) { return std::string(); });
}

template <typename Value>
CLI::Option* add_option_described(CLI::App* command, const char* name, Value& value, const char* type_name,
                                  std::string_view description)
{
    // The type name is set before the check is attached, because check_value reads a positional's
    // label from it at that moment.
    return refuse_empty_values(*command,
                               command->add_option(name, value, option_description(description))->type_name(type_name));
}

} // namespace

CommandOutcome run_named(const std::vector<Command>& commands, const CommandWords& words)
{
    for (const Command& command : commands)
        if (command.app->parsed())
            return command.run(words);
    // The parse requires a subcommand: this is only ever reached by a fault of zorm's own.
    return {exit_bad_command_line, {}, "zorm: no subcommand given (see zorm --help)\n"};
}

// Climbs to the app without a parent, then joins the names from there down.
std::string command_name(const CLI::App& command)
{
    const CLI::App* parent = command.get_parent();
    return parent == nullptr ? command.get_name() : command_name(*parent) + " " + command.get_name();
}

std::string named_command_name(const CLI::App& app)
{
    const CLI::App* command = &app;
    // Without arguments, get_subcommands returns the subcommands that were parsed, so each step
    // goes one level down, and the loop ends where none was named. With no subcommand at all the
    // result is the app's own name.
    for (std::vector<CLI::App*> named = app.get_subcommands(); !named.empty(); named = command->get_subcommands())
        command = named.front();
    return command_name(*command);
}

// Ends each line with a newline, given or not: "a\nb" said by "zorm compare" becomes "zorm
// compare: a\nzorm compare: b\n". Empty input gives an empty string, so callers need not ask first
// whether there is anything to say.
std::string said_by(std::string_view command, std::string_view lines)
{
    const std::string prefix = std::string(command) + ": ";
    std::string said;
    std::size_t start = 0;
    while (start < lines.size()) {
        // On a last line without a newline, find returns npos, which min cuts to the length; start
        // then passes the end and the loop stops.
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string_view line = lines.substr(start, end - start);
        said += (line.starts_with(prefix) ? "" : prefix) + std::string(line) + "\n";
        start = end + 1;
    }
    return said;
}

std::string exit_status_help(std::span<const ExitMeaning> meanings)
{
    std::string text = "Exit status:";
    for (std::size_t i = 0; i < meanings.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::to_string(meanings[i].status) + " " + std::string(meanings[i].meaning);
    return text + ".";
}

CLI::App* add_command(CLI::App& parent, const char* name, const char* summary, std::string_view details,
                      std::span<const ExitMeaning> exit_meanings)
{
    CLI::App* command = parent.add_subcommand(name, summary);
    command->footer(wrapped_text(std::string(details) + "\n\n" + exit_status_help(exit_meanings), help_width));
    return command;
}

std::string option_description(std::string_view description)
{
    return wrapped_text(description, help_width - help_column);
}

CLI::Option* add_described_option(CLI::App* command, const char* name, std::string& value, const char* type_name,
                                  std::string_view description)
{
    return add_option_described(command, name, value, type_name, description);
}

// CLI11 runs the check on each value of the list, so one empty name among several is enough for a
// refusal.
CLI::Option* add_described_option(CLI::App* command, const char* name, std::vector<std::string>& values,
                                  const char* type_name, std::string_view description)
{
    return add_option_described(command, name, values, type_name, description);
}

CLI::Option* add_described_option(CLI::App* command, const char* name, std::int64_t& value, const char* type_name,
                                  std::string_view description)
{
    return add_option_described(command, name, value, type_name, description);
}

CLI::Option* add_described_option(CLI::App* command, const char* name, int& value, const char* type_name,
                                  std::string_view description)
{
    return add_option_described(command, name, value, type_name, description);
}

CLI::Option* add_described_flag(CLI::App* command, const char* name, bool& value, std::string_view description)
{
    return command->add_flag(name, value, option_description(description));
}

std::string reading_limits()
{
    return "Only regular files are read, of at most " + whole_bytes_text(read_limit_bytes) +
           " each (a FIFO, a device or a folder is refused, naming its kind); a RESULTS file of at most " +
           std::to_string(sample_capacity) + " data lines, as many as a run writes, of at most " +
           std::to_string(results_line_limit) + " bytes each; a result.json of at most " +
           std::to_string(result_value_limit) + " JSON values, nested at most " + std::to_string(result_depth_limit) +
           " levels deep.";
}

std::string known_programs()
{
    std::string list;
    for (const std::string_view name : program_names)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list + ", each also as its fine-clock build (" + program_with_clock(program_names.front(), ClockKind::fine) +
           ", ...)";
}

// The nearest name is sought among program_builds(), and the parenthesis is left out when there is
// no suggestion.
std::string unknown_program(std::string_view name)
{
    if (program_of_build(name) != nullptr)
        return {};
    const std::string suggestion = did_you_mean(name, program_builds());
    return "unknown program \"" + std::string(name) + "\"" + (suggestion.empty() ? "" : " (" + suggestion + ")") +
           ": the programs are " + known_programs();
}

std::string program_problem(std::string_view, std::string& value)
{
    return unknown_program(value);
}

// The returned check owns the list, so it outlives the caller's vector. The match is exact, case
// included: "JSON" is refused where "json" is listed.
ValueCheck one_of(std::vector<std::string> words)
{
    return [words = std::move(words)](std::string_view label, std::string& value) {
        if (std::find(words.begin(), words.end(), value) != words.end())
            return std::string();
        const std::string suggestion = did_you_mean(value, words);
        return std::string(label) + " \"" + value + "\": not " + alternatives(words) +
               (suggestion.empty() ? "" : "; " + suggestion);
    };
}

CLI::Option* check_value(const CLI::App& command, CLI::Option* option, ValueCheck check, const std::string& description)
{
    // A positional is named by its value's name ("ID"), an option by itself ("--since").
    const std::string label = option->get_positional() ? option->get_type_name() : option->get_name();
    const CLI::App* owner = &command;
    // A transform, not a check: CLI11 then reads the value as the check left it.
    return option->transform(CLI::Validator(
        [owner, label, check = std::move(check)](std::string& value) {
            // An empty value does not reach the option's check, which can count on at least one
            // character.
            std::string refusal = empty_value_refusal(label, value);
            if (refusal.empty())
                refusal = check(label, value);
            // Thrown rather than returned: CLI11 would wrap a returned text in a ValidationError
            // of its own, and the command that refused would be lost.
            if (!refusal.empty())
                throw RefusedValue(*owner, refusal);
            return std::string();
        },
        description));
}

RefusedValue::RefusedValue(const CLI::App& command, const std::string& refusal)
    : CLI::ParseError("RefusedValue", refusal, CLI::ExitCodes::ValidationError), command_(&command)
{
}

} // namespace zorm
