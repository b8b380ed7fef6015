#include "tools/zorm/verify/verify.h"

#include "core/clock_kinds.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/verify/copied_runs.h"
#include "tools/zorm/verify/line_checks.h"
#include "tools/zorm/verify/run_checks.h"
#include "tools/zorm/verify/run_facts.h"
#include "tools/zorm/verify/summary_checks.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace zorm {

namespace {

// Every line verify prints, one each: a fault, a note or a verdict, with
// whatever names and texts of files it holds escaped, so that none of them
// can make a line of its own.
std::string line_of(const std::string& text)
{
    return shown_text(text) + "\n";
}

std::string faults_text(const std::vector<std::string>& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += line_of(fault);
    return text;
}

// The verdict lines, the last of each file's report, all worded here.
std::string not_valid(const std::string& path, const std::string& what, std::size_t fault_count)
{
    return line_of(path + ": not valid: " + what + ", " + std::to_string(fault_count) +
                   (fault_count == 1 ? " fault" : " faults"));
}

std::string not_valid_before_kernel(const std::string& path, const std::string& what, std::size_t fault_count)
{
    std::string line = not_valid(path, what, fault_count);
    line.insert(line.size() - 1, ", found before running the kernel");
    return line;
}

// What "valid" proves, and what no file can: a file whose times were all
// halved still holds the kernel's qualities and is still consistent.
constexpr const char* valid_means =
    "; that is, the real kernel's values in a consistent file: the times themselves cannot be checked offline";

std::string valid(const std::string& path, const std::string& what, Validity verdict)
{
    return line_of(path + (verdict == Validity::valid_as_far_as_checked ? ": valid as far as checked: " : ": valid: ") +
                   what + valid_means);
}

DataLines data_lines(const ResultsFile& results)
{
    DataLines data{results.path, results.lines, {}};
    for (std::size_t i = 0; i < results.lines.size(); ++i)
        data.places.push_back(results.path + ":" + std::to_string(line_number(results, i)));
    return data;
}

// Sizes the kernel could not be run at, as a fault under --require-all.
std::string unchecked_fault(const std::string& place, const LinesVerdict& verdict)
{
    return place + ": " + describe_unchecked(verdict) + "; --require-all asks for every size";
}

// A run's printed figure against the net figure of its lines, which must
// have passed check_results.
std::vector<std::string> check_net_figure(const RunRecord& run, const std::string& place)
{
    const std::optional<double>& printed = run.console.net_quips;
    if (!printed || run.lines.empty() || net_figure_folds(run))
        return {};
    const double recomputed = net_quips(run.lines);
    const double bound = net_quips_rounding_bound(run.lines);
    return {place + ": " + field_name(&RunRecord::console, &ConsoleFindings::net_quips) + " " +
            six_decimal_figure(*printed) + " is not the net figure of its lines, " + six_decimal_figure(recomputed) +
            ", within the printed digits (" + significant_figure(bound) + ")"};
}

void append(std::vector<std::string>& faults, const std::vector<std::string>& more)
{
    faults.insert(faults.end(), more.begin(), more.end());
}

// Faults in the order the file's report gives them, each with the run it
// names, none for the result as a whole.
struct OwnedFaults {
    std::vector<std::string> texts;
    std::vector<std::optional<std::size_t>> runs;

    void add(const std::vector<std::string>& more, std::optional<std::size_t> run)
    {
        append(texts, more);
        runs.insert(runs.end(), more.size(), run);
    }
};

// Each run's lines, as check_results and the checks before the kernel take
// them; lines that fail check_results are reported and left out.
struct RunLines {
    std::size_t run = 0;
    DataLines data;
};

std::vector<RunLines> run_lines(const LoadedResult& loaded, OwnedFaults& faults)
{
    std::vector<RunLines> all;
    for (std::size_t i = 0; i < loaded.result.runs.size(); ++i) {
        const RunRecord& run = loaded.result.runs[i];
        if (run.lines.empty())
            continue;
        const std::string place = run_place(loaded, i);
        const ResultsFile as_results{place + "." + field_name(&RunRecord::lines), run.program, ResultsMode::column,
                                     run.lines, 1};
        if (const Problem problem = check_results(as_results); !problem.empty()) {
            faults.add({problem}, i);
            continue;
        }
        faults.add(check_net_figure(run, place), i);
        all.push_back({i, data_lines(as_results)});
    }
    return all;
}

// The summary of the verdict line: "analyzer-f64 2 of 2 runs counted, median ...".
std::string summary_of(const Result& result)
{
    std::string summary;
    for (const ProgramSummary& program : result.programs) {
        const ProgramSummary figures = summarize_programs(result.runs, {program.program}, {program.side}).front();
        summary += (summary.empty() ? "" : "; ") + summarized_name(program.program, program.side) + " " +
                   std::to_string(figures.sample.count) + " of " + std::to_string(figures.runs) + " runs counted";
        if (figures.sample.median)
            summary += ", median " + prefixed_figure(*figures.sample.median) + " net QUIPS";
        // A single run has no spread.
        if (figures.sample.count > 1 && figures.spread_percent)
            summary += ", spread " + percent_figure(*figures.spread_percent);
    }
    return summary.empty() ? "no run" : summary;
}

// What the checks before the kernel found of a result.json: its faults, the
// notes on runs with nothing to check, and the lines that go on to the
// kernel.
struct StoryChecks {
    OwnedFaults faults;
    std::string notes;
    std::vector<RunLines> lines;
};

// Everything that needs no kernel call: the run list, each run's record,
// folder and lines, copies of runs among them and of the results given
// before, and the figures per program.
StoryChecks check_story(const LoadedResult& loaded, const std::vector<const LoadedResult*>& given_before)
{
    const Result& result = loaded.result;
    StoryChecks story;
    OwnedFaults& faults = story.faults;
    faults.add(check_run_list(loaded), std::nullopt);
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        faults.add(check_run_record(loaded, i), i);
        faults.add(check_cpu_time(loaded, i), i);
        // A program whose element type cannot time a size on this machine
        // ends before its sweep, as the programs are meant to: nothing to check.
        const RunRecord& run = result.runs[i];
        if (run.console.too_small && run.lines.empty())
            story.notes +=
                line_of(run_place(loaded, i) + ": " + run.program + " ended too small: no data line to check");
    }
    story.lines = run_lines(loaded, faults);
    for (const RunLines& run : story.lines) {
        const std::vector<std::string> line_faults = check_lines_before_kernel(run.data);
        faults.add(line_faults, run.run);
        if (line_faults.empty()) {
            faults.add(check_sweep_end(loaded, run.run), run.run);
            faults.add(check_run_costs(loaded, run.run), run.run);
        }
    }
    std::vector<const LoadedResult*> together = given_before;
    together.push_back(&loaded);
    for (const CopiedRun& copy : copies_in_last(together))
        faults.add({copy.fault}, copy.run);
    faults.add(check_programs(loaded), std::nullopt);
    return story;
}

// The lines of every run through the kernel, each program's sizes in one
// pass; their faults and notes join the story's. Whether some size could
// not be checked.
bool check_with_kernel(const LoadedResult& loaded, StoryChecks& story, ResultVerification& verification,
                       KernelReference& reference, const VerifyOptions& options)
{
    const Result& result = loaded.result;
    // A fine-clock build's lines are its program's kernel's: the clock enters
    // no Quality.
    std::map<std::string_view, std::vector<std::int32_t>> sizes_by_program;
    for (const RunLines& run : story.lines) {
        const std::vector<std::int32_t> sizes = sizes_of(run.data);
        std::vector<std::int32_t>& all =
            sizes_by_program[program_build_of(result.runs[run.run].program).standard_program];
        all.insert(all.end(), sizes.begin(), sizes.end());
    }
    for (const auto& [name, sizes] : sizes_by_program)
        if (const ProgramFacts* program = program_named(name))
            compute_qualities(reference, *program, sizes);

    bool any_unchecked = false;
    for (const RunLines& run : story.lines) {
        const RunRecord& record = result.runs[run.run];
        const LinesVerdict verdict = check_lines_with_kernel(run.data, reference);
        RunVerdict& run_verdict = verification.runs[run.run];
        run_verdict.reached_kernel = true;
        run_verdict.lines = describe_lines(run.data, verdict);
        story.faults.add(verdict.faults, run.run);
        const std::string_view program = program_build_of(record.program).standard_program;
        if (verdict.program != nullptr && verdict.program->program != program &&
            std::find(verdict.also_matching.begin(), verdict.also_matching.end(), program) ==
                verdict.also_matching.end())
            story.faults.add({run_place(loaded, run.run) + ": its lines were written by " +
                              std::string(verdict.program->program) + ", not by " + record.program +
                              " as the run says"},
                             run.run);
        if (verdict.unchecked.empty())
            continue;
        any_unchecked = true;
        run_verdict.verdict = Validity::valid_as_far_as_checked;
        run_verdict.lines += "; " + describe_unchecked(verdict);
        if (options.require_all)
            story.faults.add({unchecked_fault(run_place(loaded, run.run), verdict)}, run.run);
        else
            story.notes += line_of(run_place(loaded, run.run) + ": " + describe_lines(run.data, verdict) + "; " +
                                   describe_unchecked(verdict));
    }
    return any_unchecked;
}

// Each run's own faults and the result's, once the file's report is complete.
ResultVerification sorted(ResultVerification verification, const OwnedFaults& faults, FileVerdict file)
{
    for (std::size_t f = 0; f < faults.texts.size(); ++f) {
        if (!faults.runs[f]) {
            verification.result_faults.push_back(faults.texts[f]);
            continue;
        }
        RunVerdict& run = verification.runs[*faults.runs[f]];
        run.faults.push_back(faults.texts[f]);
        run.verdict = Validity::not_valid;
    }
    verification.file = std::move(file);
    return verification;
}

} // namespace

FileVerdict verify_results_text(const std::string& path, const std::string& text, KernelReference& reference,
                                const VerifyOptions& options)
{
    const Checked<ResultsFile> parsed = parse_results(path, text);
    const Problem problem = parsed.value ? check_results(*parsed.value) : parsed.problem;
    if (!problem.empty())
        return {Validity::not_valid, false, line_of(problem) + not_valid(path, "unreadable", 1)};
    const ResultsFile& results = *parsed.value;
    if (results.lines.empty())
        return {Validity::not_valid, false,
                line_of(path + ": not valid: holds no data line, only the header (the program ended before its "
                               "sweep, as one whose element type is too small does)")};
    const DataLines data = data_lines(results);
    const std::vector<std::string> before_kernel = check_lines_before_kernel(data);
    if (!before_kernel.empty())
        return {Validity::not_valid, false,
                faults_text(before_kernel) +
                    not_valid_before_kernel(path, describe_lines(data, {}), before_kernel.size())};

    const LinesVerdict verdict = check_lines_with_kernel(data, reference);
    const std::string what = describe_lines(data, verdict) + ", " + prefixed_figure(verdict.net_quips) + " net QUIPS";
    std::vector<std::string> faults = verdict.faults;
    if (options.require_all && !verdict.unchecked.empty())
        faults.push_back(unchecked_fault(path, verdict));
    if (!faults.empty())
        return {Validity::not_valid, true,
                faults_text(faults) + not_valid(path, describe_lines(data, verdict), faults.size())};
    if (!verdict.unchecked.empty())
        return {Validity::valid_as_far_as_checked, true,
                valid(path, what + "; " + describe_unchecked(verdict), Validity::valid_as_far_as_checked)};
    return {Validity::valid, true, valid(path, what, Validity::valid)};
}

ResultVerification verify_result_by_run(const LoadedResult& loaded, KernelReference& reference,
                                        const VerifyOptions& options,
                                        const std::vector<const LoadedResult*>& given_before)
{
    ResultVerification verification;
    verification.runs.resize(loaded.result.runs.size());
    StoryChecks story = check_story(loaded, given_before);
    for (const RunLines& run : story.lines)
        verification.runs[run.run].lines = describe_lines(run.data, {});
    const std::string summary = summary_of(loaded.result);
    if (!story.faults.texts.empty())
        return sorted(std::move(verification), story.faults,
                      {Validity::not_valid, false,
                       story.notes + faults_text(story.faults.texts) +
                           not_valid_before_kernel(loaded.path, summary, story.faults.texts.size())});
    const bool any_unchecked = check_with_kernel(loaded, story, verification, reference, options);
    if (!story.faults.texts.empty())
        return sorted(std::move(verification), story.faults,
                      {Validity::not_valid, true,
                       story.notes + faults_text(story.faults.texts) +
                           not_valid(loaded.path, summary, story.faults.texts.size())});
    const Validity verdict = any_unchecked ? Validity::valid_as_far_as_checked : Validity::valid;
    return sorted(std::move(verification), story.faults,
                  {verdict, true, story.notes + valid(loaded.path, summary, verdict)});
}

std::vector<std::string> check_result_before_kernel(const LoadedResult& loaded,
                                                    const std::vector<const LoadedResult*>& given_before)
{
    return check_story(loaded, given_before).faults.texts;
}

std::vector<std::string> faults_of(const ResultVerification& verification)
{
    std::vector<std::string> faults;
    for (const RunVerdict& run : verification.runs)
        append(faults, run.faults);
    append(faults, verification.result_faults);
    return faults;
}

std::vector<ResultVerification> verify_results_by_run(const std::vector<LoadedResult>& results,
                                                      KernelReference& reference, const VerifyOptions& options)
{
    std::vector<ResultVerification> verifications;
    verifications.reserve(results.size());
    std::vector<const LoadedResult*> given_before;
    for (const LoadedResult& loaded : results) {
        verifications.push_back(verify_result_by_run(loaded, reference, options, given_before));
        given_before.push_back(&loaded);
    }
    return verifications;
}

std::vector<std::vector<std::string>> faults_of_results(const std::vector<LoadedResult>& results, bool with_kernel)
{
    std::vector<std::vector<std::string>> faults;
    if (with_kernel) {
        KernelReference reference;
        for (const ResultVerification& verification : verify_results_by_run(results, reference, {}))
            faults.push_back(faults_of(verification));
        return faults;
    }
    std::vector<const LoadedResult*> given_before;
    for (const LoadedResult& loaded : results) {
        faults.push_back(check_result_before_kernel(loaded, given_before));
        given_before.push_back(&loaded);
    }
    return faults;
}

FileVerdict verify_result(const LoadedResult& loaded, KernelReference& reference, const VerifyOptions& options)
{
    return verify_result_by_run(loaded, reference, options).file;
}

FileVerdict verify_text(const std::string& path, const std::string& text, KernelReference& reference,
                        const VerifyOptions& options)
{
    if (!looks_like_result_json(text))
        return verify_results_text(path, text, reference, options);
    const Checked<LoadedResult> reading = read_result_json(text, path);
    if (!reading.value)
        return {Validity::not_valid, false, line_of(reading.problem) + not_valid(path, "unreadable", 1)};
    return verify_result(*reading.value, reference, options);
}

CommandOutcome verify_files(const std::vector<std::string>& paths, const VerifyOptions& options)
{
    if (paths.empty())
        return {exit_bad_command_line, {}, "zorm verify: no file named; usage: zorm verify FILE...\n"};
    KernelReference reference;
    reference.work_bytes_limit = options.work_bytes_limit;
    CommandOutcome outcome;
    bool any_not_valid = false;
    bool any_partly = false;
    // The results read so far, whose runs the later ones must not copy.
    std::deque<LoadedResult> given;
    std::vector<const LoadedResult*> given_before;
    for (const std::string& named : paths) {
        const std::string path = result_path(named);
        const Checked<std::string> text = read_whole_file(path);
        // A file that cannot be read has no verdict: why is a diagnostic.
        if (!text.value) {
            outcome.messages += "zorm verify: " + text.problem + "\n";
            any_not_valid = true;
            continue;
        }
        Checked<LoadedResult> reading;
        if (looks_like_result_json(*text.value))
            reading = read_result_json(*text.value, path);
        const FileVerdict verdict = reading.value
                                        ? verify_result_by_run(*reading.value, reference, options, given_before).file
                                        : verify_text(path, *text.value, reference, options);
        if (reading.value)
            given_before.push_back(&given.emplace_back(std::move(*reading.value)));
        outcome.text += verdict.text;
        any_not_valid = any_not_valid || verdict.verdict == Validity::not_valid;
        any_partly = any_partly || verdict.verdict == Validity::valid_as_far_as_checked;
    }
    outcome.exit_status = any_not_valid ? exit_failed : any_partly ? exit_valid_as_far_as_checked : exit_done;
    return outcome;
}

} // namespace zorm
