#include "tools/zorm/compare/comparison.h"

#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "tools/common/text.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <array>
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

// Everything compare sets side by side about one result, each under its kind.
std::vector<Item> items_of(const Result& result)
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
    if (settings.cpu)
        items.push_back({DifferenceKind::incidental, "pinned CPU", std::to_string(*settings.cpu), {}, {}});
    return items;
}

std::vector<Difference> differences_of(const std::vector<LoadedResult>& results)
{
    std::vector<Difference> rows;
    for (std::size_t r = 0; r < results.size(); ++r) {
        for (const Item& item : items_of(results[r].result)) {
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

// A result's figures of a program against the first result's: the ratio,
// the statistics' verdict, and why it is not comparable where it is not.
void judge_against_first(const std::vector<LoadedResult>& results, std::size_t r, const ResultFigures& first,
                         ResultFigures& figures, const Comparison& comparison)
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
                                         counted_figures(result.runs, figures.program), comparison.criteria);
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
    case DifferenceKind::incidental:
        return "incidental";
    }
    return "machine";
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
                           DifferentSettings different_settings)
{
    Comparison comparison;
    comparison.criteria = criteria;
    comparison.different_settings = different_settings;
    for (const std::string_view standard_program : program_names) {
        if (!in_any(results, standard_program))
            continue;
        ProgramComparison row;
        for (std::size_t r = 0; r < results.size(); ++r) {
            const Result& result = results[r].result;
            const std::string program = build_in(result, standard_program);
            ResultFigures figures;
            figures.program = program;
            figures.figures = summarize_programs(result.runs, {program}).front();
            figures.present = !runs_of(result, program).empty();
            if (row.program.empty() && figures.present)
                row.program = program;
            if (r > 0)
                judge_against_first(results, r, row.results.front(), figures, comparison);
            row.results.push_back(figures);
        }
        comparison.programs.push_back(row);
    }
    comparison.differences = differences_of(results);
    return comparison;
}

} // namespace zorm
