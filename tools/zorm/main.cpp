// zorm: the benchmark's front end on Linux. `zorm run` runs the programs and
// writes result.json; `zorm plot` draws data files; `zorm net` recomputes
// their net QUIPS; `zorm verify` checks results against the real kernel;
// `zorm compare` sets results side by side; `zorm archive` keeps results and
// follows their history. A bad command line is refused with a one-line
// message.
#include "tools/common/text.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/check/verify.h"
#include "tools/zorm/compare/compare.h"
#include "tools/zorm/draw/plot_commands.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/run/run_command.h"

#include <CLI/CLI.hpp>

#include <cctype>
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

// The start of an ISO 8601 date and time, as far as it goes:
// "2026-12-01", "2026-12-01T10", "2026-12-01T10:00:00Z".
std::string iso_date_problem(const std::string& text)
{
    static constexpr std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    bool fits = text.size() >= 10 && text.size() <= form.size() && text.size() != 11;
    for (std::size_t i = 0; fits && i < text.size(); ++i)
        fits = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == form[i];
    return fits ? std::string() : "expected a date as 2026-12-01 or 2026-12-01T10:00:00Z, not \"" + text + "\"";
}

// What a subcommand printed, and its status: the text may be a stored
// document, so it is written by its size, zero bytes and all.
int finish(const CommandOutcome& outcome)
{
    std::fwrite(outcome.text.data(), 1, outcome.text.size(), stdout);
    std::fwrite(outcome.messages.data(), 1, outcome.messages.size(), stderr);
    return outcome.exit_status;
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

    std::string archive;
    CLI::App* archive_app = add_command(
        app, "archive", "Keep results and follow their history, host by host",
        "Keeps results in one SQLite file (--archive FILE, else ZORM_ARCHIVE, else "
        "$XDG_DATA_HOME/zorm/archive.sqlite, else ~/.local/share/zorm/archive.sqlite) and reads them back: "
        "their list, one result, its result.json as it was added, a program's trend per host, each host's newest "
        "result checked against its history and the fleet's hosts side by side.",
        archive_exit_meanings);
    add_described_option(archive_app, "--archive", archive, "FILE", "The archive to use");
    archive_app->require_subcommand(1);

    AddRequest add;
    CLI::App* add_app = add_command(
        *archive_app, "add", "Verify results and keep them",
        "Verifies each result as zorm verify does and keeps it, each in a transaction of its own; a result "
        "whose bytes are kept already is left as it is. A result that is not valid is refused and named, and "
        "the others are still added.",
        archive_add_exit_meanings);
    add_described_option(add_app, "results", add.results, "RESULT", "result.json files or the folders holding them")
        ->required();
    // One word per --tag, so that the results after it stay results.
    add_described_option(add_app, "--tag", add.tags, "TAG", "Attach this tag (may be given again)")
        ->allow_extra_args(false)
        ->check([](const std::string& tag) { return tag.empty() ? std::string("a tag is not empty") : std::string(); });
    bool no_verify = false;
    add_app->add_flag("--no-verify", no_verify,
                      wrapped_text("Keep the results without verifying them; the archive records that they were not "
                                   "verified",
                                   help_width - help_column));

    EntryFilter filter;
    CLI::App* list_app = add_command(*archive_app, "list", "List the results kept",
                                     "Lists the results kept, oldest first: number, date, host, programs, tags.",
                                     archive_query_exit_meanings);
    add_described_option(list_app, "--host", filter.host, "HOST", "Only this host's results");
    add_described_option(list_app, "--program", filter.program, "PROGRAM", "Only results with runs of this program");
    add_described_option(list_app, "--since", filter.since, "DATE", "Only results of this date or later (2026-12-01)")
        ->check(iso_date_problem);
    add_described_option(list_app, "--tag", filter.tag, "TAG", "Only results with this tag");

    std::int64_t id = 0;
    CLI::App* show_app = add_command(*archive_app, "show", "Describe one result kept",
                                     "Describes a result kept: its digest, date, host, build, tags and figures.",
                                     archive_query_exit_meanings);
    add_described_option(show_app, "id", id, "ID", "The result's number, as list shows it")->required();

    std::string export_output;
    CLI::App* export_app = add_command(*archive_app, "export", "Write a kept result.json back as it was added",
                                       "Writes the result.json kept as ID byte for byte, to standard output or -o.",
                                       archive_query_exit_meanings);
    add_described_option(export_app, "id", id, "ID", "The result's number, as list shows it")->required();
    add_described_option(export_app, "-o", export_output, "FILE", "Write it into FILE instead");

    TrendRequest trend;
    CLI::App* trend_app = add_command(
        *archive_app, "trend", "A program's median over time, per host",
        "Prints, host by host, each result's median net QUIPS of the program, its spread and runs, oldest first; "
        "-o draws the same (needs gnuplot).",
        archive_query_exit_meanings);
    add_described_option(trend_app, "program", trend.program, "PROGRAM", "The program, e.g. analyzer-f64")->required();
    add_described_option(trend_app, "--host", trend.host, "HOST", "Only this host");
    add_described_option(trend_app, "-o", trend.picture, "PICTURE",
                         "Draw the trend: a name ending in .png or .svg (needs gnuplot)");

    CheckRequest check;
    CLI::App* check_app = add_command(
        *archive_app, "check", "Each host's newest result against its history",
        "For each host and program, the newest result's runs against the baseline's: the runs of the results "
        "before it of the same host, program and build (--history, default 5), or of the results tagged "
        "--baseline. Judged as zorm compare judges: the Hodges-Lehmann ratio and its interval, the Mann-Whitney "
        "p-value and the noise threshold; a newest result that is slower is a regression, one that is faster "
        "an improvement.",
        archive_check_exit_meanings);
    add_described_option(check_app, "--host", check.host, "HOST", "Only this host");
    add_described_option(check_app, "--program", check.program, "PROGRAM", "Only this program");
    add_described_option(check_app, "--baseline", check.baseline_tag, "TAG",
                         "The results tagged TAG are the baseline, whatever their build");
    add_described_option(check_app, "--history", check.history, "N",
                         "The baseline is the N results before the newest (default 5)")
        ->check(CLI::PositiveNumber);
    add_described_option(check_app, "--alpha", check.compare.alpha, "P",
                         "Significance level, strictly between 0 and 1, as for zorm compare (default 0.05)");
    add_described_option(check_app, "--threshold", check.compare.threshold, "PERCENT",
                         "Noise threshold in percent, as for zorm compare (default 1)");
    check_app->add_flag("--json", check.compare.json, "Print the same as JSON");

    std::string hosts_program;
    CLI::App* hosts_app = add_command(
        *archive_app, "hosts", "The fleet's hosts side by side",
        "Per program and processor model, each host's newest median net QUIPS and its ratio to the fleet's median; "
        "a host further from the fleet than three times the fleet's robust spread (and than compare's noise "
        "threshold, 1 %) is flagged OFF.",
        archive_query_exit_meanings);
    add_described_option(hosts_app, "--program", hosts_program, "PROGRAM", "Only this program");
    for (CLI::App* command : archive_app->get_subcommands({}))
        command->fallthrough();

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
    add.verify = !no_verify;
    if (add_app->parsed())
        return finish(archive_add(archive, add));
    if (list_app->parsed())
        return finish(archive_list(archive, filter));
    if (show_app->parsed())
        return finish(archive_show(archive, id));
    if (export_app->parsed())
        return finish(archive_export(archive, id, export_output));
    if (trend_app->parsed())
        return finish(archive_trend(archive, trend));
    if (check_app->parsed())
        return finish(archive_check(archive, check));
    if (hosts_app->parsed())
        return finish(archive_hosts(archive, hosts_program));
    return finish(verify_app->parsed() ? verify_files(verify_paths, verify)
                                       : compare_files(compare_paths, compare));
}
