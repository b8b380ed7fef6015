/*
 * Decides for each named file whether its figures agree with each other and with the kernel, and
 * words the result. verify_files reads a file and sends it, by its first character that is not
 * blank, to the check for result.json or to the one for RESULTS. Both first put the lines through
 * check_results, since check_data_lines relies on what it establishes, and then collect faults; a
 * file is valid only if none was found. A result.json is also compared with the RESULTS files
 * below it and with summaries computed anew from its runs. One kernel reference serves all files
 * of a call.
 */
#include "tools/zorm/check/verify.h"

#include "driver/console_lines.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/check/line_checks.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace zorm {

namespace {

std::string faults_text(const std::vector<std::string>& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += fault + "\n";
    return text;
}

// The closing line of a failed file, after its faults, such as "FILE: not valid: no run, 1 fault".
std::string not_valid(const std::string& path, const std::string& what, std::size_t fault_count)
{
    return path + ": not valid: " + what + ", " + std::to_string(fault_count) +
           (fault_count == 1 ? " fault\n" : " faults\n");
}

// The final line a program prints for its figure, without the line breaks
// around it.
std::string final_line_of(double net_quips)
{
    char line[512]; // room for the largest double's "%lf" and the line's text
    std::snprintf(line, sizeof line, final_line_format, net_quips);
    return std::string(trimmed(line));
}

// Where messages about runs[i] of a result.json point: "FILE:runs[i]".
std::string run_place(const LoadedResult& loaded, std::size_t i)
{
    return loaded.path + ":runs[" + std::to_string(i) + "]";
}

// Gives each line its place for messages: places[i] belongs to lines[i]. The prefix is the file's
// path, or for a run in result.json something like "FILE:runs[2].lines", which makes
// "FILE:runs[2].lines:4".
DataLines data_lines(const std::vector<ResultsLine>& lines, const std::string& prefix)
{
    DataLines data{lines, {}};
    for (const ResultsLine& line : lines)
        data.places.push_back(prefix + ":" + std::to_string(line.line_number));
    return data;
}

// Everything verify says of a run's lines in result.json beyond the line checks.
std::vector<std::string> check_run(const LoadedResult& loaded, const RunRecord& run, const std::string& place,
                                   const std::vector<ResultsLine>& run_lines, const LinesVerdict& lines)
{
    std::vector<std::string> faults;
    // When no program fits the lines there is no name to compare, so this is passed over. A run
    // may also name any program that the lines cannot tell from the one found.
    if (lines.program != nullptr && lines.program->program != run.program &&
        std::find(lines.also_matching.begin(), lines.also_matching.end(), std::string_view(run.program)) == lines.also_matching.end())
        faults.push_back(place + ": its lines were written by " + std::string(lines.program->program) +
                         ", not by " + run.program + " as the run says");
    if (run.outcome == Outcome::completed && !run.net_quips)
        faults.push_back(place + ": a completed run without a net figure");
    if (run.net_quips && run.lines.empty())
        faults.push_back(place + ": a net figure without data lines");
    if (run.net_quips && !run.lines.empty()) {
        const double bound = net_quips_rounding_bound(run_lines);
        // Written as a negated comparison so that a figure that is not a number fails too. For
        // example, 1001553039 against 1000522873 is off by 1030166, which is over a bound of
        // 934618.
        if (!(std::fabs(*run.net_quips - lines.net_quips) <= bound))
            faults.push_back(place + ": net_quips " + six_decimal_figure(*run.net_quips) +
                             " is not the net figure of its lines, " + six_decimal_figure(lines.net_quips) +
                             ", within the printed digits (" + significant_figure(bound) + ")");
    }
    // Compares the whole text, so the line must match the driver's format as well as the number.
    if (run.net_quips && run.final_line &&
        *run.final_line != final_line_of(*run.net_quips))
        faults.push_back(place + ": final_line \"" + *run.final_line + "\" does not print net_quips " +
                         six_decimal_figure(*run.net_quips));

    // The run's own RESULTS, where it is still beside the result.json.
    const std::filesystem::path folder(run.folder);
    // Tested before the paths are joined: an absolute folder would replace the parent path, and a
    // ".." would climb out of it. The test goes by whole path components, so a name that merely
    // contains two dots passes.
    const bool inside = folder.is_relative() && !run.folder.empty() &&
                        std::find(folder.begin(), folder.end(), std::filesystem::path("..")) == folder.end();
    if (!inside) {
        faults.push_back(place + ": folder \"" + run.folder + "\" is not a folder below the result.json's");
        return faults;
    }
    // The path is tidied as text only, without a look at the disk, so that messages show it short.
    const std::string results_path =
        (std::filesystem::path(loaded.path).parent_path() / folder / "RESULTS").lexically_normal().string();
    // With an error code the call returns false instead of throwing. An absent RESULTS is no
    // fault, as the result.json may have been moved without it.
    std::error_code error;
    if (!std::filesystem::is_regular_file(results_path, error))
        return faults;
    const Checked<ResultsFile> read = read_results_file(results_path);
    if (!read.value) {
        faults.push_back(read.problem);
        return faults;
    }
    const ResultsFile& results = *read.value;
    // The loop below reads both lists by one index, so their lengths must agree first.
    if (results.lines.size() != run.lines.size()) {
        faults.push_back(place + ": " + std::to_string(run.lines.size()) + " lines, but its RESULTS (" +
                         results_path + ") holds " + std::to_string(results.lines.size()));
        return faults;
    }
    // The fields are compared exactly, without a tolerance. Places count from 1, so lines[3] is
    // reported as ".lines:4".
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        if (run.lines[i] != data_line_of(results.lines[i]))
            faults.push_back(place + ".lines:" + std::to_string(i + 1) + ": differs from " + results_path + ":" +
                             std::to_string(results.lines[i].line_number));
    return faults;
}

// Two absent figures agree; one absent and one present do not. The tolerance is one part in 10^9
// plus a fixed 10^-9: about 1 for a figure of 1000906355, while the fixed part keeps a recomputed
// zero from demanding an exact match.
bool same_figure(const std::optional<double>& printed, const std::optional<double>& recomputed)
{
    if (!printed || !recomputed)
        return printed.has_value() == recomputed.has_value();
    // The writer's figures went through JSON's decimal printing.
    return std::fabs(*printed - *recomputed) <= 1e-9 * std::fabs(*recomputed) + 1e-9;
}

// The per-program figures as written against the same figures computed from
// the runs by the writer's own summary.
std::vector<std::string> check_programs(const LoadedResult& loaded)
{
    std::vector<std::string> faults;
    const Result& result = loaded.result;
    // Does two jobs: it finds a program summarized twice, and after the loop it finds runs whose
    // program has no summary.
    std::set<std::string> summarized;
    for (std::size_t i = 0; i < result.programs.size(); ++i) {
        const ProgramSummary& printed = result.programs[i];
        const std::string place = loaded.path + ":programs[" + std::to_string(i) + "]";
        if (!summarized.insert(printed.program).second)
            faults.push_back(place + ": " + printed.program + " is summarized twice");
        // Asks for a single program, and front relies on getting a summary back for it even if no
        // run bears its name.
        const ProgramSummary recomputed = summarize_programs(result.runs, {printed.program}).front();
        const auto mismatch = [&](const char* field, const std::string& shown, const std::string& expected) {
            faults.push_back(place + ": " + field + " " + shown + " is not " + expected + " from its runs");
        };
        const auto shown = [](const std::optional<double>& value) {
            return value ? six_decimal_figure(*value) : "null";
        };
        if (printed.runs != recomputed.runs)
            mismatch("runs", std::to_string(printed.runs), std::to_string(recomputed.runs));
        if (printed.counted_runs != recomputed.counted_runs)
            mismatch("counted_runs", std::to_string(printed.counted_runs), std::to_string(recomputed.counted_runs));
        // These went through decimal text and are compared with a tolerance. The counts, the peak
        // memory and the notes are compared exactly.
        const std::pair<const char*, std::pair<std::optional<double>, std::optional<double>>> figures[] = {
            {"median_net_quips", {printed.median_net_quips, recomputed.median_net_quips}},
            {"min_net_quips", {printed.min_net_quips, recomputed.min_net_quips}},
            {"max_net_quips", {printed.max_net_quips, recomputed.max_net_quips}},
            {"spread_percent", {printed.spread_percent, recomputed.spread_percent}},
            {"wall_seconds", {printed.wall_seconds, recomputed.wall_seconds}}};
        for (const auto& [field, values] : figures)
            if (!same_figure(values.first, values.second))
                mismatch(field, shown(values.first), shown(values.second));
        if (printed.peak_rss_bytes != recomputed.peak_rss_bytes)
            mismatch("peak_rss_bytes", std::to_string(printed.peak_rss_bytes),
                     std::to_string(recomputed.peak_rss_bytes));
        // The notes must agree in their order too. The message quotes only the expected ones, or
        // says "none".
        if (printed.notes != recomputed.notes) {
            std::string expected;
            for (const std::string& note : recomputed.notes)
                expected += (expected.empty() ? "\"" : ", \"") + note + "\"";
            mismatch("notes", "as written", expected.empty() ? "none" : expected);
        }
    }
    // Inserting here as well means that a program with several runs and no summary is reported
    // once.
    for (const RunRecord& run : result.runs)
        if (summarized.insert(run.program).second)
            faults.push_back(loaded.path + ":programs: no summary of " + run.program + "'s runs");
    return faults;
}

} // namespace

FileVerdict verify_results_text(const std::string& path, const std::string& text, KernelReference& reference)
{
    const Checked<ResultsFile> parsed = parse_results(path, text);
    // An empty problem means that both steps passed. check_results runs only on a file that could
    // be parsed.
    const Problem problem = parsed.value ? check_results(*parsed.value) : parsed.problem;
    if (!problem.empty())
        return {false, problem + "\n" + not_valid(path, "unreadable", 1)};
    const ResultsFile& results = *parsed.value;
    // Ends here because there is nothing to check: this message carries no count of faults.
    if (results.lines.empty())
        return {false, path + ": not valid: holds no data line, only the header (the program ended before its "
                              "sweep, as one whose element type is too small does)\n"};
    const DataLines data = data_lines(results.lines, path);
    const LinesVerdict verdict = check_data_lines(data, reference);
    if (!verdict.faults.empty())
        return {false, faults_text(verdict.faults) + not_valid(path, describe_lines(data, verdict), verdict.faults.size())};
    // Sizes the kernel could not be run at are named in this line but do not make the file
    // invalid.
    return {true, path + ": valid: " + describe_lines(data, verdict) + ", net " + whole_figure(verdict.net_quips) +
                      " QUIPs" + describe_unchecked(verdict) + "\n"};
}

// Goes on through all runs and summaries after a fault, so one call reports everything. Notes are
// kept apart from faults: they are printed either way and never decide the verdict.
FileVerdict verify_result(const LoadedResult& loaded, KernelReference& reference)
{
    const Result& result = loaded.result;
    std::vector<std::string> faults;
    std::string notes;
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        const RunRecord& run = result.runs[i];
        const std::string place = run_place(loaded, i);
        // A program whose element type cannot time a size on this machine
        // ends before its sweep, as the programs are meant to: nothing to check.
        if (run.too_small && run.lines.empty() && !run.net_quips) {
            notes += place + ": " + run.program + " ended too small: no data line to check\n";
            continue;
        }
        const std::vector<ResultsLine> lines = results_lines_of(run);
        // Dresses the run's lines as a RESULTS file so that the same check serves both. Its path
        // is the run's place, which puts the run into the messages.
        const ResultsFile as_results{place + ".lines", run.program, ResultsMode::column, lines};
        const Problem problem = check_results(as_results);
        if (!problem.empty()) {
            // The remaining checks need lines that have passed this one, so the run is left here,
            // but the next runs are still checked.
            faults.push_back(problem);
            continue;
        }
        const DataLines data = data_lines(lines, place + ".lines");
        const LinesVerdict verdict = check_data_lines(data, reference);
        faults.insert(faults.end(), verdict.faults.begin(), verdict.faults.end());
        const std::vector<std::string> run_faults = check_run(loaded, run, place, lines, verdict);
        faults.insert(faults.end(), run_faults.begin(), run_faults.end());
        if (!verdict.unchecked.empty())
            notes += place + ": " + describe_lines(data, verdict) + describe_unchecked(verdict) + "\n";
    }
    const std::vector<std::string> program_faults = check_programs(loaded);
    faults.insert(faults.end(), program_faults.begin(), program_faults.end());

    std::string summary;
    for (const ProgramSummary& program : result.programs) {
        // The figures shown come from the runs and not from the summary as written, so a wrong
        // written median appears among the faults while this line gives the recomputed one.
        const ProgramSummary figures = summarize_programs(result.runs, {program.program}).front();
        summary += (summary.empty() ? "" : "; ") + program.program + " " + std::to_string(figures.counted_runs) +
                   " of " + std::to_string(figures.runs) + " runs counted";
        if (figures.median_net_quips)
            summary += ", median " + whole_figure(*figures.median_net_quips) + " net QUIPs";
        if (figures.spread_percent)
            summary += ", spread " + decimal_figure(*figures.spread_percent, 2) + "%";
    }
    if (summary.empty())
        summary = "no run";
    // The notes and faults come first, so the verdict is the last line about the file.
    if (!faults.empty())
        return {false, notes + faults_text(faults) + not_valid(loaded.path, summary, faults.size())};
    return {true, notes + loaded.path + ": valid: " + summary + "\n"};
}

CommandOutcome verify_files(const std::vector<std::string>& paths, const VerifyOptions& options)
{
    if (paths.empty())
        return {exit_bad_command_line, {}, "zorm verify: no file named; usage: zorm verify FILE...\n"};
    // Shared by all files, so kernel results it holds can serve more than one of them. The limit
    // must be set before the first check.
    KernelReference reference;
    reference.work_bytes_limit = options.work_bytes_limit;
    CommandOutcome outcome;
    for (const std::string& named : paths) {
        const std::string path = result_path(named);
        const Checked<std::string> text = read_whole_file(path);
        FileVerdict verdict;
        if (!text.value) {
            // A file that cannot be read gets only the reader's problem, without a closing "not
            // valid" line, and the loop goes on.
            verdict = {false, text.problem + "\n"};
        } else if (const std::size_t first = text.value->find_first_not_of(" \t\r\n");
                   first != std::string::npos && (*text.value)[first] == '{') {
            // Reached by content, whatever the file's name. An empty or blank file has no first
            // character and goes to the RESULTS check, which reports it.
            const Checked<LoadedResult> reading = read_result_json(*text.value, path);
            verdict = reading.value ? verify_result(*reading.value, reference)
                                    : FileVerdict{false, reading.problem + "\n" + not_valid(path, "unreadable", 1)};
        } else {
            verdict = verify_results_text(path, *text.value, reference);
        }
        outcome.text += verdict.text;
        // Set on failure only, so a valid file later in the list does not undo it.
        if (!verdict.valid)
            outcome.exit_status = exit_failed;
    }
    return outcome;
}

} // namespace zorm
