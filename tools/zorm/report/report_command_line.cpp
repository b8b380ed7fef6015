/*
 * Adds the report subcommand to the command line and ties it to the code that writes the page or
 * Markdown. Registration only binds options to the fields of one shared request; parsing fills
 * those fields later, and the returned action then passes them to report_files, whose outcome
 * becomes the command's.
 */
#include "tools/zorm/report/report_command_line.h"

#include "tools/zorm/build_info.h"
#include "tools/zorm/compare/compare_command_line.h"
#include "tools/zorm/report/report.h"

#include <memory>

namespace zorm {

namespace {

struct ReportRequest {
    std::vector<std::string> paths;
    ReportOptions options;
};

} // namespace

Command register_report(CLI::App& parent)
{
    // Shared ownership, because the options refer to these fields and parsing happens after this
    // function has returned; the copy captured by the action below keeps them alive until then.
    const auto report = std::make_shared<ReportRequest>();
    report->options.made_by = std::string("zorm ") + build_version + ", revision " + build_revision;
    CLI::App* command = add_command(
        parent, "report", "Make a page of results to share",
        "Writes one HTML page that needs nothing beside it: pictures inline as SVG, no script, no request. For "
        "each result: the headline per program (median net QUIPS with its 95 % interval, spread, range, runs "
        "counted, notes), the QUIPS "
        "curves of every run with the machine's caches and the memory-limited points marked, zorm verify's verdict "
        "on every run, the machine and build, the settings and the environment's findings, and each run's data "
        "lines folded away. Several results add the comparison: zorm compare's table (the ratio with its interval, "
        "p and the verdict at --alpha and --threshold, as zorm compare judges, results of other memory caps, pinning "
        "or clocks not comparable unless --allow-different-settings) and the picture of each "
        "result's median run with the ratio to A. With --markdown the headline and comparison tables go to "
        "standard output as GitHub-flavoured Markdown instead; -o then names a picture (.png or .svg) that the "
        "Markdown refers to.",
        report_exit_meanings);
    // Being required, an empty list is refused at parsing and never reaches the action.
    add_described_option(command, "results", report->paths, "RESULT",
                         "result.json files or the folders holding them; with several, the first is A")
        ->required();
    // Without -o the output stays empty rather than taking the default name here, since with
    // --markdown empty means no picture.
    add_described_option(command, "-o", report->options.output, "FILE",
                         "The page (default report.html); with --markdown the picture, a name ending in .png or "
                         ".svg (default: none)");
    // Both fields already hold compare's defaults, so leaving the options out judges as compare
    // does.
    add_criteria_options(command, report->options.alpha, report->options.threshold);
    add_different_settings_flag(command, report->options.allow_different_settings);
    add_described_flag(command, "--markdown", report->options.markdown,
                       "Print the tables as Markdown on standard output");
    return {command, [report](const CommandWords&) { return report_files(report->paths, report->options); }};
}

} // namespace zorm
