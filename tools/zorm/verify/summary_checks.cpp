/*
 * Recomputes each program summary from the runs and compares it, field by field, with what the
 * file holds. The entry point walks the written summaries, asks summarize_programs for the same
 * program and side, and hands both to a comparison driven by the field table from describe. That
 * comparison picks same_value and value_text by the field's type, so a field of a new type needs
 * an overload of each that fits it. Faults gather in one vector, and a set of program and side
 * pairs finds duplicates and gaps.
 */
#include "tools/zorm/verify/summary_checks.h"

#include "tools/common/text.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/verify/run_checks.h"

#include <cmath>
#include <set>
#include <tuple>

namespace zorm {

namespace {

// The writer's figures went through JSON's decimal printing.
bool same_value(double written, double recomputed)
{
    // The relative part governs large figures and the absolute part keeps a recomputed zero from
    // demanding an exact match: against 1000 the room is 0.000001001, against 0 it is 0.000000001.
    // A NaN on either side compares false and so counts as a difference.
    return std::fabs(written - recomputed) <= 1e-9 * std::fabs(recomputed) + 1e-9;
}

bool same_value(const std::optional<double>& written, const std::optional<double>& recomputed)
{
    // Two absent values agree, but an absent one never matches a present one, not even zero.
    if (!written || !recomputed)
        return written.has_value() == recomputed.has_value();
    return same_value(*written, *recomputed);
}

bool same_value(const std::optional<ConfidenceInterval>& written, const std::optional<ConfidenceInterval>& recomputed)
{
    if (!written || !recomputed)
        return written.has_value() == recomputed.has_value();
    return same_value(written->low, recomputed->low) && same_value(written->high, recomputed->high) &&
           same_value(written->confidence, recomputed->confidence);
}

// Fields of other types must match exactly; for doubles and the optionals above, the non-template
// overloads win.
template <typename Value>
bool same_value(const Value& written, const Value& recomputed)
{
    return written == recomputed;
}

std::string value_text(double value)
{
    return six_decimal_figure(value);
}

std::string value_text(const std::optional<double>& value)
{
    return value ? value_text(*value) : "null";
}

std::string value_text(const std::optional<ConfidenceInterval>& value)
{
    return value ? value_text(value->low) + " to " + value_text(value->high) + " at " +
                       significant_figure(value->confidence)
                 : "null";
}

std::string value_text(const std::vector<std::string>& notes)
{
    return listed(notes);
}

std::string value_text(const std::string& text)
{
    return quoted(text);
}

std::string value_text(const std::optional<Side>& side)
{
    return side ? std::string(name_of(*side)) : "null";
}

template <typename Whole>
std::string value_text(Whole value)
{
    return std::to_string(value);
}

// Whether a summary holds none of the fields added to schema 1 after its
// first files: what a file written before them reads as.
bool holds_no_added_field(const ProgramSummary& written)
{
    const ProgramSummary unset;
    bool none = true;
    // One added field that differs from its default is enough to make this false.
    std::apply(
        [&](const auto&... field) {
            ((none = none && (field.presence != Presence::added || field.in(written) == field.in(unset))), ...);
        },
        describe(std::type_identity<ProgramSummary>{}));
    return none;
}

// Each field of the summary as written against its value from the runs.
void compare_fields(const ProgramSummary& written, const ProgramSummary& recomputed, const std::string& place,
                    std::vector<std::string>& faults)
{
    // Decided once for the whole summary, so a file holding just some of the added fields is still
    // compared on all of them.
    const bool older_file = holds_no_added_field(written);
    std::apply(
        [&](const auto&... field) {
            const auto compare = [&](const auto& one) {
                if (older_file && one.presence == Presence::added)
                    return;
                if (!same_value(one.in(written), one.in(recomputed)))
                    faults.push_back(place + ": " + one.name + " " + value_text(one.in(written)) + " is not " +
                                     value_text(one.in(recomputed)) + " from its runs");
            };
            (compare(field), ...);
        },
        describe(std::type_identity<ProgramSummary>{}));
}

} // namespace

std::string summarized_name(const std::string& program, std::optional<Side> side)
{
    return shown_text(program) + (side ? std::string(" side ") + name_of(*side) : std::string());
}

std::vector<std::string> check_programs(const LoadedResult& loaded)
{
    std::vector<std::string> faults;
    const Result& result = loaded.result;
    std::set<std::pair<std::string, std::optional<Side>>> summarized;
    for (std::size_t i = 0; i < result.programs.size(); ++i) {
        const ProgramSummary& written = result.programs[i];
        const std::string place = loaded.path + ":" + field_name(&Result::programs) + "[" + std::to_string(i) + "]";
        // The insert both detects a repeat and records the pair for the loop over the runs below;
        // a repeated summary still has its fields compared.
        if (!summarized.insert({written.program, written.side}).second)
            faults.push_back(place + ": " + summarized_name(written.program, written.side) + " is summarized twice");
        // Taking front() relies on summarize_programs returning an entry for the pair asked for,
        // even if no run matches it.
        compare_fields(written, summarize_programs(result.runs, {written.program}, {written.side}).front(), place,
                       faults);
    }
    // Inserting here too means a program and side with three runs and no summary gives one fault,
    // not three.
    for (const RunRecord& run : result.runs)
        if (summarized.insert({run.program, run.side}).second)
            faults.push_back(loaded.path + ":" + field_name(&Result::programs) + ": no summary of " +
                             summarized_name(run.program, run.side) + "'s runs");
    return faults;
}

} // namespace zorm
