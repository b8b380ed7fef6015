// zorm: the benchmark's front end on Linux. `zorm run` runs the programs and
// writes result.json; `zorm plot` draws data files; `zorm net` recomputes
// their net QUIPS; `zorm verify` checks results against the real kernel;
// `zorm compare` sets results side by side; `zorm report` makes a page of
// them to share; `zorm export` writes them for spreadsheets, pages and
// benchmarking services; `zorm archive` keeps results and follows their
// history.
// Each subcommand registers itself from its folder; this is the front door:
// zorm's own options, the parse, a bad command line refused with a one-line
// message, and what the command says written out.
#include "tools/common/text.h"
#include "tools/zorm/archive/archive_command_line.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/command_line.h"
#include "tools/zorm/compare/compare_command_line.h"
#include "tools/zorm/completion.h"
#include "tools/zorm/draw/plot_command_line.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/export/export_command_line.h"
#include "tools/zorm/refusal.h"
#include "tools/zorm/report/report_command_line.h"
#include "tools/zorm/run/run_command_line.h"
#include "tools/zorm/verify/verify_command_line.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorm {

namespace {

// The subcommands, in the order zorm --help lists them.
constexpr Command (*const registrations[])(CLI::App&) = {
    register_run,     register_plot,   register_net,    register_verify,
    register_compare, register_report, register_export, register_archive,
};

constexpr const char* bash_completion_flag = "--bash-completion";

// zorm's own options and help, which its subcommands' help follows.
void describe_zorm(CLI::App& app)
{
    app.get_formatter()->column_width(help_column);
    app.footer(wrapped_text("zorm SUBCOMMAND --help tells a subcommand's options, what it writes and its exit status.",
                            help_width));
    app.set_version_flag("--version", std::string("zorm ") + build_version + " (revision " + build_revision + ")");
    app.require_subcommand(1);
    const std::string completion_description =
        option_description("Print zorm's completion for bash (the package installs it where bash finds it)");
    app.add_flag(bash_completion_flag, completion_description);
}

// What zorm answers itself (its help, a subcommand's, the version, the
// completion) or the refusal of a bad command line; nothing when the command
// line names a subcommand to run.
std::optional<CommandOutcome> answer_of_zorm(CLI::App& app, int argc, char** argv, const CommandWords& words)
{
    // Printed before parsing: without a subcommand the rest would be refused.
    if (words.size() > 1 && words[1] == bash_completion_flag) {
        if (words.size() > 2)
            return CommandOutcome{exit_bad_command_line,
                                  {},
                                  std::string("zorm: ") + bash_completion_flag +
                                      " takes nothing after it (see zorm --help)\n"};
        return CommandOutcome{exit_done, bash_completion_script(app), {}, true};
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help_or_version) {
        std::ostringstream text;
        const int status = app.exit(help_or_version, text);
        return CommandOutcome{status, text.str(), {}, true};
    } catch (const CLI::ParseError& error) {
        return CommandOutcome{exit_bad_command_line, {}, refusal(app, error, words) + "\n"};
    }
    return std::nullopt;
}

// The one place where what zorm says reaches its streams: the text on
// standard output, the messages on standard error, with their lengths (a NUL
// from a file must not end them) and nothing in them that a terminal would
// obey; a document goes out as it is.
void write_outcome(const CommandOutcome& outcome)
{
    const std::string text = outcome.document ? outcome.text : shown_lines(outcome.text);
    const std::string messages = shown_lines(outcome.messages);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(messages.data(), 1, messages.size(), stderr);
}

// What a command printed must reach its reader: standard output that cannot
// be written (a full disk, /dev/full) fails a command that would have succeeded.
int with_output_written(int status, const std::string& command)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    const std::string reason = std::strerror(errno);
    std::fprintf(stderr, "%s: standard output: cannot write: %s\n", command.c_str(), reason.c_str());
    return status == exit_done || status == exit_some_left_out ? exit_failed : status;
}

// zorm from its command line to its exit status: its own answer, or the
// command's outcome written out; command becomes the command the line names.
int run_zorm(int argc, char** argv, std::string& command)
{
    CLI::App app{"zorm: runs the ZORM performance analyzer repeatably and describes the result", "zorm"};
    describe_zorm(app);
    std::vector<Command> commands;
    for (const auto registration : registrations)
        commands.push_back(registration(app));
    // A reader that goes away (a closed pipe, a gnuplot that dies early) must
    // not take zorm with it: the write then fails, and says so.
    std::signal(SIGPIPE, SIG_IGN);
    const CommandWords words(argv, argv + argc);
    std::optional<CommandOutcome> answer = answer_of_zorm(app, argc, argv, words);
    command = named_command_name(app);
    const CommandOutcome outcome = answer ? std::move(*answer) : run_named(commands, words);
    write_outcome(outcome);
    return with_output_written(outcome.exit_status, command);
}

// Whatever a file or the machine does to zorm, it ends with a line and a
// status, not with an uncaught exception; each said by the command that the
// command line named ("zorm archive add: not enough memory").
int run_to_the_end(int argc, char** argv)
{
    std::string command = "zorm";
    try {
        return run_zorm(argc, argv, command);
    } catch (const std::bad_alloc&) {
        const std::string message = command + ": not enough memory\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
    } catch (const std::exception& error) {
        const std::string message = command + ": " + shown_text(error.what()) + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    return exit_failed;
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    return zorm::run_to_the_end(argc, argv);
}
