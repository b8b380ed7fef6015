#include "tools/zorm/refusal.h"

#include "tools/common/text.h"
#include "tools/zorm/completion.h"
#include "tools/zorm/suggestion.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zorm {

namespace {

// The commands the command line named, zorm first: zorm, archive, list.
using Chain = std::vector<const CLI::App*>;

Chain named_chain(const CLI::App& app)
{
    Chain chain{&app};
    for (std::vector<CLI::App*> named = app.get_subcommands(); !named.empty(); named = chain.back()->get_subcommands())
        chain.push_back(named.front());
    return chain;
}

// What is wrong, and the command of the chain it is said of.
struct Fault {
    std::size_t command = 0;
    std::string what;
};

// A fault of a command is said of the deepest command after it that passes
// what it does not know on to it (archive's subcommands pass theirs to archive).
Fault said_of(const Chain& chain, std::size_t command, const std::string& what)
{
    while (command + 1 < chain.size() && chain[command + 1]->get_fallthrough())
        ++command;
    return {command, what};
}

// An option as the refusal names it: "--repeat", or a positional's value, "FILE".
std::string label(const CLI::Option& option)
{
    return option.get_positional() ? option.get_type_name() : option.get_name();
}

std::string listed(const std::vector<std::string>& items, bool quoted)
{
    std::vector<std::string> shown;
    shown.reserve(items.size());
    for (const std::string& item : items)
        shown.push_back(quoted ? "\"" + item + "\"" : item);
    return joined(shown, ", ");
}

std::vector<std::string> subcommand_list(const CLI::App& command)
{
    std::vector<std::string> names;
    for (const CLI::App* subcommand : subcommands_of(command))
        names.push_back(subcommand->get_name());
    return names;
}

std::string subcommand_names(const CLI::App& command)
{
    return joined(subcommand_list(command), ", ");
}

// The options a command of the chain takes: its own, and those of the
// commands it passes what it does not know on to.
std::vector<std::string> options_taken(const Chain& chain, std::size_t command)
{
    std::vector<std::string> names = option_names(*chain[command]);
    for (std::size_t i = command; i > 0 && chain[i]->get_fallthrough(); --i) {
        const std::vector<std::string> passed_on = option_names(*chain[i - 1]);
        names.insert(names.end(), passed_on.begin(), passed_on.end());
    }
    return names;
}

// " (did you mean run?)" of an unknown subcommand.
std::string suggested_subcommand(const std::string& word, const CLI::App& command)
{
    const std::string suggestion = did_you_mean(word, subcommand_list(command));
    return suggestion.empty() ? std::string() : " (" + suggestion + ")";
}

// "; did you mean --repeat?" of an unknown option; of several, each that
// has a near one: "; did you mean --repeat for --repat, --quiet for --quite?"
std::string suggested_options(const std::vector<std::string>& unknown, const std::vector<std::string>& known)
{
    if (unknown.size() == 1) {
        const std::string suggestion = did_you_mean(unknown.front(), known);
        return suggestion.empty() ? std::string() : "; " + suggestion;
    }
    std::vector<std::string> suggestions;
    for (const std::string& option : unknown)
        if (const std::vector<std::string> closest = closest_words(option, known); !closest.empty())
            suggestions.push_back(alternatives(closest) + " for " + option);
    return suggestions.empty() ? std::string() : "; did you mean " + joined(suggestions, ", ") + "?";
}

// The words a command left untaken, in their order: options ("--fast" of
// "--fast=yes") and, once "--" ends the options or for any other word,
// arguments; whether an argument came before any option.
struct Untaken {
    std::vector<std::string> options;
    std::vector<std::string> arguments;
    bool argument_first = false;
    bool options_ended = false; // by a "--" that no command took
};

Untaken untaken_words(const CLI::App& command)
{
    Untaken untaken;
    for (const std::string& word : command.remaining(false)) {
        if (!untaken.options_ended && word == "--") {
            untaken.options_ended = true;
        } else if (!untaken.options_ended && word.size() > 1 && word[0] == '-') {
            untaken.options.push_back(word.substr(0, word.find('=')));
        } else {
            untaken.argument_first = untaken.argument_first || untaken.options.empty();
            untaken.arguments.push_back(word);
        }
    }
    return untaken;
}

// Words no command took: where a subcommand was to come, an unknown
// subcommand; else unknown options first, then arguments too many.
std::optional<Fault> untaken_fault(const Chain& chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i) {
        Untaken untaken = untaken_words(*chain[i]);
        if (untaken.options.empty() && untaken.arguments.empty() && untaken.options_ended)
            untaken.arguments.push_back("--");
        if (untaken.options.empty() && untaken.arguments.empty())
            continue;
        const std::size_t said = said_of(chain, i, "").command;
        const CLI::App& command = *chain[said];
        const std::string first = untaken.arguments.empty() ? std::string() : untaken.arguments.front();
        if (untaken.argument_first && !subcommands_of(command).empty())
            return said_of(chain, i,
                           "unknown subcommand \"" + first + "\"" + suggested_subcommand(first, command) +
                               ": the subcommands are " + subcommand_names(command));
        if (!untaken.options.empty())
            return said_of(chain, i,
                           (untaken.options.size() == 1 ? "unknown option " : "unknown options ") +
                               listed(untaken.options, false) +
                               suggested_options(untaken.options, options_taken(chain, said)));
        return said_of(chain, i,
                       (untaken.arguments.size() == 1 ? "unexpected argument " : "unexpected arguments ") +
                           listed(untaken.arguments, true));
    }
    return std::nullopt;
}

// An argument the command needs that did not come, or its subcommand,
// looked for in the order CLI11 asks for them.
std::optional<Fault> missing_fault(const Chain& chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (const CLI::Option* option : chain[i]->get_options())
            if (option->get_required() && option->count() == 0)
                return said_of(chain, i, "no " + label(*option) + " given");
        if (chain[i]->get_require_subcommand_min() > 0 && chain[i]->get_subcommands().empty())
            return Fault{i, "no subcommand given: the subcommands are " + subcommand_names(*chain[i])};
    }
    return std::nullopt;
}

// An option given without its value, which can only be the last word of the
// command line; else one given more often than it takes a value.
std::optional<Fault> value_count_fault(const Chain& chain, const CommandWords& words)
{
    const std::string last = words.empty() ? std::string() : words.back();
    const std::string name = last.substr(0, last.find('='));
    if (name.starts_with('-') && (last == name || last == name + "="))
        for (std::size_t i = chain.size(); i-- > 0;) {
            const CLI::Option* option = chain[i]->get_option_no_throw(name);
            if (option != nullptr && !option->get_positional() && option->get_items_expected_max() > 0)
                return said_of(chain, i, option->get_name() + " needs a value, " + option->get_type_name());
        }
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (const CLI::Option* option : chain[i]->get_options())
            if (option->get_items_expected_max() > 0 &&
                option->count() > static_cast<std::size_t>(option->get_items_expected_max()))
                return said_of(chain, i, option->get_name() + " takes one value, " + option->get_type_name());
    return std::nullopt;
}

bool reads_as_flag(const CLI::Option& option)
{
    try {
        static_cast<void>(option.as<bool>());
        return true;
    } catch (const CLI::ConversionError&) {
        return false;
    }
}

// A value CLI11 could not convert: zorm's values are checked before, so it
// is a flag's ("--json=maybe").
std::optional<Fault> conversion_fault(const Chain& chain)
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (const CLI::Option* option : chain[i]->get_options())
            if (option->get_items_expected_max() == 0 && option->count() > 0 && !reads_as_flag(*option))
                return said_of(chain, i, option->get_name() + " takes no value");
    return std::nullopt;
}

std::optional<std::size_t> place_in(const Chain& chain, const CLI::App& command)
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i] == &command)
            return i;
    return std::nullopt;
}

Fault fault_of(const Chain& chain, const CLI::ParseError& error, const CommandWords& words)
{
    std::optional<Fault> fault = untaken_fault(chain);
    if (const auto* refused = dynamic_cast<const RefusedValue*>(&error); !fault && refused != nullptr)
        fault = said_of(chain, place_in(chain, refused->command()).value_or(chain.size() - 1), refused->what());
    if (!fault && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
        fault = missing_fault(chain);
    if (!fault && dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr)
        fault = value_count_fault(chain, words);
    if (!fault && dynamic_cast<const CLI::ConversionError*>(&error) != nullptr)
        fault = conversion_fault(chain);
    // Anything else CLI11 may find is said in its own words.
    return fault.value_or(Fault{chain.size() - 1, error.what()});
}

} // namespace

std::string refusal(const CLI::App& app, const CLI::ParseError& error, const CommandWords& words)
{
    const Chain chain = named_chain(app);
    const Fault fault = fault_of(chain, error, words);
    const std::string name = command_name(*chain[fault.command]);
    // The words of the command line it quotes stay on the refusal's one line.
    return shown_text(name + ": " + fault.what + " (see " + name + " --help)");
}

} // namespace zorm
