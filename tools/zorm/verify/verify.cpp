/*
 * Checks finished benchmark results against their own arithmetic and against a kernel run again
 * offline, and turns the findings into report text and an exit status. verify_files reads each
 * file and passes it on by its content, as plain result lines or as a JSON result holding many
 * runs. Both routes make the checks that need no kernel first and stop there on a fault, so the
 * kernel sees only lines that passed them. One KernelReference goes through every call and keeps
 * the computed qualities. Faults and notes come first in a file's text, and its verdict line comes
 * last.
 */
#include "tools/zorm/verify/verify.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/verify/line_checks.h"
#include "tools/zorm/verify/run_checks.h"

#include <algorithm>
#include <cmath>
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
    // The newline is added after the escaping, so it is the one line break that reaches the output
    // as it is.
    return shown_text(text) + "\n";
}

std::string faults_text(const std::vector<std::string>& faults)
{
    // Gives one line per fault, so the lines printed match the count in the verdict line below
    // them. No faults give an empty string.
    std::string text;
    for (const std::string& fault : faults)
        text += line_of(fault);
    return text;
}

// The verdict lines, the last of each file's report, all worded here.
std::string not_valid(const std::string& path, const std::string& what, std::size_t fault_count)
{
    // The singular is used for exactly one fault: "a.txt: not valid: unreadable, 1 fault".
    return line_of(path + ": not valid: " + what + ", " + std::to_string(fault_count) +
                   (fault_count == 1 ? " fault" : " faults"));
}

std::string not_valid_before_kernel(const std::string& path, const std::string& what, std::size_t fault_count)
{
    // not_valid ends its text with a newline, so the extra words go in at size() - 1, just ahead
    // of it: "..., 2 faults\n" becomes "..., 2 faults, found before running the kernel\n".
    // Appending them instead would start a second line.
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
    // Takes only the two passing verdicts: whatever is not valid_as_far_as_checked is worded as
    // plainly valid, so a not_valid passed here would read as a pass.
    return line_of(path + (verdict == Validity::valid_as_far_as_checked ? ": valid as far as checked: " : ": valid: ") +
                   what + valid_means);
}

DataLines data_lines(const ResultsFile& results)
{
    // places starts empty and gets one entry per data line, in the same order, so places[i] names
    // where lines[i] stands. With path "a.txt" and line number 5 the entry is "a.txt:5".
    DataLines data{results.path, results.lines, {}};
    for (std::size_t i = 0; i < results.lines.size(); ++i)
        data.places.push_back(results.path + ":" + std::to_string(line_number(results, i)));
    return data;
}

// Sizes the kernel could not be run at, as a fault under --require-all.
std::string unchecked_fault(const std::string& place, const LinesVerdict& verdict)
{
    // However many sizes were left unchecked, they make one fault, since describe_unchecked words
    // them together.
    return place + ": " + describe_unchecked(verdict) + "; --require-all asks for every size";
}

// A run's printed figure against the net figure of its lines, which must
// have passed check_results.
std::vector<std::string> check_net_figure(const RunRecord& run, const std::string& place)
{
    const std::optional<double>& printed = run.console.net_quips;
    // With no printed figure, or no lines to recompute one from, there is nothing to compare, and
    // that is not a fault here.
    if (!printed || run.lines.empty())
        return {};
    const double recomputed = net_quips(run.lines);
    // The bound is worked out from the run's own lines, because their values were rounded when
    // printed and the recomputed figure inherits that error. A difference equal to the bound still
    // passes.
    const double bound = net_quips_rounding_bound(run.lines);
    if (std::fabs(*printed - recomputed) <= bound)
        return {};
    return {place + ": " + field_name(&RunRecord::console, &ConsoleFindings::net_quips) + " " +
            six_decimal_figure(*printed) + " is not the net figure of its lines, " + six_decimal_figure(recomputed) +
            ", within the printed digits (" + significant_figure(bound) + ")"};
}

bool same_figure(const std::optional<double>& printed, const std::optional<double>& recomputed)
{
    // Two absent figures agree, and an absent one never agrees with a present one. Past this test
    // both can be dereferenced.
    if (!printed || !recomputed)
        return printed.has_value() == recomputed.has_value();
    // The writer's figures went through JSON's decimal printing.
    return std::fabs(*printed - *recomputed) <= 1e-9 * std::fabs(*recomputed) + 1e-9;
}

// A program's name in a message, with its side in an interleaved result:
// "analyzer-f64 side B".
std::string summarized_name(const std::string& program, std::optional<Side> side)
{
    // Only the program's name comes from the file and needs escaping; the side's text comes from
    // name_of.
    return shown_text(program) + (side ? std::string(" side ") + name_of(*side) : std::string());
}

// The per-program figures as written against the same figures computed from
// the runs by the writer's own summary.
std::vector<std::string> check_programs(const LoadedResult& loaded)
{
    std::vector<std::string> faults;
    const Result& result = loaded.result;
    // Keyed by program and side together, so a program with no side is a different entry from the
    // same program on a side. The first loop fills it from the summaries, and the last loop uses
    // it to find runs that none of them covers.
    std::set<std::pair<std::string, std::optional<Side>>> summarized;
    for (std::size_t i = 0; i < result.programs.size(); ++i) {
        const ProgramSummary& printed = result.programs[i];
        const std::string place = loaded.path + ":" + field_name(&Result::programs) + "[" + std::to_string(i) + "]";
        // insert reports false when the pair is already there. The repeated summary is still
        // compared with the runs below, so it can add further faults.
        if (!summarized.insert({printed.program, printed.side}).second)
            faults.push_back(place + ": " + summarized_name(printed.program, printed.side) + " is summarized twice");
        // Asks for just the program and side that this entry names, so front() is the summary to
        // compare with it.
        const ProgramSummary recomputed = summarize_programs(result.runs, {printed.program}, {printed.side}).front();
        const auto mismatch = [&](const char* field, const std::string& shown, const std::string& expected) {
            faults.push_back(place + ": " + field + " " + shown + " is not " + expected + " from its runs");
        };
        // An absent figure is shown as null, so a fault can tell a missing value from a zero.
        const auto shown = [](const std::optional<double>& value) {
            return value ? six_decimal_figure(*value) : "null";
        };
        const SampleSummary& written = printed.sample;
        const SampleSummary& computed = recomputed.sample;
        if (printed.runs != recomputed.runs)
            mismatch(field_name(&ProgramSummary::runs), std::to_string(printed.runs), std::to_string(recomputed.runs));
        if (written.count != computed.count)
            mismatch(field_name(&ProgramSummary::sample, &SampleSummary::count), std::to_string(written.count),
                     std::to_string(computed.count));
        // These figures may be absent and are floating point, so they go through same_figure with
        // its tolerance. For a recomputed 2,000,000 that allows a difference of about 0.002.
        // Counts, bytes and notes are compared exactly.
        const std::pair<const char*, std::pair<std::optional<double>, std::optional<double>>> figures[] = {
            {field_name(&ProgramSummary::sample, &SampleSummary::median), {written.median, computed.median}},
            {field_name(&ProgramSummary::sample, &SampleSummary::min), {written.min, computed.min}},
            {field_name(&ProgramSummary::sample, &SampleSummary::max), {written.max, computed.max}},
            {field_name(&ProgramSummary::spread_percent), {printed.spread_percent, recomputed.spread_percent}},
            {field_name(&ProgramSummary::wall_seconds), {printed.wall_seconds, recomputed.wall_seconds}}};
        for (const auto& [field, values] : figures)
            if (!same_figure(values.first, values.second))
                mismatch(field, shown(values.first), shown(values.second));
        if (printed.peak_rss_bytes != recomputed.peak_rss_bytes)
            mismatch(field_name(&ProgramSummary::peak_rss_bytes), std::to_string(printed.peak_rss_bytes),
                     std::to_string(recomputed.peak_rss_bytes));
        // Notes must match in content and order. The fault quotes only the expected ones, as "a",
        // "b", or says none when the runs give no notes.
        if (printed.notes != recomputed.notes) {
            std::string expected;
            for (const std::string& note : recomputed.notes)
                expected += (expected.empty() ? "\"" : ", \"") + note + "\"";
            mismatch(field_name(&ProgramSummary::notes), "as written", expected.empty() ? "none" : expected);
        }
    }
    // Inserting as it goes means a program and side without a summary is reported at its first run
    // only: three such runs give one fault, not three.
    for (const RunRecord& run : result.runs)
        if (summarized.insert({run.program, run.side}).second)
            faults.push_back(loaded.path + ":" + field_name(&Result::programs) + ": no summary of " +
                             summarized_name(run.program, run.side) + "'s runs");
    return faults;
}

void append(std::vector<std::string>& faults, const std::vector<std::string>& more)
{
    faults.insert(faults.end(), more.begin(), more.end());
}

// Faults in the order the file's report gives them, each with the run it
// names, none for the result as a whole.
struct OwnedFaults {
    // texts and runs are parallel: texts[f] belongs to runs[f]. Add through add() alone, which
    // keeps the two the same length.
    std::vector<std::string> texts;
    std::vector<std::optional<std::size_t>> runs;

    void add(const std::vector<std::string>& more, std::optional<std::size_t> run)
    {
        append(texts, more);
        // Repeats the run once for each text added, so three faults of run 4 add three entries of
        // 4. An empty list adds nothing to either vector.
        runs.insert(runs.end(), more.size(), run);
    }
};

// Each run's lines, as check_results and the checks before the kernel take
// them; lines that fail check_results are reported and left out.
struct RunLines {
    // The index into result.runs. It is not the position in the vector run_lines returns, because
    // runs without usable lines are skipped there.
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
        // Wrapping a run's lines as a ResultsFile lets them go through the same check_results and
        // data_lines as a plain results file. The path is the run's place plus the field's name,
        // so faults point into the JSON result.
        const ResultsFile as_results{place + "." + field_name(&RunRecord::lines), run.program, ResultsMode::column,
                                     run.lines, 1};
        // This has to come before check_net_figure, which takes only lines that passed it. A run
        // dropped here leaves a fault behind, and that fault keeps the whole result from reaching
        // the kernel.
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
        // The figures are computed again from the runs instead of being taken from the file, so
        // the verdict line does not repeat a printed figure that check_programs has just faulted.
        const ProgramSummary figures = summarize_programs(result.runs, {program.program}, {program.side}).front();
        summary += (summary.empty() ? "" : "; ") + summarized_name(program.program, program.side) + " " +
                   std::to_string(figures.sample.count) + " of " + std::to_string(figures.runs) + " runs counted";
        if (figures.sample.median)
            summary += ", median " + prefixed_figure(*figures.sample.median) + " net QUIPS";
        // A single run has no spread.
        if (figures.sample.count > 1 && figures.spread_percent)
            summary += ", spread " + percent_figure(*figures.spread_percent);
    }
    // A result that lists no programs would leave a gap in the verdict line, so it gets fixed
    // words instead.
    return summary.empty() ? "no run" : summary;
}

} // namespace

FileVerdict verify_results_text(const std::string& path, const std::string& text, KernelReference& reference,
                                const VerifyOptions& options)
{
    // The checks run in stages: parsing, check_results, an empty sweep, the checks before the
    // kernel, then the kernel. The first stage that fails writes the report, and later stages rely
    // on what earlier ones established.
    const Checked<ResultsFile> parsed = parse_results(path, text);
    // check_results runs only on a file that parsed; otherwise the parser's own problem is used.
    // An empty problem means both passed, which is what makes the dereference of parsed.value
    // below valid.
    const Problem problem = parsed.value ? check_results(*parsed.value) : parsed.problem;
    if (!problem.empty())
        return {Validity::not_valid, false, line_of(problem) + not_valid(path, "unreadable", 1)};
    const ResultsFile& results = *parsed.value;
    if (results.lines.empty())
        return {Validity::not_valid, false,
                line_of(path + ": not valid: holds no data line, only the header (the program ended before its "
                               "sweep, as one whose element type is too small does)")};
    // From here the lines are known to be non-empty and to have passed check_results.
    // describe_lines gets an empty verdict in the failure text because the kernel has not run yet.
    const DataLines data = data_lines(results);
    const std::vector<std::string> before_kernel = check_lines_before_kernel(data);
    if (!before_kernel.empty())
        return {Validity::not_valid, false,
                faults_text(before_kernel) +
                    not_valid_before_kernel(path, describe_lines(data, {}), before_kernel.size())};

    const LinesVerdict verdict = check_lines_with_kernel(data, reference);
    // The net figure appears only in the passing verdicts. The failing one below describes the
    // lines without it.
    const std::string what = describe_lines(data, verdict) + ", " + prefixed_figure(verdict.net_quips) + " net QUIPS";
    // A copy, because verdict is const and --require-all may add one more fault.
    std::vector<std::string> faults = verdict.faults;
    if (options.require_all && !verdict.unchecked.empty())
        faults.push_back(unchecked_fault(path, verdict));
    if (!faults.empty())
        return {Validity::not_valid, true,
                faults_text(faults) + not_valid(path, describe_lines(data, verdict), faults.size())};
    // Reached with unchecked sizes only when --require-all is off, since with it they became a
    // fault above. The weaker verdict names what was left out.
    if (!verdict.unchecked.empty())
        return {Validity::valid_as_far_as_checked, true,
                valid(path, what + "; " + describe_unchecked(verdict), Validity::valid_as_far_as_checked)};
    return {Validity::valid, true, valid(path, what, Validity::valid)};
}

ResultVerification verify_result_by_run(const LoadedResult& loaded, KernelReference& reference,
                                        const VerifyOptions& options)
{
    const Result& result = loaded.result;
    ResultVerification verification;
    // Sized before any check so that verification.runs[i] always belongs to result.runs[i],
    // including runs that have no lines and are never visited again.
    verification.runs.resize(result.runs.size());
    std::string notes;
    OwnedFaults faults;
    faults.add(check_run_list(loaded), std::nullopt);
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        faults.add(check_run_record(loaded, i), i);
        // A program whose element type cannot time a size on this machine
        // ends before its sweep, as the programs are meant to: nothing to check.
        const RunRecord& run = result.runs[i];
        // This is a note, not a fault: it is printed ahead of the faults and leaves the verdict
        // unchanged.
        if (run.console.too_small && run.lines.empty())
            notes += line_of(run_place(loaded, i) + ": " + run.program + " ended too small: no data line to check");
    }
    const std::vector<RunLines> lines = run_lines(loaded, faults);
    for (const RunLines& run : lines) {
        faults.add(check_lines_before_kernel(run.data), run.run);
        // A description without kernel findings, kept if a fault in any run stops the check early.
        // The kernel loop replaces it otherwise.
        verification.runs[run.run].lines = describe_lines(run.data, {});
    }
    faults.add(check_programs(loaded), std::nullopt);
    const std::string summary = summary_of(result);
    // Each run's own faults and the result's, once the file's report is complete.
    const auto sorted = [&](FileVerdict file) {
        // Call this once, as the last step: it appends to verification, so a second call would
        // list each fault twice. Faults without a run go to the result as a whole.
        for (std::size_t f = 0; f < faults.texts.size(); ++f) {
            if (!faults.runs[f]) {
                verification.result_faults.push_back(faults.texts[f]);
                continue;
            }
            RunVerdict& run = verification.runs[*faults.runs[f]];
            run.faults.push_back(faults.texts[f]);
            // Set after the kernel loop has finished, so a fault overrides the
            // valid_as_far_as_checked that a run may have been given there.
            run.verdict = Validity::not_valid;
        }
        verification.file = std::move(file);
        return verification;
    };
    // One fault in any run, or in the result itself, stops all runs before the kernel, so
    // reached_kernel is set for none of them.
    if (!faults.texts.empty())
        return sorted(
            {Validity::not_valid, false,
             notes + faults_text(faults.texts) + not_valid_before_kernel(loaded.path, summary, faults.texts.size())});

    // Each program's kernel at the sizes of all its runs, in one pass.
    std::map<std::string, std::vector<std::int32_t>> sizes_by_program;
    // Sizes of runs of the same program are joined as they come, repeats included: two runs of 10
    // sizes each pass 20 to compute_qualities.
    for (const RunLines& run : lines) {
        const std::vector<std::int32_t> sizes = sizes_of(run.data);
        std::vector<std::int32_t>& all = sizes_by_program[result.runs[run.run].program];
        all.insert(all.end(), sizes.begin(), sizes.end());
    }
    // This must come before the loop that calls check_lines_with_kernel on the same reference. A
    // name that program_named does not know is skipped here, but its lines are still checked
    // below.
    for (const auto& [name, sizes] : sizes_by_program)
        if (const ProgramFacts* program = program_named(name))
            compute_qualities(reference, *program, sizes);

    bool any_unchecked = false;
    for (const RunLines& run : lines) {
        const RunRecord& record = result.runs[run.run];
        const LinesVerdict verdict = check_lines_with_kernel(run.data, reference);
        RunVerdict& run_verdict = verification.runs[run.run];
        run_verdict.reached_kernel = true;
        run_verdict.lines = describe_lines(run.data, verdict);
        faults.add(verdict.faults, run.run);
        // The lines may fit more than one program. If they match X and also_matching holds Y, a
        // run that says Y passes, while one that says Z gets a fault. When no program was
        // identified, this check adds nothing.
        if (verdict.program != nullptr && verdict.program->program != record.program &&
            std::find(verdict.also_matching.begin(), verdict.also_matching.end(), std::string_view(record.program)) ==
                verdict.also_matching.end())
            faults.add({run_place(loaded, run.run) + ": its lines were written by " +
                        std::string(verdict.program->program) + ", not by " + record.program + " as the run says"},
                       run.run);
        if (verdict.unchecked.empty())
            continue;
        any_unchecked = true;
        run_verdict.verdict = Validity::valid_as_far_as_checked;
        run_verdict.lines += "; " + describe_unchecked(verdict);
        // Unchecked sizes become either a fault or a note, never both, so the report does not
        // mention them twice.
        if (options.require_all)
            faults.add({unchecked_fault(run_place(loaded, run.run), verdict)}, run.run);
        else
            notes += line_of(run_place(loaded, run.run) + ": " + describe_lines(run.data, verdict) + "; " +
                             describe_unchecked(verdict));
    }
    // Faults found before the kernel have already returned, so all of those counted here come from
    // the kernel loop.
    if (!faults.texts.empty())
        return sorted({Validity::not_valid, true,
                       notes + faults_text(faults.texts) + not_valid(loaded.path, summary, faults.texts.size())});
    // One run with unchecked sizes is enough to lower the verdict of the whole file.
    const Validity verdict = any_unchecked ? Validity::valid_as_far_as_checked : Validity::valid;
    return sorted({verdict, true, notes + valid(loaded.path, summary, verdict)});
}

FileVerdict verify_result(const LoadedResult& loaded, KernelReference& reference, const VerifyOptions& options)
{
    // Keeps only the file's verdict and text; callers that need the faults sorted by run use
    // verify_result_by_run directly.
    return verify_result_by_run(loaded, reference, options).file;
}

FileVerdict verify_text(const std::string& path, const std::string& text, KernelReference& reference,
                        const VerifyOptions& options)
{
    // The content decides the format, not the file's name. Text that does not look like a JSON
    // result is parsed as plain result lines, and gets an unreadable verdict if that fails.
    if (!looks_like_result_json(text))
        return verify_results_text(path, text, reference, options);
    const Checked<LoadedResult> reading = read_result_json(text, path);
    if (!reading.value)
        return {Validity::not_valid, false, line_of(reading.problem) + not_valid(path, "unreadable", 1)};
    return verify_result(*reading.value, reference, options);
}

CommandOutcome verify_files(const std::vector<std::string>& paths, const VerifyOptions& options)
{
    // Without this, an empty list would skip the loop and end with exit_done, as if something had
    // been verified.
    if (paths.empty())
        return {exit_bad_command_line, {}, "zorm verify: no file named; usage: zorm verify FILE...\n"};
    // Declared outside the loop so that qualities computed for one file are still held for the
    // next. The memory limit is set before the first file uses it.
    KernelReference reference;
    reference.work_bytes_limit = options.work_bytes_limit;
    CommandOutcome outcome;
    bool any_not_valid = false;
    bool any_partly = false;
    for (const std::string& named : paths) {
        // The resolved path is used both for reading and in the report, so the output may show a
        // different path from the one typed.
        const std::string path = result_path(named);
        const Checked<std::string> text = read_whole_file(path);
        // A file that cannot be read has no verdict: why is a diagnostic.
        if (!text.value) {
            outcome.messages += "zorm verify: " + text.problem + "\n";
            // An unreadable file counts as a failure for the exit status, but the remaining files
            // are still verified.
            any_not_valid = true;
            continue;
        }
        const FileVerdict verdict = verify_text(path, *text.value, reference, options);
        outcome.text += verdict.text;
        any_not_valid = any_not_valid || verdict.verdict == Validity::not_valid;
        any_partly = any_partly || verdict.verdict == Validity::valid_as_far_as_checked;
    }
    // The worst outcome wins: one valid file, one partly checked and one unreadable give
    // exit_failed, and without the unreadable one exit_valid_as_far_as_checked.
    outcome.exit_status = any_not_valid ? exit_failed : any_partly ? exit_valid_as_far_as_checked : exit_done;
    return outcome;
}

} // namespace zorm
