// zorm: the benchmark's front end on Linux. `zorm run` runs the programs and
// writes result.json; `zorm plot` draws data files; `zorm net` recomputes
// their net QUIPS; `zorm verify` checks results against the real kernel;
// `zorm compare` sets results side by side; `zorm report` makes a page of
// them to share; `zorm archive` keeps results and follows their history. A
// bad command line is refused with a one-line message.
#include "driver/run_values.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/compare/compare.h"
#include "tools/zorm/completion.h"
#include "tools/zorm/draw/plot_commands.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/report/report.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/run/run_command.h"
#include "tools/zorm/verify/verify.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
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

// The criteria of a comparison, for compare and for report.
void add_criteria_options(CLI::App* command, std::string& alpha, std::string& threshold)
{
    add_described_option(command, "--alpha", alpha, "P",
                         "Significance level, strictly between 0 and 1; the ratio's interval is at 1 - P "
                         "(default 0.05)");
    add_described_option(command, "--threshold", threshold, "PERCENT",
                         "Noise threshold in percent of A's figure, 0 or more: a smaller difference is none "
                         "(default 1)");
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

// The reading subcommands' help says what they refuse to read.
std::string reading_limits()
{
    return "Only regular files are read, of at most " + whole_bytes_text(read_limit_bytes) +
           " each (a FIFO, a device or a folder is refused, naming its kind); a RESULTS file of at most " +
           std::to_string(sample_capacity) + " data lines, as many as a run writes, of at most " +
           std::to_string(results_line_limit) + " bytes each; a result.json of at most " +
           std::to_string(result_value_limit) + " JSON values.";
}

// A command's text on standard output, its messages on standard error, with
// their lengths (a NUL from a file must not end them) and nothing in them
// that a terminal would obey. A document (JSON, which escapes its texts
// itself, or a kept result.json written back byte for byte) goes out as it is.
int finish(const CommandOutcome& outcome, bool document = false)
{
    const std::string text = document ? outcome.text : shown_lines(outcome.text);
    const std::string messages = shown_lines(outcome.messages);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(messages.data(), 1, messages.size(), stderr);
    return outcome.exit_status;
}

// What a command printed must reach its reader: standard output that cannot
// be written (a full disk, /dev/full) fails a command that would have succeeded.
int with_output_written(int status)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    const std::string reason = std::strerror(errno);
    std::fprintf(stderr, "zorm: standard output: cannot write: %s\n", reason.c_str());
    return status == exit_done || status == exit_some_left_out ? exit_failed : status;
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
    CLI::App* run_app = add_command(
        app, "run", "Run the programs repeatably and record their results",
        "Runs the programs (default: all five) N times each; each run in DIR/<program>/<i>/ with its "
        "RESULTS and console.txt, and DIR/result.json, DIR/system.txt and DIR/quips.png for all of them.\n\n"
        "One zorm run at a time writes into DIR: a second is refused, naming the first. The run folders "
        "are emptied of an earlier RESULTS and console.txt before the runs start, and zorm replaces only "
        "regular files. Each program runs in a process group of its own, which ends with its run and "
        "with zorm. A console beyond " +
            whole_bytes_text(console_limit_bytes) +
            " is shown and read only that far, and kept whole in console.txt. "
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
    add_described_option(run_app, "--timeout", run.timeout, "SECONDS",
                         "End a run that lasts longer than SECONDS, a positive whole number, and record it as "
                         "timed out (default: no limit)");

    run_app->add_flag("--quiet", run.quiet,
                      wrapped_text("Show only the environment findings, the line that ends each run and the summary",
                                   help_width - help_column));

    PlotRequest plot;
    CLI::App* plot_app =
        add_command(app, "plot", "Draw the QUIPS curves of RESULTS and result.json files",
                    "Draws the QUIPS curves of data files with gnuplot (Debian: gnuplot-nox): one for a RESULTS "
                    "file, one for each run of a result.json that holds data lines, named after its program and run. " +
                        reading_limits(),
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
                    "and how far the program's own figure can lie from it. " +
                        reading_limits(),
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
        "printed net figure and final line, and the per-program figures against the runs.\n\n" +
            reading_limits(),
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
        "the machine, the environment findings and incidental facts such as the CPU the runs were pinned to.\n\n" +
            reading_limits(),
        compare_exit_meanings);
    add_described_option(compare_app, "results", compare_paths, "RESULT",
                         "result.json files or the folders holding them; the first is A")
        ->required();
    add_criteria_options(compare_app, compare.alpha, compare.threshold);
    add_described_option(compare_app, "-o", compare.picture_path, "PICTURE",
                         "Also draw the QUIPS curves of each result's median run and, under them, the "
                         "ratio to A size by size (a name ending in .png or .svg; "
                         "needs gnuplot)");
    compare_app->add_flag("--json", compare.json, "Print the same as JSON (docs/compare-format.md)");

    std::vector<std::string> report_paths;
    ReportOptions report;
    report.made_by = std::string("zorm ") + build_version + ", revision " + build_revision;
    CLI::App* report_app = add_command(
        app, "report", "Make a page of results to share",
        "Writes one HTML page that needs nothing beside it: pictures inline as SVG, no script, no request. For "
        "each result: the headline per program (median net QUIPS with its 95 % interval, spread, range, runs "
        "counted, notes), the QUIPS "
        "curves of every run with the machine's caches and the memory-limited points marked, zorm verify's verdict "
        "on every run, the machine and build, the settings and the environment's findings, and each run's data "
        "lines folded away. Several results add the comparison: zorm compare's table (the ratio with its interval, "
        "p and the verdict at --alpha and --threshold, as zorm compare judges) and the picture of each "
        "result's median run with the ratio to A. With --markdown the headline and comparison tables go to "
        "standard output as GitHub-flavoured Markdown instead; -o then names a picture (.png or .svg) that the "
        "Markdown refers to.",
        report_exit_meanings);
    add_described_option(report_app, "results", report_paths, "RESULT",
                         "result.json files or the folders holding them; with several, the first is A")
        ->required();
    add_described_option(report_app, "-o", report.output, "FILE",
                         "The page (default report.html); with --markdown the picture, a name ending in .png or "
                         ".svg (default: none)");
    add_criteria_options(report_app, report.alpha, report.threshold);
    report_app->add_flag("--markdown", report.markdown, "Print the tables as Markdown on standard output");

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

    const auto run_subcommand = [&]() -> int {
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
            return finish(archive_export(archive, id, export_output), true);
        if (trend_app->parsed())
            return finish(archive_trend(archive, trend));
        if (check_app->parsed())
            return finish(archive_check(archive, check), check.compare.json);
        if (hosts_app->parsed())
            return finish(archive_hosts(archive, hosts_program));
        if (verify_app->parsed())
            return finish(verify_files(verify_paths, verify));
        if (report_app->parsed())
            return finish(report_files(report_paths, report));
        return finish(compare_files(compare_paths, compare), compare.json);
    };
    // Whatever a file or the machine does to a command, it ends with a line
    // and a status, not with an uncaught exception.
    try {
        return with_output_written(run_subcommand());
    } catch (const std::bad_alloc&) {
        std::fputs("zorm: not enough memory\n", stderr);
    } catch (const std::exception& error) {
        const std::string message = "zorm: " + shown_text(error.what()) + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
    }
    return exit_failed;
}
