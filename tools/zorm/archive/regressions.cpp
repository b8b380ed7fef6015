// zorm archive check: each host's newest result of each program against a
// baseline from the archive (the results before it of the same host,
// program, build and measuring settings, or the results with a tag), judged
// as zorm compare judges two results: the counted runs of the baseline's
// results together against the newest result's counted runs, with the
// larger of the threshold and the host's noise floor (noise_floor.h); a
// baseline of other measuring settings is not comparable, as in compare.
#include "tools/zorm/archive/archive_command.h"

#include "tools/common/text.h"
#include "tools/zorm/archive/noise_floor.h"
#include "tools/zorm/compare/comparison_json.h"
#include "tools/zorm/compare/comparison_text.h"
#include "tools/zorm/result/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zorm {

namespace {

// How the check names the two sides in what it says of their settings.
constexpr const char* baseline_name = "baseline";
constexpr const char* newest_name = "newest";

// Filled in three steps that must keep their order: checks_of sets newest, with_floor adds floor
// and threshold, and judged adds the rest using that threshold. When not_comparable has text,
// comparison holds only a default value and its figures mean nothing, so readers test
// not_comparable first.
struct ProgramCheck {
    ProgramPoint newest;
    std::vector<std::int64_t> baseline;         // the baseline's results, newest first
    std::vector<double> baseline_runs;          // their counted runs' figures
    std::optional<SampleComparison> comparison; // none without a baseline or a counted run
    NoiseFloor floor;                           // of the newest's host, program and settings before it
    FloorChoice threshold;                      // the larger of --threshold and the floor
    // Where the baseline's measuring settings differ from the newest's, and
    // why it is then not comparable (unless --allow-different-settings).
    std::vector<SettingDifference> different_settings;
    std::string not_comparable;
};

// The noise floor of the history before the point, of its host, program
// and settings, and the threshold the point is judged with.
Checked<ProgramCheck> with_floor(Store& store, ProgramCheck check, double threshold)
{
    // A reference into check, which is why check may be moved only in the return at the end.
    const ProgramPoint& point = check.newest;
    // The settings come from the store as the text its floor points are matched by. If it has none
    // for this result, the floor keeps its basis none and choose_threshold falls back to the given
    // threshold.
    const Checked<std::optional<std::string>> settings = store.settings_of(point.id, point.figures.program);
    if (!settings.value)
        return {std::nullopt, settings.problem};
    if (*settings.value) {
        // The point's own id bounds the history, so that the result being judged cannot widen the
        // floor it is judged against.
        const Checked<std::vector<FloorPoint>> history =
            store.floor_points({point.host, point.figures.program, **settings.value, point.id});
        if (!history.value)
            return {std::nullopt, history.problem};
        check.floor = noise_floor(*history.value);
    }
    check.threshold = choose_threshold(threshold, check.floor, point.host);
    return {std::move(check), {}};
}

// The like-with-like rule between the baseline and the newest result: each
// setting in which a result of the baseline differs, with the baseline's
// values of it ("512 MiB (...), none" where its results differ among
// themselves).
std::vector<SettingDifference> baseline_differences(const std::vector<ProgramPoint>& baseline,
                                                    const ProgramPoint& newest)
{
    // One entry per setting, in the order first met. If three baseline results have caps shown as
    // A, B and A, and the newest has C, the single entry lists "A, B" on the baseline's side. The
    // newest's side is the same in every pair, so the first entry's value stands.
    std::vector<SettingDifference> differences;
    for (const ProgramPoint& earlier : baseline)
        for (const SettingDifference& difference : settings_differences(earlier.settings, newest.settings)) {
            auto found = std::find_if(differences.begin(), differences.end(), [&](const SettingDifference& known) {
                return known.setting == difference.setting;
            });
            if (found == differences.end())
                differences.push_back(difference);
            else if (found->first.find(difference.first) == std::string::npos)
                found->first += ", " + difference.first;
        }
    return differences;
}

// The check judged against its baseline, with the threshold with_floor chose.
ProgramCheck judged(ProgramCheck check, const std::vector<ProgramPoint>& baseline, const CheckRequest& request,
                    const ComparisonCriteria& criteria)
{
    // The counted runs of all baseline results are pooled into one sample: three results of five
    // runs each make 15 figures, and a result with more runs weighs more. The ids are kept beside
    // them even for results without a counted run.
    for (const ProgramPoint& earlier : baseline) {
        check.baseline.push_back(earlier.id);
        check.baseline_runs.insert(check.baseline_runs.end(), earlier.run_figures.begin(), earlier.run_figures.end());
    }
    check.different_settings = baseline_differences(baseline, check.newest);
    // A copy, because the floor differs from program to program and the criteria are shared by all
    // checks.
    ComparisonCriteria own = criteria;
    own.threshold = check.threshold.threshold;
    // Settings are tested before runs, so a baseline of other settings is reported as such and its
    // figures are never compared. With different settings allowed, the comparison goes ahead and
    // the differences stay recorded for the output.
    if (!check.different_settings.empty() && !request.compare.allow_different_settings) {
        check.not_comparable = different_settings_reason(check.different_settings, baseline_name, newest_name);
        check.comparison = SampleComparison{};
    } else if (!check.baseline_runs.empty() && !check.newest.run_figures.empty()) {
        // Both samples must have at least one figure; otherwise comparison stays empty, which
        // finding_of reads as no baseline.
        check.comparison = compare_samples(check.baseline_runs, check.newest.run_figures, own);
    }
    return check;
}

// Builds one check for each newest result that the request's program and host select. The first
// failing query gives up the whole list, so a caller never sees a partial set of checks that looks
// complete.
Checked<std::vector<ProgramCheck>> checks_of(Store& store, const CheckRequest& request,
                                             const ComparisonCriteria& criteria)
{
    Checked<std::vector<ProgramPoint>> newest = store.newest(request.program, request.host);
    if (!newest.value)
        return {std::nullopt, newest.problem};
    // Governs only the baseline of earlier results. A tagged baseline is fetched without regard to
    // settings, so there the differences come to light in judged, which then declares the check
    // not comparable unless they are allowed.
    const BaselineSettings settings =
        request.compare.allow_different_settings ? BaselineSettings::any : BaselineSettings::same;
    std::vector<ProgramCheck> checks;
    for (ProgramPoint& point : *newest.value) {
        // The baseline has to be fetched before point is moved into the check below, since both
        // queries read its fields.
        const Checked<std::vector<ProgramPoint>> baseline = request.baseline_tag.empty()
                                                                ? store.before(point, request.history, settings)
                                                                : store.tagged(point, request.baseline_tag);
        if (!baseline.value)
            return {std::nullopt, baseline.problem};
        ProgramCheck unjudged;
        unjudged.newest = std::move(point);
        Checked<ProgramCheck> check = with_floor(store, std::move(unjudged), criteria.threshold);
        if (!check.value)
            return {std::nullopt, check.problem};
        // The baseline outlives the move of the check: judged copies the ids and figures it needs
        // out of it.
        checks.push_back(judged(std::move(*check.value), *baseline.value, request, criteria));
    }
    return {std::move(checks), {}};
}

// What the check found: a regression is a newest result slower than its
// baseline, an improvement one faster, by compare's verdict.
enum class CheckFinding { regression, improvement, none, not_comparable, no_baseline };

// The single place where a check becomes a finding; the text, the JSON and the exit status all ask
// it, so they cannot disagree. The order matters, as a check that is not comparable also carries a
// comparison, though an empty one.
CheckFinding finding_of(const ProgramCheck& check)
{
    if (!check.not_comparable.empty())
        return CheckFinding::not_comparable;
    // Also reached when the baseline has runs but the newest result has no counted run.
    if (!check.comparison)
        return CheckFinding::no_baseline;
    if (check.comparison->verdict == Verdict::slower)
        return CheckFinding::regression;
    if (check.comparison->verdict == Verdict::faster)
        return CheckFinding::improvement;
    // Verdicts other than slower and faster end here, whatever kept them from being decisive.
    return CheckFinding::none;
}

// Describes the baseline as it was gathered, so the result count includes results that gave no
// counted runs: two results, one of them without any, may read as "2 results" with five counted
// runs.
std::string baseline_text(const ProgramCheck& check, const CheckRequest& request)
{
    const std::string results =
        std::to_string(check.baseline.size()) + (check.baseline.size() == 1 ? " result" : " results");
    const std::string runs = std::to_string(check.baseline_runs.size()) + " counted runs";
    if (!request.baseline_tag.empty())
        return results + " tagged " + shown_text(request.baseline_tag) + " (" + runs + ")";
    // Of its measuring settings too, unless any were asked for.
    return results + " before it of its build" +
           (request.compare.allow_different_settings ? ", of any settings (" : " (") + runs + ")";
}

std::string regression_line(const ProgramCheck& check, const CheckRequest& request, const ComparisonCriteria& criteria)
{
    const ProgramPoint& point = check.newest;
    std::string line = shown_text(point.host) + " " + shown_text(point.figures.program) + ": #" +
                       std::to_string(point.id) + " of " + shown_text(point.date);
    // This test and the two after it return early, and their order decides which reason is given
    // when several hold: a newest result without counted runs is reported as that even if its
    // settings differ too.
    if (point.run_figures.empty())
        return line + ": no counted run to check\n";
    if (!check.not_comparable.empty())
        return line + " against " + baseline_text(check, request) + ": not comparable: " + check.not_comparable + "\n";
    if (check.baseline_runs.empty())
        return line + ": no baseline (" +
               (!request.baseline_tag.empty() ? "no other result tagged " + shown_text(request.baseline_tag)
                : request.compare.allow_different_settings
                    ? std::string("no earlier result of its build")
                    : std::string("no earlier result of its build and settings")) +
               ")\n";
    // Safe to read here: the settings were accepted and both sides have runs, which is exactly
    // when judged makes a comparison.
    const SampleComparison& comparison = *check.comparison;
    line += " against " + baseline_text(check, request) + ": ratio " + ratio_text(comparison.ratio.ratio);
    if (comparison.ratio.interval)
        line += ", interval " + ratio_interval_text(*comparison.ratio.interval, criteria);
    // The label must be worded with the threshold the verdict was reached with, which may be the
    // noise floor, and not with the one given on the command line.
    ComparisonCriteria own = criteria;
    own.threshold = check.threshold.threshold;
    line += ", " + p_value_text(comparison.test.p) + ": " + verdict_label(comparison, own) +
            judged_although_text(check.different_settings, baseline_name, newest_name);
    const CheckFinding finding = finding_of(check);
    if (finding == CheckFinding::regression)
        line += "  REGRESSION";
    else if (finding == CheckFinding::improvement)
        line += "  IMPROVEMENT";
    // The second line says where the threshold came from, so that a reader can tell why a change
    // above --threshold was let pass.
    return line + "\n  " + check.threshold.said + "\n";
}

std::string count_text(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string checks_text(const std::vector<ProgramCheck>& checks, const CheckRequest& request,
                        const ComparisonCriteria& criteria)
{
    std::string text;
    int regressions = 0;
    int improvements = 0;
    int unchecked = 0;
    int not_comparable = 0;
    for (const ProgramCheck& check : checks) {
        text += regression_line(check, request, criteria);
        const CheckFinding finding = finding_of(check);
        // Each comparison adds 1 or 0, and a check has one finding, so no check is counted twice.
        regressions += finding == CheckFinding::regression;
        improvements += finding == CheckFinding::improvement;
        unchecked += finding == CheckFinding::no_baseline;
        not_comparable += finding == CheckFinding::not_comparable;
    }
    if (checks.empty())
        return "no result in the archive to check\n";
    // The number of checks leaves out those that reached no verdict: of ten, with two lacking a
    // baseline and one not comparable, it says 7 checks. The last group is mentioned only when
    // there is one.
    return text + count_text(regressions, "regression", "regressions") + ", " +
           count_text(improvements, "improvement", "improvements") + " (" +
           count_text(static_cast<int>(checks.size()) - unchecked - not_comparable, "check", "checks") + ", " +
           std::to_string(unchecked) + " without a baseline" +
           (not_comparable > 0 ? ", " + std::to_string(not_comparable) + " not comparable" : std::string()) + ")\n";
}

std::string checks_json(const std::vector<ProgramCheck>& checks, const CheckRequest& request,
                        const ComparisonCriteria& criteria)
{
    using Json = nlohmann::ordered_json;
    // The baseline object has either the history length or the tag, never both, and so tells a
    // reader which kind was used. The threshold here is the given one; each entry below has the
    // one it was judged with. Fractions become percent, 0.01 being written as 1.
    Json document = {{"baseline", request.baseline_tag.empty() ? Json{{"previous_results", request.history}}
                                                               : Json{{"tag", request.baseline_tag}}},
                     {"alpha", criteria.alpha},
                     {"threshold_percent", 100.0 * criteria.threshold},
                     {"allow_different_settings", request.compare.allow_different_settings},
                     {"checks", Json::array()}};
    int regressions = 0;
    for (const ProgramCheck& check : checks) {
        const ProgramPoint& point = check.newest;
        Json entry = {{"host", point.host},
                      {"program", point.figures.program},
                      {"build", point.build},
                      {"result", point.id},
                      {"date", point.date},
                      {"runs", point.run_figures},
                      {"baseline_results", check.baseline},
                      {"baseline_runs", check.baseline_runs.size()}};
        entry["threshold_percent"] = 100.0 * check.threshold.threshold;
        entry["threshold_from"] = check.threshold.floor_used ? "noise floor" : "--threshold";
        // Null when the history was too short for a floor, which keeps that apart from a measured
        // floor of 0 %.
        entry["noise_floor"] = check.floor.fraction ? Json{{"percent", 100.0 * *check.floor.fraction},
                                                           {"basis", floor_basis_text(check.floor)},
                                                           {"values", check.floor.values}}
                                                    : Json(nullptr);
        const CheckFinding finding = finding_of(check);
        // Comes before the look at comparison, since a check that is not comparable has one with
        // nothing in it. Its entry therefore has a verdict but no ratio, interval or p.
        if (finding == CheckFinding::not_comparable) {
            entry["verdict"] = verdict_name(Verdict::not_comparable);
        } else if (check.comparison) {
            const SampleComparison& comparison = *check.comparison;
            entry["verdict"] = verdict_name(comparison.verdict);
            entry["ratio_of_medians"] = comparison.ratio_of_medians;
            entry["ratio"] = comparison.ratio.ratio;
            entry["interval"] = comparison.ratio.interval ? Json{{"low", comparison.ratio.interval->low},
                                                                 {"high", comparison.ratio.interval->high},
                                                                 {"confidence", comparison.ratio.interval->confidence}}
                                                          : Json(nullptr);
            entry["p"] = comparison.test.p;
            entry["exact"] = comparison.test.exact;
        } else {
            // A null verdict means nothing was compared, unlike a verdict that found no
            // difference.
            entry["verdict"] = nullptr;
        }
        // Written for every entry, with null where there is no reason, so that consumers can rely
        // on the key.
        entry["not_comparable"] = check.not_comparable.empty() ? Json(nullptr) : Json(check.not_comparable);
        entry["different_settings"] = settings_differences_json(check.different_settings);
        entry["finding"] = finding == CheckFinding::regression       ? "regression"
                           : finding == CheckFinding::improvement    ? "improvement"
                           : finding == CheckFinding::none           ? "none"
                           : finding == CheckFinding::not_comparable ? "not comparable"
                                                                     : "no baseline";
        regressions += finding == CheckFinding::regression;
        document["checks"].push_back(entry);
    }
    document["regressions"] = regressions;
    return json_document_text(document);
}

} // namespace

// Runs the check from request to output: the criteria are validated first, so a bad option is
// reported as a command line error before the archive is touched. Then the checks are gathered and
// judged in full, and only afterwards written as JSON or text.
CommandOutcome archive_check(const std::string& archive, const CheckRequest& request)
{
    const Checked<ComparisonCriteria> criteria = comparison_criteria(request.compare);
    if (!criteria.value)
        return {exit_bad_command_line, {}, "zorm archive check: " + criteria.problem + "\n"};
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("check", opened.problem);
    const Checked<std::vector<ProgramCheck>> checks = checks_of(*opened.value, request, *criteria.value);
    if (!checks.value)
        return archive_failure("check", checks.problem);
    CommandOutcome outcome;
    outcome.text = request.compare.json ? checks_json(*checks.value, request, *criteria.value)
                                        : checks_text(*checks.value, request, *criteria.value);
    // Only a regression makes the command fail. Improvements, checks without a baseline and those
    // not comparable leave the status as it was, and the outcome is the same for both output
    // forms.
    for (const ProgramCheck& check : *checks.value)
        if (finding_of(check) == CheckFinding::regression)
            outcome.exit_status = exit_failed;
    return outcome;
}

} // namespace zorm
