/*
 * Turns the paths and options of one comparison into text, messages and an exit status.
 * compare_files first settles the options and the picture's path, so that a bad argument is
 * refused before any result is read; then it reads the results, splits them into sides, finds the
 * noise floors, checks for faults, compares, and withholds the verdicts of faulty results before
 * printing and drawing. Two lists run through it: the results as read, which faults are counted
 * by, and the sides they split into, which are compared. Once there is a comparison, later trouble
 * adds a message and a failing status but keeps the text.
 */
#include "tools/zorm/compare/compare.h"

#include "core/element_types.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/archive/noise_floor.h"
#include "tools/zorm/command_line.h"
#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/compare/comparison_json.h"
#include "tools/zorm/compare/comparison_picture.h"
#include "tools/zorm/compare/comparison_tables.h"
#include "tools/zorm/compare/comparison_text.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/verify/verify.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace zorm {

namespace {

// A number of the command line, wholly: no blanks, no trailing text, finite.
std::optional<double> parse_number(const std::string& text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "5%" leaves end short of the
    // text's end and is refused. It also reads "inf" and "nan", which isfinite turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string comparison_in(CompareFormat format, const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    switch (format) {
    case CompareFormat::json:
        return comparison_json(results, comparison);
    case CompareFormat::markdown:
        return comparison_markdown(results, comparison);
    case CompareFormat::csv:
        return comparison_csv(results, comparison);
    case CompareFormat::text:
        break;
    }
    return comparison_text(results, comparison);
}

// With --archive, per program the larger of the threshold and the noise
// floor of the results' host and settings there, saying which.
Checked<std::vector<ProgramFloor>> archive_floors(const std::string& archive, const std::vector<LoadedResult>& results,
                                                  const ComparisonCriteria& criteria)
{
    const Checked<std::vector<ResultsFloor>> found = floors_of_results(archive, results);
    if (!found.value)
        return {.problem = found.problem};
    std::vector<ProgramFloor> floors;
    // An archive that yields no floor still gets an entry per program, with the plain threshold
    // and the reason, so the report can say why the archive changed nothing. The threshold is a
    // fraction, hence the factor: 0.01 is shown as 1 %.
    if (!archive.empty() && found.value->empty())
        for (const std::string_view program : program_names)
            floors.push_back({std::string(program),
                              {criteria.threshold, "--archive: no noise floor, since the results are not all of one "
                                                   "host and settings; threshold " +
                                                       significant_figure(criteria.threshold * 100.0) + " %"}});
    for (const ResultsFloor& floor : *found.value) {
        const FloorChoice choice = choose_threshold(criteria.threshold, floor.floor, floor.host);
        floors.push_back({floor.program, {choice.threshold, choice.said}});
    }
    return {floors};
}

} // namespace

Checked<ComparisonCriteria> comparison_criteria(const CompareOptions& options)
{
    ComparisonCriteria criteria;
    const std::optional<double> alpha = parse_number(options.alpha);
    // Both ends are refused, so "0" and "1" fail while "0.05" passes.
    if (!alpha || !(*alpha > 0.0 && *alpha < 1.0))
        return {.problem = "--alpha " + options.alpha + ": not a number between 0 and 1 (both excluded)"};
    const std::optional<double> threshold = parse_number(options.threshold);
    if (!threshold || *threshold < 0.0)
        return {.problem = "--threshold " + options.threshold + ": not a percentage of 0 or more"};
    criteria.alpha = *alpha;
    // Given in percent, kept as a fraction: "1" becomes 0.01. Zero is allowed.
    criteria.threshold = *threshold / 100.0;
    return {criteria};
}

Checked<CompareFormat> compare_format(const CompareOptions& options)
{
    // An empty format means --format was not given; then --json decides between json and text.
    // --json beside --format json is accepted, beside --format csv refused.
    const std::string named = options.format.empty() ? (options.json ? "json" : "text") : options.format;
    if (options.json && named != "json")
        return {.problem = "--json is --format json, so not with --format " + named};
    std::vector<std::string> names;
    // Names are gathered as they fail to match, so when the loop runs out the list holds all of
    // them for the message.
    for (const auto& [format, name] : compare_format_names) {
        if (named == name)
            return {format};
        names.emplace_back(name);
    }
    return {.problem = "--format " + named + ": not one of " + joined(names, ", ")};
}

CommandOutcome compare_files(const std::vector<std::string>& paths, const CompareOptions& options)
{
    constexpr const char* usage =
        "usage: zorm compare A B [C...] | INTERLEAVED [--alpha P] [--threshold PERCENT] [--allow-different-settings] "
        "[--verify] [-o PICTURE.png|PICTURE.svg] [--format text|json|markdown|csv]";
    if (paths.empty())
        return {exit_bad_command_line, {}, std::string("zorm compare: name at least one result; ") + usage + "\n"};
    // The picture is 1024 pixels wide like zorm plot's, and higher for its two plots.
    Picture picture{options.picture_path, PictureFormat::png, 1024, 900};
    if (!options.picture_path.empty()) {
        const Checked<PictureFormat> format = picture_format_of(options.picture_path);
        if (!format.value)
            return {exit_bad_command_line, {}, "zorm compare: -o " + format.problem + "; " + usage + "\n"};
        picture.format = *format.value;
    }
    const Checked<ComparisonCriteria> criteria = comparison_criteria(options);
    if (!criteria.value)
        return {exit_bad_command_line, {}, "zorm compare: " + criteria.problem + "; " + usage + "\n"};
    const Checked<CompareFormat> format = compare_format(options);
    if (!format.value)
        return {exit_bad_command_line, {}, "zorm compare: " + format.problem + "; " + usage + "\n"};
    // Refused before any result is read, as a picture that could not be drawn.
    if (!options.picture_path.empty()) {
        if (const Problem refused = check_replaceable(options.picture_path); !refused.empty())
            return {exit_failed, {}, "zorm compare: " + refused + "\n"};
        // A picture path that names one of the inputs is a mistake in the arguments, hence the
        // status of a bad command line; a path that cannot be replaced, above, counts as a
        // failure.
        if (const Problem refused = check_not_an_input(options.picture_path, result_paths(paths)); !refused.empty())
            return {exit_bad_command_line, {}, "zorm compare: " + refused + "\n"};
    }
    const ResultsReading reading = read_result_files(paths);
    // Each result is verified as read, an interleaved one whole; then it
    // stands as its two sides.
    const std::vector<LoadedResult>& read = reading.results;
    // One interleaved result becomes two entries here, so an index into results need not fit read.
    const std::vector<LoadedResult> results = split_sides(read);
    // Files that could not be read do not stop the comparison of the others, but the status stays
    // failed even if the rest goes well.
    CommandOutcome outcome{
        reading.problems.empty() ? exit_done : exit_failed, {}, said_by("zorm compare", reading.problems)};
    // Counted after the split, so a single interleaved result is enough.
    if (results.size() < 2) {
        outcome.exit_status = exit_failed;
        // With several paths, too few were readable. With one path that was read but has one side,
        // the command line is what needs changing, so the status becomes that of a bad command
        // line. With one unreadable path, the reading's own messages already say why.
        if (paths.size() > 1)
            outcome.messages += "zorm compare: fewer than two results could be read\n";
        else if (!results.empty()) {
            outcome.messages += "zorm compare: " + shown_text(results.front().path) +
                                " holds the runs of one side: name a second result to compare it with, or give one "
                                "interleaved result (zorm run --against)\n";
            outcome.exit_status = exit_bad_command_line;
        }
        return outcome;
    }
    const Checked<std::vector<ProgramFloor>> floors = archive_floors(options.archive, results, *criteria.value);
    if (!floors.value) {
        outcome.messages += "zorm compare: " + floors.problem + "\n";
        outcome.exit_status = exit_failed;
        return outcome;
    }
    const std::vector<std::vector<std::string>> faults = faults_of_results(read, options.verify);
    Comparison comparison = compare_results(results, *criteria.value,
                                            options.allow_different_settings ? DifferentSettings::judged
                                                                             : DifferentSettings::not_comparable,
                                            *floors.value);
    // Must come after compare_results and before anything is printed or drawn, or verdicts resting
    // on a faulty result would be shown. faults_of_columns carries the faults from the results as
    // read over to the compared sides.
    withhold_unverified(comparison, faults_of_columns(read, faults));
    for (std::size_t r = 0; r < read.size(); ++r)
        if (!faults[r].empty()) {
            outcome.messages += "zorm compare: " + shown_text(read[r].path) + ": " +
                                shown_text(not_verified_text(faults[r])) + "; its verdicts withheld\n";
            outcome.exit_status = exit_failed;
        }
    outcome.text += comparison_in(*format.value, results, comparison);
    outcome.document = *format.value != CompareFormat::text;
    if (!options.picture_path.empty()) {
        // A drawing that fails leaves the comparison's text in the outcome; the problem goes to
        // the messages.
        if (const Problem problem =
                draw_with_gnuplot(comparison_picture_script(results, comparison, picture), picture.output_path);
            !problem.empty()) {
            outcome.messages += "zorm compare: " + problem + "\n";
            outcome.exit_status = exit_failed;
        }
    }
    return outcome;
}

} // namespace zorm
