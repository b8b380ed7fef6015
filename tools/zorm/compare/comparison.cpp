/*
 * Sets several loaded results side by side. compare_results walks the known programs and, for each
 * that at least one result ran, has figures_of fill a column per result; the first column is the
 * baseline for the later ones. Separately, differences_of flattens each result into named items,
 * lines them up in rows and drops the rows on which all results agree. judgement_of gives both
 * designs one shape for whoever shows a verdict. No state is kept between calls, but the list of
 * results must not be empty, because its first element is read unconditionally.
 */
#include "tools/zorm/compare/comparison.h"

#include "core/element_types.h"
#include "tools/common/text.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/findings.h"
#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <utility>

namespace zorm {

namespace {

// The pointers lead into result.runs, so they hold only while the result lives and its runs are
// not added to or removed. The order of the runs is kept.
std::vector<const RunRecord*> runs_of(const Result& result, std::string_view program)
{
    std::vector<const RunRecord*> runs;
    for (const RunRecord& run : result.runs)
        if (run.program == program)
            runs.push_back(&run);
    return runs;
}

bool in_any(const std::vector<LoadedResult>& results, std::string_view program)
{
    return std::any_of(results.begin(), results.end(),
                       [&](const LoadedResult& loaded) { return !runs_of(loaded.result, program).empty(); });
}

// Distinct texts in the order first met, each with how many runs gave it
// when the runs do not all agree: "memory limited at 300 subintervals (2 runs); ...".
std::string distinct_texts(const std::vector<std::string>& texts)
{
    // A vector searched linearly, not a map, so that the texts stay in the order first met. The
    // texts "a", "a", "b" join to "a (2 runs); b (1 run)", while three times "a" gives just "a".
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& text : texts) {
        const auto found =
            std::find_if(counted.begin(), counted.end(), [&](const auto& entry) { return entry.first == text; });
        if (found == counted.end())
            counted.emplace_back(text, 1);
        else
            ++found->second;
    }
    std::string joined;
    for (const auto& [text, count] : counted)
        joined += (joined.empty() ? "" : "; ") + text +
                  (counted.size() > 1 ? " (" + std::to_string(count) + (count == 1 ? " run)" : " runs)") : "");
    return joined;
}

std::string binary_text(const RunRecord& run)
{
    if (run.binary.sha256.empty())
        return "SHA-256 not recorded";
    return "SHA-256 " + run.binary.sha256 + (run.binary.built_with_zorm ? " (zorm's build)" : " (not zorm's build)");
}

// Where a run's sweep ended: what the figures of runs that stopped at
// different sizes cannot be compared without.
std::string sweep_end_text(const RunRecord& run)
{
    // The order of the tests decides what a run is described by: too small before the memory
    // limit, and the memory limit before an outcome other than completed. A run that was both
    // memory limited and not completed therefore reads as memory limited.
    if (run.console.too_small)
        return "too small: no size timed";
    // The search starts at 0, so a run without data lines leaves 0 behind, which the next step
    // words as "no data line" and not as a size.
    std::int64_t largest = 0;
    for (const DataLine& line : run.lines)
        largest = std::max(largest, line.subintervals);
    std::string largest_text = largest > 0 ? "largest size " + std::to_string(largest) : "no data line";
    if (run.console.memory_limited)
        return "memory limited" +
               (run.console.memory_limited_at
                    ? " at " + std::to_string(*run.console.memory_limited_at) + " subintervals"
                    : std::string()) +
               ", " + largest_text;
    if (run.outcome != Outcome::completed)
        return std::string(outcome_name(run.outcome)) + ", " + largest_text;
    return largest_text;
}

// One named fact about one result, before the results are lined up. Whether results differ is
// decided on text alone; label and shown only change how the row reads. Items are built by
// position, so the order of the fields matters.
struct Item {
    DifferenceKind kind;
    std::string name;
    std::string text;
    std::string label; // for people; the name where empty
    std::string shown; // the text as people read it; the text itself where empty
};

// The context fields that describe the programs' build, and the one that
// only says which CPU the others describe.
constexpr std::array<std::string_view, 4> build_fields = {
    field_name(&Context::compiler), field_name(&Context::compiler_version), field_name(&Context::build_type),
    field_name(&Context::compile_flags)};
constexpr std::string_view incidental_field = field_name(&Context::caches_of_cpu);

// A context field in neither list counts as machine, so a field newly added to the context lands
// there until it is listed as a build field.
DifferenceKind kind_of(const ContextField& field)
{
    if (std::find(build_fields.begin(), build_fields.end(), field.name) != build_fields.end())
        return DifferenceKind::build;
    return field.name == incidental_field ? DifferenceKind::incidental : DifferenceKind::machine;
}

// The alpha the drift of each result is tested at in what differs, which
// does not depend on a comparison's criteria.
constexpr double drift_alpha = ComparisonCriteria{}.alpha;

// What the runs tell of the machine's state: a drift across their order and
// the counted runs other work disturbed, per program; "none" where there is
// neither, so that only a difference shows.
void append_state_items(const Result& result, bool interleaved, std::vector<Item>& items)
{
    for (const std::string_view name : program_names) {
        const std::string program(name);
        // A program the result never ran gives no item at all, so its column reads "(none)" in the
        // row and is distinct from one that ran without drift.
        if (runs_of(result, program).empty())
            continue;
        const TrendTest drift = drift_of(result.runs, program, std::nullopt, drift_alpha);
        items.push_back({DifferenceKind::state,
                         "drift of " + program,
                         drift.trend ? drift_text(drift, interleaved) : std::string("no trend"),
                         {},
                         {}});
        // The reason of each run is read through run->disturbance unchecked, which relies on
        // disturbed_runs returning only runs that have a disturbance recorded.
        const std::vector<const RunRecord*> disturbed = disturbed_runs(result.runs, program, std::nullopt);
        std::string reasons;
        for (const RunRecord* run : disturbed)
            reasons += (reasons.empty() ? ": " : "; ") + std::string("run ") + std::to_string(run->run) + " " +
                       run->disturbance->reason;
        // The count is set against the counted runs, not all runs, and the reasons follow by run
        // number, in the manner of "2 of 9 counted runs: run 3 ...; run 7 ...".
        items.push_back({DifferenceKind::state,
                         "disturbed runs of " + program,
                         disturbed.empty() ? std::string("none")
                                           : std::to_string(disturbed.size()) + " of " +
                                                 std::to_string(counted_figures(result.runs, program).size()) +
                                                 " counted runs" + reasons,
                         {},
                         {}});
    }
}

// Everything compare sets side by side about one result (one side of an
// interleaved one), each under its kind.
std::vector<Item> items_of(const Result& result, bool interleaved)
{
    const RunSettings& settings = result.settings;
    // The memory cap's text carries the exact bytes beside the rounded size, so two caps that
    // round to the same size still count as different. Pinning says only whether there was a pin;
    // which CPU it was comes later as an incidental item, so that two results pinned to different
    // CPUs do not differ in their settings.
    std::vector<Item> items = {
        {DifferenceKind::settings,
         "memory cap",
         settings.memory_bytes ? format_bytes(static_cast<double>(*settings.memory_bytes)) + " (" +
                                     std::to_string(*settings.memory_bytes) + " bytes)"
                               : "none",
         {},
         settings.memory_bytes ? byte_count_text(static_cast<std::uint64_t>(*settings.memory_bytes)) : "none"},
        {DifferenceKind::settings, "pinning", settings.cpu ? "pinned to one CPU" : "unpinned (--cpu none)", {}, {}},
        {DifferenceKind::settings, "repeat", std::to_string(settings.repeat), "runs per program", {}},
        {DifferenceKind::settings,
         "programs folder",
         settings.programs_dir.value_or("zorm's own folder, then PATH"),
         {},
         {}},
    };
    for (const std::string_view program : program_names) {
        const std::vector<const RunRecord*> runs = runs_of(result, program);
        if (runs.empty())
            continue;
        // One text per run, merged by distinct_texts afterwards: a program whose binary or sweep
        // end changed between the runs of a single result shows each variant with its count.
        std::vector<std::string> binaries, ends;
        for (const RunRecord* run : runs) {
            binaries.push_back(binary_text(*run));
            ends.push_back(sweep_end_text(*run));
        }
        items.push_back({DifferenceKind::binary, std::string(program), distinct_texts(binaries), {}, {}});
        items.push_back({DifferenceKind::sweep, std::string(program), distinct_texts(ends), {}, {}});
    }
    items.push_back(
        {DifferenceKind::build, "zorm", result.tool.version + ", revision " + result.tool.revision, {}, {}});
    items.push_back({DifferenceKind::machine, field_name(&Result::host), result.host, {}, {}});
    for (const ContextField& field : context_fields(result.context))
        items.push_back({kind_of(field), field.name, field.text, field.label, field.shown});
    for (const Finding& finding : result.environment)
        items.push_back({DifferenceKind::environment, finding.check, finding.finding, {}, {}});
    append_state_items(result, interleaved, items);
    // Left out when unpinned, so a pinned result against an unpinned one shows the CPU's number
    // beside "(none)".
    if (settings.cpu)
        items.push_back({DifferenceKind::incidental, "pinned CPU", std::to_string(*settings.cpu), {}, {}});
    return items;
}

// "2026-12-22T22:00:00Z" as seconds since the epoch; none for another form.
std::optional<std::int64_t> epoch_seconds(const std::string& date)
{
    // Zeroed first, because strptime sets only the fields its format names.
    std::tm parts{};
    // strptime returns the first character it did not read, or null where the text does not match.
    // Anything left after the Z is refused too.
    const char* end = ::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    // timegm reads the parts as UTC, as the Z says; mktime would shift them by the local time
    // zone.
    return static_cast<std::int64_t>(::timegm(&parts));
}

// "5 min", "2 h 10 min", "3 days 4 h".
std::string span_text(std::int64_t seconds)
{
    // Whole units, rounded down, and at most two of them are shown. 7800 s is 130 min and so "2 h
    // 10 min"; 273600 s is 76 h and so "3 days 4 h". Once there are days, the minutes are dropped.
    const std::int64_t minutes = seconds / 60, hours = minutes / 60, days = hours / 24;
    if (days > 0)
        return std::to_string(days) + (days == 1 ? " day" : " days") +
               (hours % 24 > 0 ? " " + std::to_string(hours % 24) + " h" : std::string());
    if (hours > 0)
        return std::to_string(hours) + " h" + (minutes % 60 > 0 ? " " + std::to_string(minutes % 60) + " min" : "");
    if (minutes > 0)
        return std::to_string(minutes) + " min";
    return std::to_string(seconds) + " s";
}

// When separate results of the first one's host were made, and how far
// apart: the machine may have changed between them. None when no other
// result of that host was made apart from the first (the sides of one
// interleaved result share its date).
std::optional<Difference> dates_of(const std::vector<LoadedResult>& results)
{
    const LoadedResult& first = results.front();
    const std::optional<std::int64_t> first_time = epoch_seconds(first.result.date);
    Difference row{DifferenceKind::state, field_name(&Result::date), {}, field_label(&Result::date), {}};
    bool apart = false;
    for (const LoadedResult& loaded : results) {
        std::string value = loaded.result.date;
        const std::optional<std::int64_t> time = epoch_seconds(loaded.result.date);
        // Two columns are one measurement only if they share the path and both are sides. The same
        // unsplit file given twice therefore counts as separate, at "0 s after A".
        const bool separate = loaded.path != first.path || !loaded.side || !first.side;
        // The addresses are compared, not the contents, to leave out the first result itself even
        // where another column holds equal data.
        if (&loaded != &first && separate && loaded.result.host == first.result.host) {
            apart = true;
            // A date in another form still shows as recorded, just without the span. The span is
            // taken as larger minus smaller, so it is never negative; the words after or before
            // carry the direction.
            if (time && first_time)
                value += " (" + span_text(*time > *first_time ? *time - *first_time : *first_time - *time) +
                         (*time >= *first_time ? " after A)" : " before A)");
        }
        // Pushed for results of other hosts as well, since a row needs one value per result in the
        // order of the columns.
        row.values.push_back(value);
        row.shown.push_back(value);
    }
    if (!apart)
        return std::nullopt;
    return row;
}

// Rows are gathered over all results before any is dropped, because a fact that only a later
// result has must still get a row with "(none)" for the earlier ones.
std::vector<Difference> differences_of(const std::vector<LoadedResult>& results)
{
    std::vector<Difference> rows;
    for (std::size_t r = 0; r < results.size(); ++r) {
        for (const Item& item : items_of(results[r].result, results[r].side.has_value())) {
            // Kind and name together identify a row: a program's name occurs under both binary and
            // sweep and must not be merged. Within one result a later item of the same kind and
            // name replaces the earlier one.
            auto row = std::find_if(rows.begin(), rows.end(), [&](const Difference& difference) {
                return difference.kind == item.kind && difference.name == item.name;
            });
            // insert returns the iterator to the new row, which is needed because growing the
            // vector can invalidate the old one. The values start as "(none)" for all results, and
            // the lines below fill in this result's own.
            if (row == rows.end())
                row = rows.insert(rows.end(), {item.kind, item.name, std::vector<std::string>(results.size(), "(none)"),
                                               item.label.empty() ? item.name : item.label,
                                               std::vector<std::string>(results.size(), "(none)")});
            row->values[r] = item.text;
            row->shown[r] = item.shown.empty() ? item.text : item.shown;
        }
    }
    // Judged on values, not on shown, so a difference that rounding hides from people still keeps
    // its row. "(none)" counts as a value like any other; a single result leaves no row.
    std::erase_if(rows, [](const Difference& row) {
        return std::all_of(row.values.begin(), row.values.end(),
                           [&](const std::string& value) { return value == row.values.front(); });
    });
    // Added after the equal rows are erased, so the dates stay even where their texts agree.
    // dates_of alone decides whether they are worth showing.
    if (std::optional<Difference> dates = dates_of(results))
        rows.push_back(*dates);
    // The order of the enumerators of DifferenceKind is the order of the list, so moving one
    // changes the output. The sort is stable to keep the rows of a kind as first met, with the
    // dates last under state.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Difference& a, const Difference& b) { return a.kind < b.kind; });
    return rows;
}

// Why a program cannot be compared between two results; empty when it can.
std::string not_comparable_reason(const ResultFigures& first, const ResultFigures& other, const std::string& first_name,
                                  const std::string& other_name)
{
    // The first result is examined before the other, so when both lack the program the reason
    // names the first. Only an absent program or a sample without counted runs gives a reason
    // here.
    for (const auto& [result, name] : {std::pair{&first, first_name}, std::pair{&other, other_name}}) {
        if (!result->present)
            return "not run in " + name;
        if (result->figures.sample.count == 0) {
            std::string notes;
            for (const std::string& note : result->figures.notes)
                notes += ", " + note;
            return name + " has no counted run (" + std::to_string(result->figures.runs) + " runs" + notes + ")";
        }
    }
    return {};
}

} // namespace

std::string result_name(std::size_t i)
{
    // Index 25 gives "Z" and index 26 gives "R27": the number is the position counted from one,
    // not the index.
    if (i < 26)
        return std::string(1, static_cast<char>('A' + i));
    std::string name = std::to_string(i + 1);
    name.insert(0, 1, 'R');
    return name;
}

std::string_view difference_kind_name(DifferenceKind kind)
{
    switch (kind) {
    case DifferenceKind::settings:
        return "settings";
    case DifferenceKind::binary:
        return "binary";
    case DifferenceKind::build:
        return "build";
    case DifferenceKind::sweep:
        return "sweep";
    case DifferenceKind::machine:
        return "machine";
    case DifferenceKind::environment:
        return "environment";
    case DifferenceKind::state:
        return "state";
    case DifferenceKind::incidental:
        return "incidental";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new kind is not named.
    return "machine";
}

std::string_view design_text(Design design)
{
    return design == Design::interleaved ? "interleaved, paired by block" : "separate results, independent samples";
}

// Filled by position in the order of Judgement's fields. The 0 is the number of blocks, which
// independent samples do not have.
Judgement judgement_of(const SampleComparison& comparison)
{
    return {Design::separate,
            comparison.verdict,
            comparison.same_figures,
            comparison.ratio,
            comparison.test.p,
            comparison.test.exact,
            0,
            comparison.runs_to_reach_alpha,
            comparison.runs_to_resolve,
            comparison.log_spread,
            comparison.difference_in_sight};
}

Judgement judgement_of(const ResultFigures& result)
{
    // The paired comparison takes precedence where both are there. Without it the comparison is
    // dereferenced unchecked, so the first column must not be passed.
    if (!result.paired)
        return judgement_of(*result.comparison);
    const PairedComparison& paired = *result.paired;
    return {Design::interleaved,
            paired.verdict,
            paired.same_figures,
            paired.ratio,
            paired.test.p,
            paired.test.exact,
            static_cast<int>(paired.block_ratios.size()),
            paired.blocks_to_reach_alpha,
            paired.blocks_to_resolve,
            paired.log_spread,
            paired.difference_in_sight};
}

namespace {

// Whether a column is side B of the interleaved result whose side A is the
// first column: their runs pair up by block.
bool pairs_with_first(const std::vector<LoadedResult>& results, std::size_t r)
{
    // The order matters: side A has to be the first column. With side B first, or another result
    // in front, the two sides are compared as independent samples.
    const LoadedResult& first = results.front();
    return r > 0 && first.side == Side::a && results[r].side == Side::b && results[r].path == first.path;
}

// A column's figures of the program, against the first column's where it is not the first.
ResultFigures figures_of(const std::vector<LoadedResult>& results, std::size_t r, const std::string& program,
                         const ComparisonCriteria& criteria, const ResultFigures* first)
{
    const Result& result = results[r].result;
    ResultFigures figures;
    // One program is asked for, so the front is its summary.
    figures.figures = summarize_programs(result.runs, {program}).front();
    figures.present = !runs_of(result, program).empty();
    // Tested at the alpha of the comparison, whereas the drift among the differences uses the
    // fixed drift_alpha; under another alpha the two may disagree about the same runs.
    figures.drift = drift_of(result.runs, program, std::nullopt, criteria.alpha);
    figures.disturbed_runs = static_cast<int>(disturbed_runs(result.runs, program, std::nullopt).size());
    if (first == nullptr)
        return figures;
    // No ratio without both medians, or over a first median of zero. Medians of 100 and 110 give
    // 1.1.
    if (first->figures.sample.median && figures.figures.sample.median && *first->figures.sample.median != 0.0)
        figures.ratio = *figures.figures.sample.median / *first->figures.sample.median;
    // Made for a paired column too: the JSON shows what the runs would give as separate results,
    // next to the verdict by block.
    figures.comparison = compare_samples(counted_figures(results.front().result.runs, program),
                                         counted_figures(result.runs, program), criteria);
    if (pairs_with_first(results, r)) {
        const BlockPairs pairs = block_pairs(results.front().result.runs, result.runs, program);
        figures.paired = compare_paired(pairs.first, pairs.second, criteria);
    }
    figures.not_comparable = not_comparable_reason(*first, figures, result_name(0), result_name(r));
    return figures;
}

} // namespace

Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria,
                           const std::vector<ProgramFloor>& floors)
{
    Comparison comparison;
    comparison.criteria = criteria;
    for (const std::string_view name : program_names) {
        const std::string program(name);
        if (!in_any(results, program))
            continue;
        // Starts from the threshold of the criteria, which a floor for this program then replaces
        // outright. The larger of the two is not chosen here, and among several floors for one
        // program the last applies.
        ProgramComparison row{program, {}, {criteria.threshold, {}}};
        for (const ProgramFloor& floor : floors)
            if (floor.program == program)
                row.threshold = floor.threshold;
        // A copy per program, so that its threshold does not carry over to the next one. alpha
        // stays common to all programs.
        ComparisonCriteria own = criteria;
        row.results.reserve(results.size());
        own.threshold = row.threshold.threshold;
        // The first column is pushed before the others are made, since they read it through the
        // pointer to the front; a null pointer marks the baseline.
        for (std::size_t r = 0; r < results.size(); ++r)
            row.results.push_back(figures_of(results, r, program, own, r == 0 ? nullptr : &row.results.front()));
        comparison.programs.push_back(row);
    }
    comparison.differences = differences_of(results);
    return comparison;
}

} // namespace zorm
