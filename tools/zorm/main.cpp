// zorm: the benchmark's front end on Linux. `zorm run` runs the programs and
// writes result.json; `zorm plot` draws data files; `zorm net` recomputes
// their net QUIPS; `zorm verify` checks results against the real kernel;
// `zorm compare` sets results side by side. A bad command line is refused
// with a one-line message.
#include "tools/common/text.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/check/verify.h"
#include "tools/zorm/completion.h"
#include "tools/zorm/compare/compare.h"
#include "tools/zorm/draw/plot_commands.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/run/run_command.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

namespace {

// Help fits an 80-column terminal: option names in the first help_column
// columns, their descriptions beside them. CLI11 prints a description as it
// is given, so zorm breaks the lines itself.
constexpr std::size_t help_width = 78;
constexpr std::size_t help_column = 24;

constexpr const char* bash_completion_flag = "--bash-completion";

// An option of a subcommand, its description broken to fit beside the names.
template <typename Value>
CLI::Option* add_described_option(CLI::App* command, const char* name, Value& value, const char* type_name,
                                  std::string_view description)
{
    return command->add_option(name, value, wrapped_text(description, help_width - help_column))->type_name(type_name);
}

// "Exit status: 0 drawn, 1 bad input, ..." from the subcommand's table.
std::string exit_status_help(std::span<const ExitMeaning> meanings)
{
    std::string text = "Exit status:";
    for (std::size_t i = 0; i < meanings.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::to_string(meanings[i].status) + " " + std::string(meanings[i].meaning);
    return text + ".";
}

// A subcommand's one-line summary heads its help and zorm's list of
// subcommands; the details, then its exit statuses, close its own help.
CLI::App* add_command(CLI::App& app, const char* name, const char* summary, std::string_view details,
                      std::span<const ExitMeaning> exit_meanings)
{
    CLI::App* command = app.add_subcommand(name, summary);
    command->footer(wrapped_text(std::string(details) + "\n\n" + exit_status_help(exit_meanings), help_width));
    return command;
}

std::vector<const CLI::App*> subcommands_of(const CLI::App& app)
{
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// The subcommand the word names, or nullptr.
const CLI::App* subcommand_named(const CLI::App& app, const std::string& word)
{
    for (const CLI::App* command : subcommands_of(app))
        if (command->check_name(word))
            return command;
    return nullptr;
}

std::string subcommand_names(const CLI::App& app)
{
    std::string names;
    for (const CLI::App* command : subcommands_of(app))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

// Why the first word is refused when it is no subcommand, empty otherwise
// (CLI11 itself would only say that a subcommand is required).
std::string unknown_subcommand(const CLI::App& app, int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-' || subcommand_named(app, argv[1]) != nullptr)
        return {};
    return std::string("unknown subcommand \"") + argv[1] + "\": the subcommands are " + subcommand_names(app);
}

// The words of the command line that name no option of the command (or of
// zorm itself), "--colour" of "--colour=red".
std::string unknown_options(const CLI::App& app, const CLI::App& command, int first, int argc, char** argv)
{
    std::string unknown;
    for (int i = first; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            break;
        if (word.size() < 2 || word[0] != '-')
            continue;
        const std::string name(word.substr(0, word.find('=')));
        if (command.get_option_no_throw(name) == nullptr && app.get_option_no_throw(name) == nullptr)
            unknown += (unknown.empty() ? "" : ", ") + name;
    }
    return unknown;
}

// zorm's own words for what CLI11 found wrong with the command line, naming
// the help to read: "zorm run: unknown option --colour (see zorm run --help)".
std::string refusal(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv)
{
    // A subcommand is the first word or none.
    const CLI::App* command = argc > 1 ? subcommand_named(app, argv[1]) : nullptr;
    const int first = command == nullptr ? 1 : 2;
    const std::string name = command == nullptr ? "zorm" : "zorm " + command->get_name();
    const std::string see = " (see " + name + " --help)";
    const CLI::App& scope = command == nullptr ? app : *command;
    const std::string what = error.what();
    if (const std::string unknown = unknown_options(app, scope, first, argc, argv); !unknown.empty())
        return name + ": unknown option" + (unknown.find(',') == std::string::npos ? " " : "s ") + unknown + see;
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (command == nullptr)
            return "zorm: no subcommand given: the subcommands are " + subcommand_names(app) + see;
        for (const CLI::Option* option : command->get_options())
            if (option->get_positional() && option->get_required() && option->count() == 0)
                return name + ": no " + option->get_type_name() + " given" + see;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // "--repeat: 1 required N missing": the message starts with the option's name.
        const CLI::Option* option = scope.get_option_no_throw(what.substr(0, what.find(':')));
        if (option != nullptr) {
            const std::string option_name = option->get_name(false, true);
            return name + ": " + option_name +
                   (what.find("missing") != std::string::npos ? " needs a value, " : " takes one value, ") +
                   option->get_type_name() + see;
        }
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        // "Could not convert: --json = x": only a flag's value is converted.
        const std::size_t start = what.find(": ");
        const std::size_t end = what.find(" = ");
        if (start != std::string::npos && end != std::string::npos && end > start)
            return name + ": " + what.substr(start + 2, end - start - 2) + " takes no value" + see;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
        return name + ": " + what.substr(what.find(": ") + 2) + ": not expected" + see;
    return name + ": " + what + see;
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    using namespace zorm;
    CLI::App app{"zorm: runs the ZORM performance analyzer repeatably and describes the result", "zorm"};
    app.get_formatter()->column_width(help_column);
    app.footer(wrapped_text("zorm SUBCOMMAND --help tells a subcommand's options, what it writes and its exit status.",
                            help_width));
    app.set_version_flag("--version", std::string("zorm ") + build_version + " (revision " + build_revision + ")");
    app.require_subcommand(1);
    const std::string completion_description = wrapped_text(
        "Print zorm's completion for bash (the package installs it where bash finds it)", help_width - help_column);
    app.add_flag(bash_completion_flag, completion_description);

    RunRequest run;
    CLI::App* run_app =
        add_command(app, "run", "Run the programs repeatably and record their results",
                    "Runs the programs (default: all five) N times each; each run in DIR/<program>/<i>/ with its "
                    "RESULTS and console.txt, and DIR/result.json, DIR/system.txt and DIR/quips.png for all of them.\n\n"
                    "The summary goes to standard output; to standard error the environment findings, the programs' "
                    "consoles (each program's banner and probe once) and the progress: on a terminal a status line "
                    "with the sizes swept of those expected and an estimate of the time left, elsewhere a line every "
                    "tenth size. Byte counts, in and out, are in binary units (KiB, MiB, GiB).",
                    run_exit_meanings);
    add_described_option(run_app, "programs", run.programs, "PROGRAM",
                         "Programs to run, in this order (default: all five)");
    add_described_option(run_app, "--repeat", run.repeat, "N", "Runs per program, a positive whole number (default 1)");
    add_described_option(run_app, "--cpu", run.cpu, "K|none",
                         "Pin every run to CPU K, or \"none\" to leave placement to the scheduler "
                         "(default: a CPU this process may use that was idle over a short sample)");
    add_described_option(run_app, "--memory", run.memory, "BYTES",
                         "Cap each run's address space at BYTES: a whole number of bytes, or with a suffix " +
                             byte_suffixes_text() + " (200000K), at least " +
                             format_bytes(static_cast<double>(smallest_memory_cap)) +
                             "; the programs then report a memory-limited run");
    add_described_option(run_app, "--out", run.out, "DIR", "Folder for the runs and result.json (default: results)");
    add_described_option(run_app, "--programs-dir", run.programs_dir, "DIR",
                         "Take the programs from this folder (default: zorm's own folder, then PATH)");
    run_app->add_flag("--quiet", run.quiet,
                      wrapped_text("Show only the environment findings, the line that ends each run and the summary",
                                   help_width - help_column));

    PlotRequest plot;
    CLI::App* plot_app =
        add_command(app, "plot", "Draw the QUIPS curves of RESULTS and result.json files",
                    "Draws the QUIPS curves of data files with gnuplot (Debian: gnuplot-nox): one for a RESULTS "
                    "file, one for each run of a result.json that holds data lines, named after its program and run.",
                    plot_exit_meanings);
    add_described_option(plot_app, "-o", plot.output, "PICTURE",
                         "The picture: a name ending in .png or .svg (default quips.png)");
    add_described_option(plot_app, "--size", plot.size, "WIDTHxHEIGHT",
                         "The picture's size in pixels, WIDTHxHEIGHT (default 1024x768)");
    add_described_option(plot_app, "files", plot.paths, "FILE",
                         "RESULTS files, result.json files or the folders holding them");

    std::vector<std::string> net_paths;
    CLI::App* net_app =
        add_command(app, "net", "Print the net QUIPS of RESULTS and result.json files",
                    "Prints the net QUIPS of data files (of each run of a result.json), recomputed from their lines, "
                    "and how far the program's own figure can lie from it.",
                    net_exit_meanings);
    add_described_option(net_app, "files", net_paths, "FILE",
                         "RESULTS files, result.json files or the folders holding them");

    std::vector<std::string> verify_paths;
    VerifyOptions verify;
    CLI::App* verify_app = add_command(
        app, "verify", "Check result files without trusting them",
        "Checks result files and prints one verdict per file, or every fault with its line.\n\n"
        "First what needs no kernel call: whole numbers where the programs print no decimals, the sweep's sizes, "
        "the order of the times, and in a result.json its runs against its settings, each other and their "
        "folders. Only a file without a fault there is run through the kernel.\n\n"
        "A RESULTS file (either mode): which program wrote it, every line's Quality against the program's own "
        "kernel, Memory against the type's bytes, Time x QUIPS against the kernel's Quality and the net figure; "
        "sizes whose arrays this machine cannot hold are reported as not checked, and the file is then valid as "
        "far as checked.\n\n"
        "A result.json: every run numbered as zorm run numbers them, its outcome against its exit status or "
        "signal, its console.txt and RESULTS against what it says it printed and wrote, its lines as above, its "
        "printed net figure and final line, and the per-program figures against the runs.",
        verify_exit_meanings);
    verify_app->add_flag("--require-all", verify.require_all,
                         wrapped_text("Count a file as not valid unless Quality could be recomputed at every size",
                                      help_width - help_column));
    add_described_option(verify_app, "files", verify_paths, "FILE",
                         "RESULTS files, result.json files or the folders holding them")
        ->required();

    std::vector<std::string> compare_paths;
    CompareOptions compare;
    CLI::App* compare_app = add_command(
        app, "compare", "Compare results, saying how sure each verdict is",
        "Compares results: per program each result's median net QUIPS and its ratio to the first result (A), "
        "the Hodges-Lehmann ratio with its distribution-free confidence interval, the two-sided Mann-Whitney U "
        "p-value and a verdict: faster or slower only when p < alpha and the whole interval lies beyond the noise "
        "threshold, \"no difference larger than T %\" when it lies within it, else inconclusive, with the runs per "
        "side the test needs at all and about how many would resolve a difference of the observed size. Then "
        "everything that differs, most likely cause first: settings, binaries, build, where the sweeps stopped, "
        "the machine, the environment findings and incidental facts such as the CPU the runs were pinned to.",
        compare_exit_meanings);
    add_described_option(compare_app, "results", compare_paths, "RESULT",
                         "result.json files or the folders holding them; the first is A")
        ->required();
    add_described_option(compare_app, "--alpha", compare.alpha, "P",
                         "Significance level, strictly between 0 and 1; the ratio's interval is at 1 - P "
                         "(default 0.05)");
    add_described_option(compare_app, "--threshold", compare.threshold, "PERCENT",
                         "Noise threshold in percent of A's figure, 0 or more: a smaller difference is none "
                         "(default 1)");
    add_described_option(compare_app, "-o", compare.picture_path, "PICTURE",
                         "Also draw the QUIPS curves of each result's median run and, under them, the "
                         "ratio to A size by size (a name ending in .png or .svg; "
                         "needs gnuplot)");
    compare_app->add_flag("--json", compare.json, "Print the same as JSON (docs/compare-format.md)");

    // Printed before parsing: without a subcommand the rest would be refused.
    if (argc > 1 && std::string_view(argv[1]) == bash_completion_flag) {
        if (argc > 2) {
            std::fprintf(stderr, "zorm: %s takes nothing after it (see zorm --help)\n", bash_completion_flag);
            return exit_bad_command_line;
        }
        std::fputs(bash_completion_script(app).c_str(), stdout);
        return exit_done;
    }
    if (const std::string unknown = unknown_subcommand(app, argc, argv); !unknown.empty()) {
        std::fprintf(stderr, "zorm: %s (see zorm --help)\n", unknown.c_str());
        return exit_bad_command_line;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "%s\n", refusal(app, error, argc, argv).c_str());
        return exit_bad_command_line;
    }

    if (run_app->parsed()) {
        run.command_line.assign(argv, argv + argc);
        return run_command(run);
    }
    // A gnuplot that dies early must not take zorm with it.
    std::signal(SIGPIPE, SIG_IGN);
    if (plot_app->parsed())
        return plot_command(plot);
    if (net_app->parsed())
        return net_command(net_paths);
    const CommandOutcome outcome =
        verify_app->parsed() ? verify_files(verify_paths, verify) : compare_files(compare_paths, compare);
    std::fputs(outcome.text.c_str(), stdout);
    std::fputs(outcome.messages.c_str(), stderr);
    return outcome.exit_status;
}
