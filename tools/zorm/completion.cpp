/*
 * Turns a CLI11 command tree into the text of a bash completion script. The tree is flattened into
 * a list of command paths, and that list is written out twice: first as a case that works out
 * which subcommand the typed words name, then as one branch per subcommand that offers its
 * options, values or positional arguments. What to offer for a value is decided from its type name
 * alone, and then rendered as a single bash command. Names and words taken from the definitions
 * pass through one quoting function before they enter the script. The tree is only read, and must
 * be fully defined before the script is asked for.
 */
#include "tools/zorm/completion.h"

#include "core/clock_kinds.h"
#include "core/element_types.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace zorm {

namespace {

// What a value is, by the name the help gives it.
enum class ValueKind { unguessable, words, folders, paths };

// The words matter only for ValueKind::words. A default-constructed value offers nothing, which is
// also the start value for a command without positionals.
struct ValueCompletion {
    ValueKind kind = ValueKind::unguessable;
    std::vector<std::string> words;
};

// The words of a value named by its choices, "text|json|markdown|csv": those
// in lower case, which are given as they are ("K|none" offers "none").
std::vector<std::string> chosen_words(const std::string& type_name)
{
    std::vector<std::string> words;
    if (type_name.find('|') == std::string::npos)
        return words;
    // The bound is <= so that an empty last part is still visited; the step past the end stops the
    // loop. For "K|none", start goes 0, 2, 7: "K" is dropped, "none" is kept, and 7 exceeds the
    // size of 6.
    for (std::size_t start = 0; start <= type_name.size();) {
        const std::size_t end = std::min(type_name.find('|', start), type_name.size());
        const std::string word = type_name.substr(start, end - start);
        // Only the first character decides. The cast is needed because islower is undefined for
        // negative char values.
        if (!word.empty() && std::islower(static_cast<unsigned char>(word.front())) != 0)
            words.push_back(word);
        start = end + 1;
    }
    return words;
}

// Exact names are tried before the split at "|", and the first match wins. A type name that
// matches nothing here yields an unguessable value, so a new name in the help has to be added here
// before it is completed.
ValueCompletion value_completion(const std::string& type_name)
{
    // The standard names, which --clock turns into any clock's builds.
    if (type_name == "PROGRAM")
        return {ValueKind::words, {program_names.begin(), program_names.end()}};
    if (type_name == "CLOCK") {
        std::vector<std::string> kinds;
        kinds.reserve(clock_kinds.size());
        for (const ClockKindRow& clock : clock_kinds)
            kinds.emplace_back(clock.name);
        return {ValueKind::words, kinds};
    }
    // A name without "|", or one whose choices all start with something other than a lower-case
    // letter, gives no words and falls through to the tests below.
    if (std::vector<std::string> words = chosen_words(type_name); !words.empty())
        return {ValueKind::words, std::move(words)};
    if (type_name == "DIR")
        return {ValueKind::folders, {}};
    if (type_name == "FILE" || type_name == "RESULTS" || type_name == "RESULT" || type_name == "PICTURE")
        return {ValueKind::paths, {}};
    return {}; // counts, byte counts, sizes: nothing to offer
}

// A word as bash reads it back unchanged: single-quoted, a quote in it
// closed, escaped and reopened.
std::string shell_quoted(std::string_view word)
{
    // For example, it's becomes 'it'\''s'. An empty word becomes '', which bash still counts as
    // one argument.
    std::string text = "'";
    for (const char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Each word brings its own leading space, so the result can be appended directly after "$cur", and
// an empty list adds nothing.
std::string quoted_words(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += " " + shell_quoted(word);
    return text;
}

// The bash lines that offer a value of that kind for the word being completed.
std::string offer(const ValueCompletion& completion)
{
    switch (completion.kind) {
    case ValueKind::words:
        return "_zorm_offer_words \"$cur\"" + quoted_words(completion.words);
    case ValueKind::folders:
        return "_zorm_offer_paths -d \"$cur\"";
    case ValueKind::paths:
        return "_zorm_offer_paths -f \"$cur\"";
    case ValueKind::unguessable:
        break;
    }
    // The do-nothing command rather than an empty string: the line may stand alone in an else
    // branch, and bash rejects an empty one.
    return ":";
}

std::vector<std::string> names_of(const std::vector<const CLI::App*>& commands)
{
    std::vector<std::string> names;
    names.reserve(commands.size());
    for (const CLI::App* command : commands)
        names.push_back(command->get_name());
    return names;
}

// A subcommand by the words that name it ("archive add"), and the words of
// the one it belongs to ("archive"; empty for zorm's own).
struct CommandPath {
    std::string words;
    std::string parent;
    const CLI::App* command;
};

// Depth first, with a command ahead of its own subcommands: "archive", then "archive add". The
// entries point into the CLI11 tree, so they are valid only as long as the app is.
void collect_paths(const CLI::App& parent, const std::string& parent_words, std::vector<CommandPath>& paths)
{
    for (const CLI::App* command : subcommands_of(parent)) {
        const std::string words = parent_words.empty() ? command->get_name() : parent_words + " " + command->get_name();
        paths.push_back({words, parent_words, command});
        collect_paths(*command, words, paths);
    }
}

// Completion within one subcommand: an option's value after the option,
// the options after "-", and else its positional arguments, or the names of
// its own subcommands.
std::string subcommand_case(const CommandPath& path)
{
    const CLI::App& command = *path.command;
    // The pattern is quoted, so a path with a space such as 'archive add' matches as one literal
    // string. It must equal the text the script assigns to subcommand.
    std::string text = "        " + shell_quoted(path.words) + ")\n            case $prev in\n";
    ValueCompletion positional;
    // Subcommand names are only the starting value: a positional argument found in the loop below
    // replaces them.
    if (const std::vector<const CLI::App*> own = subcommands_of(command); !own.empty())
        positional = {ValueKind::words, names_of(own)};
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) {
            // Each positional overwrites the one before, so the last one declared decides what is
            // offered for all positions.
            positional = value_completion(option->get_type_name());
            continue;
        }
        // Without a branch for the flag, the word after it is completed like any other, as an
        // option or a positional.
        if (option->get_items_expected_max() == 0)
            continue; // a flag: it takes no value
        std::string names;
        for (const std::string& name : option->get_snames())
            names += (names.empty() ? "" : "|") + shell_quoted("-" + name);
        for (const std::string& name : option->get_lnames())
            names += (names.empty() ? "" : "|") + shell_quoted("--" + name);
        // One branch covers all spellings, as in '-o'|'--out'). The return keeps the positional
        // offers below from being added, so an option whose value can't be guessed offers nothing
        // at all.
        text +=
            "                " + names + ") " + offer(value_completion(option->get_type_name())) + "; return 0 ;;\n";
    }
    text += "            esac\n"
            "            if [[ $cur == -* ]]; then\n"
            "                _zorm_offer_words \"$cur\"" +
            quoted_words(option_names(command)) +
            "\n"
            "            else\n"
            "                " +
            offer(positional) +
            "\n"
            "            fi\n"
            "            ;;\n";
    return text;
}

} // namespace

std::vector<const CLI::App*> subcommands_of(const CLI::App& command)
{
    // The filter that accepts everything is needed: without one, CLI11 returns the subcommands
    // that were parsed from a command line, not those defined.
    return command.get_subcommands([](const CLI::App*) { return true; });
}

std::vector<std::string> option_names(const CLI::App& command)
{
    std::vector<std::string> names;
    // CLI11 stores names without their dashes, so they are put back here. Purely positional
    // arguments have no such name and are skipped.
    for (const CLI::Option* option : command.get_options())
        if (option->nonpositional()) {
            for (const std::string& name : option->get_snames())
                names.push_back("-" + name);
            for (const std::string& name : option->get_lnames())
                names.push_back("--" + name);
        }
    return names;
}

std::string bash_completion_script(const CLI::App& app)
{
    const std::vector<std::string> command_names = names_of(subcommands_of(app));
    std::vector<CommandPath> paths;
    collect_paths(app, "", paths);

    // For "--out=DIR" with the cursor in DIR, prev is "=" and is moved back to "--out", so the
    // option's branch matches. With the cursor right after "=", cur is the "=" itself and is
    // emptied, while prev is already "--out".
    std::string script = "# bash completion for zorm, generated from its command line's definitions\n"
                         "# (zorm --bash-completion). No word of the command line is ever evaluated:\n"
                         "# words are matched as plain text and paths come from compgen.\n"
                         "\n"
                         "# Offers those of the words after the first that begin with it.\n"
                         "_zorm_offer_words() {\n"
                         "    local cur=$1 word\n"
                         "    shift\n"
                         "    for word in \"$@\"; do\n"
                         "        [[ $word == \"$cur\"* ]] && COMPREPLY+=(\"$word\")\n"
                         "    done\n"
                         "    return 0\n"
                         "}\n"
                         "\n"
                         "# Offers folders (-d) or files and folders (-f) whose names begin with $2.\n"
                         "_zorm_offer_paths() {\n"
                         "    compopt -o filenames 2>/dev/null || true # only within a completion\n"
                         "    mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen \"$1\" -- \"$2\")\n"
                         "    return 0\n"
                         "}\n"
                         "\n"
                         "_zorm() {\n"
                         "    local cur=${COMP_WORDS[COMP_CWORD]} prev='' subcommand='' i\n"
                         "    COMPREPLY=()\n"
                         "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                         "    # \"--out=DIR\" comes as the words \"--out\", \"=\" and \"DIR\".\n"
                         "    if [[ $cur == '=' ]]; then\n"
                         "        cur=''\n"
                         "    elif [[ $prev == '=' ]] && ((COMP_CWORD > 1)); then\n"
                         "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
                         "    fi\n"
                         "    # The subcommand, and the subcommand of it (\"archive add\"), named so far.\n"
                         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                         "        case \"$subcommand/${COMP_WORDS[i]}\" in\n";
    // The key joins the path so far and the next word: "/archive" sets 'archive', then
    // "archive/add" sets 'archive add'. Words that match no key, such as options and their values,
    // leave the subcommand as it was.
    for (const CommandPath& path : paths)
        script += "            " + shell_quoted(path.parent + "/" + path.command->get_name()) +
                  ") subcommand=" + shell_quoted(path.words) + " ;;\n";
    script += "        esac\n"
              "    done\n"
              "    case $subcommand in\n"
              "        '')\n"
              "            if [[ $cur == -* ]]; then\n"
              "                _zorm_offer_words \"$cur\"" +
              quoted_words(option_names(app)) +
              "\n"
              "            else\n"
              "                _zorm_offer_words \"$cur\"" +
              quoted_words(command_names) +
              "\n"
              "            fi\n"
              "            ;;\n";
    // Uses the same list as the loop above, so each value that subcommand can be given there has
    // its branch here.
    for (const CommandPath& path : paths)
        script += subcommand_case(path);
    script += "    esac\n"
              "    return 0\n"
              "}\n"
              "\n"
              "complete -F _zorm zorm\n";
    return script;
}

} // namespace zorm
