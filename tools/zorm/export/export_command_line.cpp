/*
 * Declares the export subcommand with its options and help, and turns what was parsed into a
 * request for export_results. The options write into a record that the handler shares. The format
 * stays a text until the handler runs and is then looked up in the same table that supplies the
 * names for the help and the check.
 */
#include "tools/zorm/export/export_command_line.h"

#include "tools/common/text.h"
#include "tools/zorm/export/export_command.h"

#include <memory>

namespace zorm {

namespace {

// Taken from export_format_names, so a format added to that table is accepted and offered without
// a change here.
std::vector<std::string> format_names()
{
    std::vector<std::string> names;
    names.reserve(export_format_names.size());
    for (const auto& [format, name] : export_format_names)
        names.push_back(name);
    return names;
}

// The csv fallback is for a name outside the table; the handler does not reach it, since --format
// is required and checked against these same names.
ExportFormat format_named(const std::string& name)
{
    for (const auto& [format, named] : export_format_names)
        if (name == named)
            return format;
    return ExportFormat::csv;
}

} // namespace

Command register_export(CLI::App& parent)
{
    struct Given {
        ExportRequest request;
        std::string format;
    };
    // The options are bound to fields of this record and are filled in after this function has
    // returned. The handler's copy of the pointer keeps the record alive until then.
    const auto given = std::make_shared<Given>();
    CLI::App* command = add_command(
        parent, "export", "Write results as CSV, Markdown, BMF or JSON",
        "Writes each result's programs' summaries (the runs counted, the median net QUIPS, its range and "
        "95 % interval, the spread, wall time, peak memory and notes, computed from the runs as compare does) "
        "and with --runs each run: as CSV (RFC 4180, a header row; with --runs the runs instead, one table a "
        "file), Markdown tables, the Bencher Metric Format (per program the measure net-quips: the median, "
        "and the median's interval as lower and upper values) or JSON (docs/export-formats.md, with its JSON "
        "Schema beside it). The figures are written whole in CSV, JSON and BMF, for people in Markdown. Nothing "
        "is written unless every result reads.\n\n" +
            reading_limits(),
        export_exit_meanings);
    add_described_option(command, "results", given->request.results, "RESULT",
                         "result.json files or the folders holding them, named A, B, ... in this order (an "
                         "interleaved one as its two sides, A then B, as compare names them)")
        ->required();
    check_value(*command,
                add_described_option(command, "--format", given->format, joined(format_names(), "|").c_str(),
                                     "The format: csv, markdown, bmf (the Bencher Metric Format) or json"),
                one_of(format_names()))
        ->required();
    add_described_flag(command, "--runs", given->request.runs,
                       "Also each run (not for bmf, which holds one figure per program)");
    add_described_option(command, "-o", given->request.output, "FILE",
                         "Write into FILE, replaced only once complete, instead of standard output");
    // The combination of --runs with bmf is not refused here but by export_results, once the
    // format is known.
    return {command, [given](const CommandWords&) {
                given->request.format = format_named(given->format);
                return export_results(given->request);
            }};
}

} // namespace zorm
