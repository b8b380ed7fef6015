#include "tools/zorm/compare/comparison.h"

#include "core/clock_kinds.h"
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

std::vector<const RunRecord*> runs_of(const Result& result, std::string_view program)
{
    std::vector<const RunRecord*> runs;
    for (const RunRecord& run : result.runs)
        if (run.program == program)
            runs.push_back(&run);
    return runs;
}

// The result's build of a program of the table: the one of its clock.
std::string build_in(const Result& result, std::string_view program)
{
    return program_with_clock(program, result.settings.clock);
}

bool in_any(const std::vector<LoadedResult>& results, std::string_view program)
{
    return std::any_of(results.begin(), results.end(), [&](const LoadedResult& loaded) {
        return !runs_of(loaded.result, build_in(loaded.result, program)).empty();
    });
}

// The measuring settings as "What differs" names them and shows their values.
constexpr const char* memory_cap_setting = "memory cap";
constexpr const char* pinning_setting = "pinning";
constexpr const char* clock_setting = "clock";

std::string memory_cap_text(const std::optional<std::int64_t>& bytes)
{
    return bytes ? format_bytes(static_cast<double>(*bytes)) + " (" + std::to_string(*bytes) + " bytes)" : "none";
}

// The cap as people read it: "512 MiB".
std::string memory_cap_shown(const std::optional<std::int64_t>& bytes)
{
    return bytes ? byte_count_text(static_cast<std::uint64_t>(*bytes)) : "none";
}

std::string pinning_text(bool pinned)
{
    return pinned ? "pinned to one CPU" : "unpinned (--cpu none)";
}

std::string clock_text(ClockKind clock)
{
    return std::string(clock_kind_row(clock).name);
}

// Distinct texts in the order first met, each with how many runs gave it
// when the runs do not all agree: "memory limited at 300 subintervals (2 runs); ...".
std::string distinct_texts(const std::vector<std::string>& texts)
{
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
    if (run.console.too_small)
        return "too small: no size timed";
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
        if (runs_of(result, program).empty())
            continue;
        const TrendTest drift = drift_of(result.runs, program, std::nullopt, drift_alpha);
        items.push_back({DifferenceKind::state,
                         "drift of " + program,
                         drift.trend ? drift_text(drift, interleaved) : std::string("no trend"),
                         {},
                         {}});
        const std::vector<const RunRecord*> disturbed = disturbed_runs(result.runs, program, std::nullopt);
        std::string reasons;
        for (const RunRecord* run : disturbed)
            reasons += (reasons.empty() ? ": " : "; ") + std::string("run ") + std::to_string(run->run) + " " +
                       run->disturbance->reason;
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
    const MeasuringSettings measuring = measuring_settings(settings);
    std::vector<Item> items = {
        {DifferenceKind::settings,
         memory_cap_setting,
         memory_cap_text(measuring.memory_bytes),
         {},
         memory_cap_shown(measuring.memory_bytes)},
        {DifferenceKind::settings, pinning_setting, pinning_text(measuring.pinned), {}, {}},
        {DifferenceKind::settings, clock_setting, clock_text(measuring.clock), {}, {}},
        {DifferenceKind::settings, "repeat", std::to_string(settings.repeat), "runs per program", {}},
        {DifferenceKind::settings,
         "programs folder",
         settings.programs_dir.value_or("zorm's own folder, then PATH"),
         {},
         {}},
    };
    for (const std::string_view standard_program : program_names) {
        const std::string program = build_in(result, standard_program);
        const std::vector<const RunRecord*> runs = runs_of(result, program);
        if (runs.empty())
            continue;
        std::vector<std::string> binaries, ends;
        for (const RunRecord* run : runs) {
            binaries.push_back(binary_text(*run));
            ends.push_back(sweep_end_text(*run));
        }
        items.push_back({DifferenceKind::binary, program, distinct_texts(binaries), {}, {}});
        items.push_back({DifferenceKind::sweep, program, distinct_texts(ends), {}, {}});
    }
    items.push_back(
        {DifferenceKind::build, "zorm", result.tool.version + ", revision " + result.tool.revision, {}, {}});
    items.push_back({DifferenceKind::machine, field_name(&Result::host), result.host, {}, {}});
    for (const ContextField& field : context_fields(result.context))
        items.push_back({kind_of(field), field.name, field.text, field.label, field.shown});
    for (const Finding& finding : result.environment)
        items.push_back({DifferenceKind::environment, finding.check, finding.finding, {}, {}});
    append_state_items(result, interleaved, items);
    if (settings.cpu)
        items.push_back({DifferenceKind::incidental, "pinned CPU", std::to_string(*settings.cpu), {}, {}});
    return items;
}

// "2026-12-22T22:00:00Z" as seconds since the epoch; none for another form.
std::optional<std::int64_t> epoch_seconds(const std::string& date)
{
    std::tm parts{};
    const char* end = ::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    return static_cast<std::int64_t>(::timegm(&parts));
}

// "5 min", "2 h 10 min", "3 days 4 h".
std::string span_text(std::int64_t seconds)
{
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
        const bool separate = loaded.path != first.path || !loaded.side || !first.side;
        if (&loaded != &first && separate && loaded.result.host == first.result.host) {
            apart = true;
            if (time && first_time)
                value += " (" + span_text(*time > *first_time ? *time - *first_time : *first_time - *time) +
                         (*time >= *first_time ? " after A)" : " before A)");
        }
        row.values.push_back(value);
        row.shown.push_back(value);
    }
    if (!apart)
        return std::nullopt;
    return row;
}

std::vector<Difference> differences_of(const std::vector<LoadedResult>& results)
{
    std::vector<Difference> rows;
    for (std::size_t r = 0; r < results.size(); ++r) {
        for (const Item& item : items_of(results[r].result, results[r].side.has_value())) {
            auto row = std::find_if(rows.begin(), rows.end(), [&](const Difference& difference) {
                return difference.kind == item.kind && difference.name == item.name;
            });
            if (row == rows.end())
                row = rows.insert(rows.end(), {item.kind, item.name, std::vector<std::string>(results.size(), "(none)"),
                                               item.label.empty() ? item.name : item.label,
                                               std::vector<std::string>(results.size(), "(none)")});
            row->values[r] = item.text;
            row->shown[r] = item.shown.empty() ? item.text : item.shown;
        }
    }
    std::erase_if(rows, [](const Difference& row) {
        return std::all_of(row.values.begin(), row.values.end(),
                           [&](const std::string& value) { return value == row.values.front(); });
    });
    if (std::optional<Difference> dates = dates_of(results))
        rows.push_back(*dates);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Difference& a, const Difference& b) { return a.kind < b.kind; });
    return rows;
}

// Whether the like-with-like rule keeps a result from being judged against
// the first: their measuring settings differ, and that was not allowed.
bool kept_apart(const ResultFigures& result, const Comparison& comparison)
{
    return !result.different_settings.empty() && comparison.different_settings == DifferentSettings::not_comparable;
}

// Why a program cannot be compared between two results; empty when it can.
// Settings that differ come before the runs: they part the results whatever
// their runs.
std::string not_comparable_reason(const ResultFigures& first, const ResultFigures& other, const std::string& first_name,
                                  const std::string& other_name, const Comparison& comparison)
{
    for (const auto& [result, name] : {std::pair{&first, first_name}, std::pair{&other, other_name}})
        if (!result->present)
            return "not run in " + name;
    if (kept_apart(other, comparison))
        return different_settings_reason(other.different_settings, first_name, other_name);
    for (const auto& [result, name] : {std::pair{&first, first_name}, std::pair{&other, other_name}}) {
        if (result->figures.sample.count == 0) {
            std::string notes;
            for (const std::string& note : result->figures.notes)
                notes += ", " + note;
            return name + " has no counted run (" + std::to_string(result->figures.runs) + " runs" + notes + ")";
        }
    }
    return {};
}

// Whether a column is side B of the interleaved result whose side A is the
// first column: their runs pair up by block.
bool pairs_with_first(const std::vector<LoadedResult>& results, std::size_t r)
{
    const LoadedResult& first = results.front();
    return r > 0 && first.side == Side::a && results[r].side == Side::b && results[r].path == first.path;
}

// A result's figures of a program against the first result's: the ratio,
// the statistics' verdict (paired by block for the two sides of one
// interleaved result), and why it is not comparable where it is not.
void judge_against_first(const std::vector<LoadedResult>& results, std::size_t r, const ResultFigures& first,
                         ResultFigures& figures, const Comparison& comparison, const ComparisonCriteria& criteria)
{
    const Result& result = results[r].result;
    figures.different_settings =
        settings_differences(measuring_settings(results.front().result.settings), measuring_settings(result.settings));
    figures.not_comparable = not_comparable_reason(first, figures, result_name(0), result_name(r), comparison);
    // Judged no further: neither a ratio nor statistics invite a comparison.
    if (kept_apart(figures, comparison)) {
        figures.comparison = SampleComparison{};
        return;
    }
    if (first.figures.sample.median && figures.figures.sample.median && *first.figures.sample.median != 0.0)
        figures.ratio = *figures.figures.sample.median / *first.figures.sample.median;
    figures.comparison = compare_samples(counted_figures(results.front().result.runs, first.program),
                                         counted_figures(result.runs, figures.program), criteria);
    if (pairs_with_first(results, r)) {
        const BlockPairs pairs = block_pairs(results.front().result.runs, result.runs, figures.program);
        figures.paired = compare_paired(pairs.first, pairs.second, criteria);
    }
}

// A column's figures of the program (its build of the column's clock),
// against the first column's where it is not the first.
ResultFigures figures_of(const std::vector<LoadedResult>& results, std::size_t r, std::string_view standard_program,
                         const Comparison& comparison, const ComparisonCriteria& criteria, const ResultFigures* first)
{
    const Result& result = results[r].result;
    ResultFigures figures;
    figures.program = build_in(result, standard_program);
    figures.figures = summarize_programs(result.runs, {figures.program}).front();
    figures.present = !runs_of(result, figures.program).empty();
    figures.drift = drift_of(result.runs, figures.program, std::nullopt, criteria.alpha);
    figures.disturbed_runs = static_cast<int>(disturbed_runs(result.runs, figures.program, std::nullopt).size());
    if (first != nullptr)
        judge_against_first(results, r, *first, figures, comparison, criteria);
    return figures;
}

// The program as the first result that ran it names it.
std::string first_build_of(const std::vector<LoadedResult>& results, std::string_view standard_program)
{
    for (const LoadedResult& loaded : results) {
        std::string program = build_in(loaded.result, standard_program);
        if (!runs_of(loaded.result, program).empty())
            return program;
    }
    return std::string(standard_program);
}

} // namespace

std::string result_name(std::size_t i)
{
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
    return "machine";
}

std::string_view design_text(Design design)
{
    return design == Design::interleaved ? "interleaved, paired by block" : "separate results, independent samples";
}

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

std::vector<SettingDifference> settings_differences(const MeasuringSettings& first, const MeasuringSettings& other)
{
    std::vector<SettingDifference> differences;
    if (first.memory_bytes != other.memory_bytes)
        differences.push_back(
            {memory_cap_setting, memory_cap_shown(first.memory_bytes), memory_cap_shown(other.memory_bytes)});
    if (first.pinned != other.pinned)
        differences.push_back({pinning_setting, pinning_text(first.pinned), pinning_text(other.pinned)});
    if (first.clock != other.clock)
        differences.push_back({clock_setting, clock_text(first.clock), clock_text(other.clock)});
    return differences;
}

std::string settings_differences_text(const std::vector<SettingDifference>& differences, const std::string& first_name,
                                      const std::string& other_name)
{
    std::string text;
    for (const SettingDifference& difference : differences)
        text += (text.empty() ? "" : "; ") + difference.setting + " " + first_name + " " + difference.first + ", " +
                other_name + " " + difference.other;
    return text;
}

std::string different_settings_reason(const std::vector<SettingDifference>& differences, const std::string& first_name,
                                      const std::string& other_name)
{
    return "the settings differ: " + settings_differences_text(differences, first_name, other_name) +
           " (like is compared with like; " + allow_different_settings_option + " judges them all the same)";
}

Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria,
                           DifferentSettings different_settings, const std::vector<ProgramFloor>& floors)
{
    Comparison comparison;
    comparison.criteria = criteria;
    comparison.different_settings = different_settings;
    for (const std::string_view standard_program : program_names) {
        if (!in_any(results, standard_program))
            continue;
        ProgramComparison row{first_build_of(results, standard_program), {}, {criteria.threshold, {}}};
        for (const ProgramFloor& floor : floors)
            if (floor.program == row.program)
                row.threshold = floor.threshold;
        ComparisonCriteria own = criteria;
        own.threshold = row.threshold.threshold;
        row.results.reserve(results.size());
        for (std::size_t r = 0; r < results.size(); ++r)
            row.results.push_back(
                figures_of(results, r, standard_program, comparison, own, r == 0 ? nullptr : &row.results.front()));
        comparison.programs.push_back(row);
    }
    comparison.differences = differences_of(results);
    comparison.faults.resize(results.size());
    return comparison;
}

void withhold_unverified(Comparison& comparison, std::vector<std::vector<std::string>> faults)
{
    comparison.faults = std::move(faults);
    comparison.faults.resize(std::max(comparison.faults.size(), std::size_t{1}));
    for (ProgramComparison& program : comparison.programs)
        for (std::size_t r = 1; r < program.results.size(); ++r) {
            ResultFigures& figures = program.results[r];
            const std::size_t unverified = comparison.faults.front().empty() ? r : 0;
            if (!figures.comparison || unverified >= comparison.faults.size() || comparison.faults[unverified].empty())
                continue;
            figures.comparison->verdict = Verdict::not_comparable;
            if (figures.paired)
                figures.paired->verdict = Verdict::not_comparable;
            figures.not_comparable = result_name(unverified) + " is not verified";
        }
}

std::vector<std::vector<std::string>> faults_of_columns(const std::vector<LoadedResult>& results,
                                                        const std::vector<std::vector<std::string>>& faults)
{
    std::vector<std::vector<std::string>> columns;
    for (std::size_t r = 0; r < results.size() && r < faults.size(); ++r)
        columns.insert(columns.end(), stands_as_two_sides(results[r]) ? std::size_t{2} : std::size_t{1}, faults[r]);
    return columns;
}

} // namespace zorm
