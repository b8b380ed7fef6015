// zorm: the benchmark's front end on Linux. `zorm run` runs the programs and
// writes result.json; `zorm plot` draws data files; `zorm net` recomputes
// their net QUIPS; `zorm verify` checks results against the real kernel;
// `zorm compare` sets results side by side. A bad command line is refused
// with a one-line message.
#include "tools/common/text.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/check/verify.h"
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

// Why the first word is refused when it is no subcommand, empty otherwise
// (CLI11 itself would only say that a subcommand is required).
std::string unknown_subcommand(const CLI::App& app, int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        return {};
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->check_name(argv[1]))
            return {};
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return std::string("unknown subcommand \"") + argv[1] + "\": the subcommands are " + names;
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

    RunRequest run;
    CLI::App* run_app =
        add_command(app, "run", "Run the programs repeatably and record their results",
                    "Runs the programs (default: all five) N times each; each run in DIR/<program>/<i>/ with its "
                    "RESULTS and console.txt, and DIR/result.json, DIR/system.txt and DIR/quips.png for all of them.",
                    run_exit_meanings);
    add_described_option(run_app, "programs", run.programs, "PROGRAM",
                         "Programs to run, in this order (default: all five)");
    add_described_option(run_app, "--repeat", run.repeat, "N", "Runs per program, a positive whole number (default 1)");
    add_described_option(run_app, "--cpu", run.cpu, "K|none",
                         "Pin every run to CPU K, or \"none\" to leave placement to the scheduler "
                         "(default: a CPU this process may use that was idle over a short sample)");
    add_described_option(run_app, "--memory", run.memory, "BYTES",
                         "Cap each run's address space at BYTES: a whole number of bytes, or with a suffix "
                         "K, M or G for KiB, MiB or GiB (200000K); the programs then report a "
                         "memory-limited run");
    add_described_option(run_app, "--out", run.out, "DIR", "Folder for the runs and result.json (default: results)");
    add_described_option(run_app, "--programs-dir", run.programs_dir, "DIR",
                         "Take the programs from this folder (default: zorm's own folder, then PATH)");

    PlotRequest plot;
    CLI::App* plot_app =
        add_command(app, "plot", "Draw the QUIPS curves of RESULTS files",
                    "Draws the QUIPS curves of data files with gnuplot (Debian: gnuplot-nox).", plot_exit_meanings);
    add_described_option(plot_app, "-o", plot.output, "PICTURE",
                         "The picture: a name ending in .png or .svg (default quips.png)");
    add_described_option(plot_app, "--size", plot.size, "WIDTHxHEIGHT",
                         "The picture's size in pixels, WIDTHxHEIGHT (default 1024x768)");
    add_described_option(plot_app, "files", plot.paths, "RESULTS", "RESULTS files");

    std::vector<std::string> net_paths;
    CLI::App* net_app =
        add_command(app, "net", "Print the net QUIPS of RESULTS files",
                    "Prints the net QUIPS of data files, recomputed from their lines, and how far the program's own "
                    "figure can lie from it.",
                    net_exit_meanings);
    add_described_option(net_app, "files", net_paths, "RESULTS", "RESULTS files");

    std::vector<std::string> verify_paths;
    CLI::App* verify_app = add_command(
        app, "verify", "Check result files without trusting them",
        "Checks result files and prints one verdict per file, or every fault with its line.\n\n"
        "A RESULTS file (either mode): which program wrote it, every line's Quality against the program's own "
        "kernel, Memory against the type's bytes, the sweep's sizes, the order of the times, Time x QUIPS against "
        "Quality and the net figure; sizes whose arrays this machine cannot hold are reported as not checked.\n\n"
        "A result.json: every run's lines so, its printed net figure and final line, its lines against the run's "
        "RESULTS where that is beside it, and the per-program figures against the runs.",
        verify_exit_meanings);
    add_described_option(verify_app, "files", verify_paths, "FILE",
                         "RESULTS files, result.json files or the folders holding them")
        ->required();

    std::vector<std::string> compare_paths;
    CompareOptions compare;
    CLI::App* compare_app = add_command(
        app, "compare", "Set results side by side, program by program",
        "Compares results: per program each result's median net QUIPS, its ratio to the first result and a verdict "
        "(faster or slower only when both sides have at least three counted runs and their ranges do not overlap, "
        "else \"within the runs' spread\" or \"too few runs to tell\"); then the context that differs (host, "
        "processor, memory, kernel, compiler, flags, environment findings).",
        compare_exit_meanings);
    add_described_option(compare_app, "results", compare_paths, "RESULT",
                         "result.json files or the folders holding them; the first is A")
        ->required();
    add_described_option(compare_app, "-o", compare.picture_path, "PICTURE",
                         "Also draw the QUIPS curves of each result's median run and, under them, the "
                         "ratio to A size by size (a name ending in .png or .svg; "
                         "needs gnuplot)");
    compare_app->add_flag("--json", compare.json, "Print the same comparison as JSON");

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
        std::fprintf(stderr, "zorm: %s (see zorm --help)\n", error.what());
        return exit_bad_command_line;
    }

    if (run_app->parsed())
        return run_command(run);
    // A gnuplot that dies early must not take zorm with it.
    std::signal(SIGPIPE, SIG_IGN);
    if (plot_app->parsed())
        return plot_command(plot);
    if (net_app->parsed())
        return net_command(net_paths);
    const CommandOutcome outcome =
        verify_app->parsed() ? verify_files(verify_paths, VerifyOptions{}) : compare_files(compare_paths, compare);
    std::fputs(outcome.text.c_str(), stdout);
    std::fputs(outcome.messages.c_str(), stderr);
    return outcome.exit_status;
}
