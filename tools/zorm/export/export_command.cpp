#include "tools/zorm/export/export_command.h"

#include "tools/common/files.h"
#include "tools/zorm/command_line.h"
#include "tools/zorm/exit_status.h"

namespace zorm {

namespace {

constexpr const char* said_by_export = "zorm export";

std::string exported(const ExportRows& rows, ExportFormat format)
{
    switch (format) {
    case ExportFormat::csv:
        return csv_export(rows);
    case ExportFormat::markdown:
        return markdown_export(rows);
    case ExportFormat::bmf:
        return bmf_export(rows);
    case ExportFormat::json:
        break;
    }
    return json_export(rows);
}

} // namespace

CommandOutcome export_results(const ExportRequest& request)
{
    if (request.runs && request.format == ExportFormat::bmf)
        return {exit_bad_command_line,
                {},
                "zorm export: --runs: the Bencher Metric Format holds one figure per program, so no runs "
                "(see zorm export --help)\n"};
    // Refused before any result is read, as an output that could not be written.
    if (!request.output.empty()) {
        if (const Problem refused = check_replaceable(request.output); !refused.empty())
            return {exit_failed, {}, said_by(said_by_export, refused)};
        // An export written over a result it reads would destroy it.
        if (const Problem refused = check_not_an_input(request.output, result_paths(request.results)); !refused.empty())
            return {exit_bad_command_line, {}, said_by(said_by_export, refused)};
    }
    const ResultsReading reading = read_result_files(request.results);
    if (!reading.problems.empty())
        return {exit_failed,
                {},
                said_by(said_by_export, reading.problems + "nothing written: a result could not be read\n")};
    // Its texts are escaped by its format, so what it writes goes out as it is.
    CommandOutcome outcome{exit_done, exported(export_rows(reading.results, request.runs), request.format), {}, true};
    if (request.output.empty())
        return outcome;
    if (const Problem problem = write_file_atomically(request.output, outcome.text); !problem.empty())
        return {exit_failed, {}, said_by(said_by_export, problem)};
    return {};
}

} // namespace zorm
