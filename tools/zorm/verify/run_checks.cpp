/*
 * Compares what a loaded result.json says about its runs with its own settings and with the files
 * the runs left on disk. check_run_list takes the list as a whole: the programs named, the two
 * sides, and whether the runs follow the separate or the interleaved plan, as settings.interleaved
 * decides. check_run_record takes one run by its index, checks that its fields agree with each
 * other, then reads the run's console and RESULTS again and compares them with the record.
 * Mismatches are collected as "PLACE: what is wrong" messages, and an empty vector means that none
 * was found. The record check passes over an unknown program or a missing side because the list
 * check reports those, so a result needs both.
 */
#include "tools/zorm/verify/run_checks.h"

#include "core/element_types.h"
#include "driver/console_lines.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/console_text.h"
#include "tools/zorm/result/fields.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace zorm {

namespace {

// A stored text in a message, quoted and with its control characters escaped.
std::string quoted(const std::string& text)
{
    // Built without operator+ on a literal, which g++ 12 warns about.
    std::string quoted_text = shown_text(text);
    quoted_text.insert(0, 1, '"');
    quoted_text += '"';
    return quoted_text;
}

// The final line a program prints for its figure, without the line breaks
// around it.
std::string final_line_of(double net_quips)
{
    char line[512]; // room for the largest double's "%lf" and the line's text
    // The largest double has 309 digits before the point, so with a sign, the point and six
    // decimals it takes 317 characters and leaves 195 for the text and the terminating zero.
    std::snprintf(line, sizeof line, final_line_format, net_quips);
    return std::string(trimmed(line));
}

// What each outcome comes with, as zorm run records it: a wait status holds
// an exit status or a signal, never both; a completed run exited with 0, a
// failed one otherwise or by a signal, and an interrupted one ended either
// way while zorm stopped it.
std::optional<std::string> outcome_mismatch(const RunRecord& run)
{
    const std::string exit_status = field_name(&RunRecord::exit_status);
    const std::string signal = field_name(&RunRecord::signal);
    // Equal has_value results mean both are set or neither is. Past this test exactly one is set,
    // so the code below may read the exit status whenever there is no signal.
    if (run.exit_status.has_value() == run.signal.has_value())
        return run.exit_status ? "both an " + exit_status + " and a " + signal
                               : "neither an " + exit_status + " nor a " + signal;
    if (run.exit_status && *run.exit_status > 255)
        return exit_status + " " + std::to_string(*run.exit_status) + " is not an exit status (0 to 255)";
    // NSIG is one above the highest signal number: where it is 65, signal 64 passes and 65 is a
    // mismatch.
    if (run.signal && *run.signal >= NSIG)
        return signal + " " + std::to_string(*run.signal) + " is not a signal (1 to " + std::to_string(NSIG - 1) + ")";
    const std::string ended = run.signal ? "its " + signal + " is " + std::to_string(*run.signal)
                                         : "its " + exit_status + " is " + std::to_string(*run.exit_status);
    switch (run.outcome) {
    case Outcome::completed:
        // An empty optional is unequal to 0, so this also catches a completed run that was ended
        // by a signal.
        if (run.exit_status != 0)
            return "completed, but " + ended;
        break;
    case Outcome::failed:
        // A run ended by a signal has no exit status, and an empty optional does not equal 0, so
        // it rightly counts as failed.
        if (run.exit_status == 0)
            return "failed, but " + ended;
        break;
    // Either ending fits, and the test at the top has already made sure that there is just one.
    case Outcome::interrupted:
        break;
    case Outcome::timed_out:
        // zorm ends a run past its --timeout with SIGTERM, then SIGKILL.
        if (run.signal != SIGTERM && run.signal != SIGKILL)
            return "timed out, but " + ended;
        break;
    }
    return std::nullopt;
}

// Joins the lines for a message, each in its own quotes so that commas inside a line do not look
// like separators. An empty list gives a bare none, which a line reading "none" cannot be mistaken
// for, as that one is quoted.
std::string listed(const std::vector<std::string>& lines)
{
    std::string list;
    for (const std::string& line : lines)
        list += (list.empty() ? "" : ", ") + quoted(line);
    return list.empty() ? "none" : list;
}

// The function show is called only on a value that is there, so it needs no case for an empty one.
template <typename Value, typename Show>
std::string shown(const std::optional<Value>& value, Show show)
{
    return value ? show(*value) : "none";
}

// Gives the lookup the form of a function of one argument, which shown can take as its show.
std::string mode_text(OutputMode mode)
{
    return name_in(output_mode_names, mode);
}

std::string boolean_text(bool value)
{
    return value ? "true" : "false";
}

// The name in result.json of a run's field that its console findings hold.
template <typename Value>
consteval const char* console_field(Value ConsoleFindings::*member)
{
    return field_name(&RunRecord::console, member);
}

// What the run says its console held against what its console.txt holds,
// read as zorm run read it.
std::vector<std::string> check_console(const RunRecord& run, const std::string& place, const std::string& path)
{
    // With an error code the query does not throw. A path that cannot be examined gives false and
    // is reported as missing, just like a directory of that name.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return {place + ": its console.txt (" + path + ") is missing"};
    const Checked<std::string> text = read_whole_file(path);
    if (!text.value)
        return {text.problem};
    // The stored text goes through read_console again, so the comparison is between two sets of
    // findings and not between a finding and raw text. A change to how read_console reads can
    // therefore make older results differ from their own console.txt.
    const ConsoleFindings console = read_console(*text.value);
    const ConsoleFindings& written = run.console;
    std::vector<std::string> faults;
    // Adds a fault only where the two differ and never returns early, so one run can report
    // several fields at once. The texts for both sides are built before the call, even when the
    // values agree.
    const auto compare = [&](const char* field, bool same, const std::string& said, const std::string& held) {
        if (!same)
            faults.push_back(place + "." + field + ": " + said + ", but its console.txt (" + shown_text(path) +
                             ") shows " + held);
    };
    compare(console_field(&ConsoleFindings::mode), written.mode == console.mode, shown(written.mode, mode_text),
            shown(console.mode, mode_text));
    compare(console_field(&ConsoleFindings::final_line), written.final_line == console.final_line,
            shown(written.final_line, quoted), shown(console.final_line, quoted));
    // The comparison is on optionals: two empty ones agree, an empty one and a figure differ, and
    // two figures must be exactly equal, with no tolerance.
    compare(console_field(&ConsoleFindings::net_quips), written.net_quips == console.net_quips,
            shown(written.net_quips, six_decimal_figure), shown(console.net_quips, six_decimal_figure));
    // The lines must agree in number, text and order. The count of lines left out is compared
    // separately below, since equal lists say nothing about it.
    compare(console_field(&ConsoleFindings::limit_lines), written.limit_lines == console.limit_lines,
            listed(written.limit_lines), listed(console.limit_lines));
    compare(console_field(&ConsoleFindings::limit_lines_left_out),
            written.limit_lines_left_out == console.limit_lines_left_out, std::to_string(written.limit_lines_left_out),
            std::to_string(console.limit_lines_left_out));
    compare(console_field(&ConsoleFindings::memory_limited), written.memory_limited == console.memory_limited,
            boolean_text(written.memory_limited), boolean_text(console.memory_limited));
    compare(console_field(&ConsoleFindings::too_small), written.too_small == console.too_small,
            boolean_text(written.too_small), boolean_text(console.too_small));
    compare(console_field(&ConsoleFindings::retimings), written.retimings == console.retimings,
            std::to_string(written.retimings), std::to_string(console.retimings));
    compare(console_field(&ConsoleFindings::forced_times), written.forced_times == console.forced_times,
            std::to_string(written.forced_times), std::to_string(console.forced_times));
    return faults;
}

// Whether two lines hold the same values, whatever digits they were printed
// with: result.json holds the values alone.
bool same_values(const DataLine& a, const DataLine& b)
{
    // Exact comparison suits values that were read from text: 1.5 and 1.50 parse to the same
    // double, while a change in any digit that alters the double is a difference.
    return a.time == b.time && a.quips == b.quips && a.quality == b.quality && a.subintervals == b.subintervals &&
           a.bytes == b.bytes;
}

// The run's lines against its RESULTS, taken as zorm run takes them: the
// lines of a file that reads and checks, none of any other or of none.
std::vector<std::string> check_results_file(const RunRecord& run, const std::string& place, const std::string& path)
{
    std::error_code error;
    const bool present = std::filesystem::exists(path, error);
    // A missing file is never opened. The empty Checked stands in for it, and its value must not
    // be read.
    const Checked<ResultsFile> read = present ? read_results_file(path) : Checked<ResultsFile>{};
    // The first reason that applies is kept: no file, a file that does not read, or one that reads
    // but fails check_results. An empty problem therefore also means that read.value is set, which
    // the next statement relies on.
    const Problem problem = !present     ? Problem(path + ": missing")
                            : read.value ? check_results(*read.value)
                                         : read.problem;
    const std::vector<DataLine> on_disk = problem.empty() ? read.value->lines : std::vector<DataLine>{};
    // Equal counts are settled first, so that one index serves both lists in the loop below. A run
    // without lines and a missing or faulty RESULTS both count 0 and agree; a run with 3 lines and
    // no RESULTS does not.
    if (on_disk.size() != run.lines.size()) {
        if (on_disk.empty() && !problem.empty())
            return {place + ": " + std::to_string(run.lines.size()) + " lines, but its RESULTS holds none: " + problem};
        return {place + ": " + std::to_string(run.lines.size()) + " lines, but its RESULTS (" + path + ") holds " +
                std::to_string(on_disk.size())};
    }
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < run.lines.size(); ++i)
        if (!same_values(run.lines[i], on_disk[i]))
            faults.push_back(place + "." + field_name(&RunRecord::lines) + ":" + std::to_string(i + 1) +
                             ": differs from " + shown_text(path) + ":" + std::to_string(line_number(*read.value, i)));
    return faults;
}

// Each run's console, as zorm run keeps it in the run's folder.
constexpr const char* console_name = "console.txt";

std::filesystem::path result_folder_of(const LoadedResult& loaded)
{
    // A bare "result.json" has an empty parent path, which would not name a directory, so "."
    // takes its place; "out/result.json" gives "out".
    const std::filesystem::path folder = std::filesystem::path(loaded.path).parent_path();
    return folder.empty() ? "." : folder;
}

// Where a run's folder lies, as its result.json names it.
std::filesystem::path run_folder_of(const LoadedResult& loaded, const RunRecord& run)
{
    // Normalising works on the text alone and touches no file: "." joined with "a/b" becomes
    // "a/b". An absolute run.folder would replace the result's folder in the join, which
    // check_folder rules out before it calls this.
    return (result_folder_of(loaded) / run.folder).lexically_normal();
}

// The run's folder: below the result.json's, named as zorm run names it,
// and, where the result.json lies in a folder, there with what the run says
// it holds.
std::vector<std::string> check_folder(const LoadedResult& loaded, const RunRecord& run, const std::string& place)
{
    const std::filesystem::path folder(run.folder);
    // Whole path components are compared, so "a/../b" is refused while a folder called "a..b" is
    // not. An empty name is refused because it would stand for the result.json's own folder.
    const bool inside = folder.is_relative() && !run.folder.empty() &&
                        std::find(folder.begin(), folder.end(), std::filesystem::path("..")) == folder.end();
    if (!inside)
        return {place + ": " + field_name(&RunRecord::folder) + " " + quoted(run.folder) +
                " is not a folder below the result.json's"};
    // The name follows from the program, run number and side, so a record that points at another
    // run's folder is caught here, before any of that folder's files are compared with it.
    const std::string expected = run_folder_name(run.program, run.run, run.side);
    if (run.folder != expected)
        return {place + "." + field_name(&RunRecord::folder) + ": " + quoted(run.folder) + " is not " +
                quoted(expected) + ", where zorm run puts that run"};

    std::error_code error;
    // Without a folder around the result.json there is nothing to compare with, and only the
    // checks on the name count.
    if (!std::filesystem::is_directory(result_folder_of(loaded), error))
        return {};
    const std::filesystem::path run_folder = run_folder_of(loaded, run);
    if (!std::filesystem::is_directory(run_folder, error))
        return {place + "." + field_name(&RunRecord::folder) + ": " + shown_text(run_folder.string()) +
                " does not exist beside the result.json"};
    // Both files are checked whatever the first one shows, so a fault in the console does not hide
    // one in RESULTS.
    std::vector<std::string> faults = check_console(run, place, (run_folder / console_name).string());
    const std::vector<std::string> results = check_results_file(run, place, (run_folder / results_name).string());
    faults.insert(faults.end(), results.begin(), results.end());
    return faults;
}

} // namespace

// The index counts from 0, as in the JSON array, so the first run of "out/result.json" is
// "out/result.json:runs[0]". The messages about a run start with this text, and field names are
// appended to it with a dot.
std::string run_place(const LoadedResult& loaded, std::size_t i)
{
    return loaded.path + ":" + field_name(&Result::runs) + "[" + std::to_string(i) + "]";
}

namespace {

// The names the run list's messages give the fields they are about.
struct ListFields {
    std::string runs;     // "FILE:runs"
    std::string programs; // "settings.programs"
    std::string repeat;
    std::string program; // ".program"
    std::string run;
    std::string side;
    std::string block;
    std::string outcome;
};

ListFields list_fields(const LoadedResult& loaded)
{
    const std::string settings = std::string(field_name(&Result::settings)) + ".";
    const std::string dot = ".";
    // The values are matched to the members by position, and all are strings, so a swapped pair
    // would compile and merely put wrong names into messages. Keep this order the same as in
    // ListFields. The run fields carry their dot because they are appended directly to a run's
    // place.
    return {loaded.path + ":" + field_name(&Result::runs),
            settings + field_name(&RunSettings::programs),
            settings + field_name(&RunSettings::repeat),
            dot + field_name(&RunRecord::program),
            dot + field_name(&RunRecord::run),
            dot + field_name(&RunRecord::side),
            dot + field_name(&RunRecord::block),
            dot + field_name(&RunRecord::outcome)};
}

// The programs of the settings: each one zorm runs, none twice.
std::vector<std::string> check_programs_named(const LoadedResult& loaded, const ListFields& fields)
{
    const RunSettings& settings = loaded.result.settings;
    std::vector<std::string> faults;
    for (std::size_t p = 0; p < settings.programs.size(); ++p) {
        const std::string& program = settings.programs[p];
        const std::string place = loaded.path + ":" + fields.programs + "[" + std::to_string(p) + "]";
        if (program_named(program) == nullptr)
            faults.push_back(place + ": " + quoted(program) + " is not a program zorm runs");
        // The search covers only the entries before p, and reaching p means that none matched.
        // With the names a, b, a, the entry at 2 finds the one at 0 and is reported, while the
        // first stays without a fault; at p = 0 the range is empty.
        if (std::find(settings.programs.begin(), settings.programs.begin() + static_cast<std::ptrdiff_t>(p), program) !=
            settings.programs.begin() + static_cast<std::ptrdiff_t>(p))
            faults.push_back(place + ": " + shown_text(program) + " is named twice");
    }
    return faults;
}

// An interrupted run is the last, of a result that says it was interrupted.
void check_interruption(const Result& result, std::size_t i, const std::string& place, const ListFields& fields,
                        std::vector<std::string>& faults)
{
    // Both list checks call this for a run once it has been placed in the plan. It works in one
    // direction only: a result marked as interrupted whose runs all ended otherwise gets no fault
    // here.
    if (result.runs[i].outcome != Outcome::interrupted)
        return;
    if (!result.interrupted)
        faults.push_back(place + fields.outcome + ": interrupted, but the result is not");
    if (i + 1 < result.runs.size())
        faults.push_back(place + fields.outcome + ": interrupted, but runs follow it");
}

// A result of one side: zorm run runs each program of settings.programs in
// turn, settings.repeat times, and stops only when it is interrupted.
std::vector<std::string> check_separate_runs(const LoadedResult& loaded, const ListFields& fields)
{
    const Result& result = loaded.result;
    const RunSettings& settings = result.settings;
    std::vector<std::string> faults;
    // These two hold the run expected next, starting with run 1 of the first program. Runs that
    // are skipped with continue leave them as they are, so a stray entry does not make the run
    // after it look misplaced.
    std::size_t next_program = 0;
    int next_run = 1;
    std::map<std::pair<std::string, int>, std::size_t> seen;
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        const RunRecord& run = result.runs[i];
        const std::string place = run_place(loaded, i);
        // A fault here does not end the checks on this run, because its program and number can
        // still be placed.
        if (run.side || run.block)
            faults.push_back(place + (run.side ? fields.side : fields.block) +
                             ": set, but the result is not interleaved (settings.interleaved is null)");
        const auto listed_at = std::find(settings.programs.begin(), settings.programs.end(), run.program);
        if (listed_at == settings.programs.end()) {
            faults.push_back(place + fields.program + ": " + quoted(run.program) + " is not one of " + fields.programs);
            continue;
        }
        // The insertion keeps an existing entry, so for a repeated run earlier points at the first
        // one and the message can name it.
        const auto [earlier, first_time] = seen.insert({{run.program, run.run}, i});
        if (!first_time) {
            faults.push_back(place + fields.run + ": " + shown_text(run.program) + " run " + std::to_string(run.run) +
                             " again, as in " + field_name(&Result::runs) + "[" + std::to_string(earlier->second) +
                             "]");
            continue;
        }
        if (run.run > settings.repeat) {
            faults.push_back(place + fields.run + ": " + std::to_string(run.run) + " is beyond " + fields.repeat + " " +
                             std::to_string(settings.repeat));
            continue;
        }
        const auto program = static_cast<std::size_t>(listed_at - settings.programs.begin());
        // Once all programs are done next_program equals their number and must not be used as an
        // index, hence the "no run" text.
        if (next_program >= settings.programs.size() || program != next_program || run.run != next_run)
            faults.push_back(
                place + fields.run + ": " + shown_text(run.program) + " run " + std::to_string(run.run) + " where " +
                (next_program < settings.programs.size()
                     ? settings.programs[next_program] + " run " + std::to_string(next_run)
                     : std::string("no run")) +
                " comes next: each program of " + fields.programs + " runs in turn, " + fields.repeat + " times");
        // The expectation follows the run just seen, even one out of order, so a gap is reported
        // once. With programs P and Q, repeat 2 and the runs P1, Q1, Q2, only Q1 is reported as
        // out of turn, where P run 2 was due; Q2 then fits. The count after the loop also finds 3
        // runs where 4 are planned.
        next_program = run.run == settings.repeat ? program + 1 : program;
        next_run = run.run == settings.repeat ? 1 : run.run + 1;
        check_interruption(result, i, place, fields, faults);
    }
    // The cast comes before the multiplication, so the product is formed in 64 bits and a large
    // repeat does not overflow an int.
    const auto planned = static_cast<std::int64_t>(settings.programs.size()) * settings.repeat;
    // Only a shortage needs a test here: a run beyond the plan has already been reported in the
    // loop as unknown, repeated, beyond the repeat count or out of turn.
    if (!result.interrupted && static_cast<std::int64_t>(result.runs.size()) < planned)
        faults.push_back(fields.runs + ": " + std::to_string(result.runs.size()) + " runs, but " + fields.programs +
                         " (" + std::to_string(settings.programs.size()) + ") times " + fields.repeat + " (" +
                         std::to_string(settings.repeat) + ") make " + std::to_string(planned) +
                         ", and the result is not interrupted");
    return faults;
}

// The slot's run number is printed as its block, which holds because slot_of accepts a run only
// when the two are equal.
std::string slot_text(const RunSlot& slot)
{
    return shown_text(slot.program) + " side " + (slot.side ? name_of(*slot.side) : "none") + " of block " +
           std::to_string(slot.run);
}

// A run's own side and block, as an interleaved result records them; none
// when they are not a slot of its plan.
std::optional<RunSlot> slot_of(const RunRecord& run, const std::string& place, const ListFields& fields,
                               const RunSettings& settings, std::vector<std::string>& faults)
{
    // The tests stop at the first one that fails, so a run adds at most one fault here, and the
    // caller then leaves it out of the plan.
    if (std::find(settings.programs.begin(), settings.programs.end(), run.program) == settings.programs.end()) {
        faults.push_back(place + fields.program + ": " + quoted(run.program) + " is not one of " + fields.programs);
        return std::nullopt;
    }
    if (!run.side) {
        faults.push_back(place + fields.side + ": null, but the result is interleaved: every run is of side A or B");
        return std::nullopt;
    }
    // The block is optional, and an empty one equals no number, so a null block is caught by this
    // same comparison.
    if (run.block != run.run) {
        faults.push_back(place + fields.block + ": " + (run.block ? std::to_string(*run.block) : "null") +
                         ", but its run is " + std::to_string(run.run) + ": a side's run i is of block i");
        return std::nullopt;
    }
    if (run.run > settings.repeat) {
        faults.push_back(place + fields.block + ": " + std::to_string(run.run) + " is beyond " + fields.repeat + " " +
                         std::to_string(settings.repeat) + ", the blocks asked for");
        return std::nullopt;
    }
    return RunSlot{run.program, run.run, run.side};
}

// An interleaved result: block by block, each program of settings.programs
// in turn, its two sides back to back in the order the block's first side
// gives; every side once per block, all blocks unless interrupted.
std::vector<std::string> check_interleaved_runs(const LoadedResult& loaded, const ListFields& fields)
{
    const Result& result = loaded.result;
    const RunSettings& settings = result.settings;
    // The plan comes from the settings alone, and the recorded runs are then matched against it.
    // Finding a run's place is thus a search in this list, whatever order of sides was chosen.
    const std::vector<RunSlot> planned = run_sequence(settings);
    std::vector<std::string> faults;
    std::map<std::size_t, std::size_t> seen; // slot in the plan: the run that filled it
    std::size_t next = 0;
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        const std::string place = run_place(loaded, i);
        const std::optional<RunSlot> slot = slot_of(result.runs[i], place, fields, settings, faults);
        if (!slot)
            continue;
        const auto at = static_cast<std::size_t>(std::find(planned.begin(), planned.end(), *slot) - planned.begin());
        const auto [earlier, first_time] = seen.insert({at, i});
        // A repeated slot leaves next unchanged, so the run after it is still compared with the
        // slot that was due.
        if (!first_time) {
            faults.push_back(place + fields.side + ": " + slot_text(*slot) + " again, as in " +
                             field_name(&Result::runs) + "[" + std::to_string(earlier->second) +
                             "]: each block runs each side of a program once");
            continue;
        }
        if (at != next)
            faults.push_back(place + fields.block + ": " + slot_text(*slot) + " where " +
                             (next < planned.size() ? slot_text(planned[next]) : std::string("no run")) +
                             " comes next: each block runs every program of " + fields.programs +
                             " once from each side, in the order of settings.interleaved");
        // Continuing from the slot just filled limits a gap to one fault about order. If the runs
        // fill slots 0, 2 and 3, slot 2 is reported where 1 was due, slot 3 fits, and the loop
        // below names slot 1 as empty.
        next = at + 1;
        check_interruption(result, i, place, fields, faults);
    }
    // A slot left empty is a side missing from its block; an interrupted
    // result may lack those after its last run.
    const std::size_t last = seen.empty() ? 0 : std::max_element(seen.begin(), seen.end())->first;
    // With four slots planned and 0 and 1 filled, last is 1: an interrupted result gets no fault
    // for 2 and 3, any other gets one for each. A hole before last is reported in both cases,
    // because an interruption only cuts off the end.
    for (std::size_t at = 0; at < planned.size(); ++at)
        if (!seen.contains(at) && (!result.interrupted || at < last))
            faults.push_back(fields.runs + ": no run of " + slot_text(planned[at]) +
                             ": each block runs every program once from each side");
    return faults;
}

// The settings of an interleaved result: a seed exactly for the random
// order, and the facts of its two sides, A then B.
std::vector<std::string> check_interleaving(const LoadedResult& loaded)
{
    const Result& result = loaded.result;
    const std::string sides = loaded.path + ":" + field_name(&Result::sides);
    // Sides belong to interleaved results alone, so here the only thing to check is that there are
    // none, and interleaving is not read.
    if (!result.settings.interleaved)
        return result.sides.empty()
                   ? std::vector<std::string>{}
                   : std::vector<std::string>{sides + ": set, but the result is not interleaved (settings.interleaved "
                                                      "is null)"};
    std::vector<std::string> faults;
    const Interleaving& interleaving = *result.settings.interleaved;
    const std::string seed = loaded.path + ":" + field_name(&Result::settings) + "." +
                             field_name(&RunSettings::interleaved) + "." + field_name(&Interleaving::seed);
    // Comparing the two truths covers both faults at once: a random order without a seed, and a
    // seed beside an order that is not random.
    if ((interleaving.order == SideOrder::random) != interleaving.seed.has_value())
        faults.push_back(seed + (interleaving.seed ? ": set, but the order is " : ": null, but the order is ") +
                         name_of(interleaving.order));
    // The size is tested first so that the two elements may be read. The fixed order matters
    // because check_side_binary finds a side's facts by position.
    if (result.sides.size() != 2 || result.sides[0].side != Side::a || result.sides[1].side != Side::b)
        faults.push_back(sides + ": not the two sides A and B, in that order");
    return faults;
}

// A run's program lies in one of its side's folders.
std::vector<std::string> check_side_binary(const Result& result, const RunRecord& run, const std::string& place)
{
    // A run without a side has no folders to be held against, and a list of other than two sides
    // cannot be indexed by side. In an interleaved result both cases are reported by the list
    // check, so they add nothing here.
    if (!run.side || result.sides.size() != 2)
        return {};
    const SideFacts& side = result.sides[*run.side == Side::a ? 0 : 1];
    // The folder is compared as text, without resolving links or normalising: for "/x/bin/prog"
    // the side must list exactly "/x/bin", and "/x/bin/" would not match.
    const std::string folder = std::filesystem::path(run.binary.path).parent_path().string();
    if (std::find(side.folders.begin(), side.folders.end(), folder) != side.folders.end())
        return {};
    return {place + "." + field_name(&RunRecord::binary) + "." + field_name(&Binary::path) + ": " +
            quoted(run.binary.path) + " is not in a folder of side " + name_of(*run.side) + " (" +
            field_name(&Result::sides) + ")"};
}

} // namespace

std::vector<std::string> check_run_list(const LoadedResult& loaded)
{
    const ListFields fields = list_fields(loaded);
    // An empty list ends the check at once, so that one message stands in place of a fault for
    // each planned run.
    if (loaded.result.runs.empty())
        return {fields.runs + ": no run: zorm run records each run as it ends"};
    std::vector<std::string> faults = check_programs_named(loaded, fields);
    const std::vector<std::string> interleaving = check_interleaving(loaded);
    faults.insert(faults.end(), interleaving.begin(), interleaving.end());
    const std::vector<std::string> runs = loaded.result.settings.interleaved ? check_interleaved_runs(loaded, fields)
                                                                             : check_separate_runs(loaded, fields);
    faults.insert(faults.end(), runs.begin(), runs.end());
    return faults;
}

// The index must be below the number of runs, as it is not checked. The tests do not depend on
// each other's outcome, so one record can yield several faults, in the order of the tests.
std::vector<std::string> check_run_record(const LoadedResult& loaded, std::size_t i)
{
    const RunRecord& run = loaded.result.runs[i];
    const std::string place = run_place(loaded, i);
    std::vector<std::string> faults;
    // A name that zorm does not know has no element type to compare with and is passed over, as
    // check_run_list reports it.
    if (const ProgramFacts* facts = program_named(run.program);
        facts != nullptr && run.element_type != facts->type_name)
        faults.push_back(place + "." + field_name(&RunRecord::element_type) + ": " + quoted(run.element_type) +
                         " is not " + shown_text(run.program) + "'s element type " +
                         quoted(std::string(facts->type_name)));
    if (const std::optional<std::string> mismatch = outcome_mismatch(run))
        faults.push_back(place + "." + field_name(&RunRecord::outcome) + ": " + *mismatch);
    // Written as a negated comparison so that a NaN, which compares false with everything, is a
    // fault too; 0 passes.
    if (!(run.wall_seconds >= 0.0))
        faults.push_back(place + "." + field_name(&RunRecord::wall_seconds) + ": " +
                         significant_figure(run.wall_seconds) + " is negative: a run lasts some time");
    const ConsoleFindings& console = run.console;
    // A run whose console says too_small is the one kind of completed run that may lack the
    // figure.
    if (run.outcome == Outcome::completed && !console.net_quips && !console.too_small)
        faults.push_back(place + ": a completed run without a net figure");
    if (console.net_quips && run.lines.empty())
        faults.push_back(place + ": a net figure without data lines");
    // Formats the recorded figure with the program's own format and compares the texts, so
    // final_line and net_quips cannot disagree unnoticed. If either is absent there is nothing to
    // compare.
    if (console.net_quips && console.final_line && *console.final_line != final_line_of(*console.net_quips))
        faults.push_back(place + ": " + console_field(&ConsoleFindings::final_line) + " " +
                         quoted(*console.final_line) + " does not print " + console_field(&ConsoleFindings::net_quips) +
                         " " + six_decimal_figure(*console.net_quips));
    const std::vector<std::string> folder = check_folder(loaded, run, place);
    faults.insert(faults.end(), folder.begin(), folder.end());
    const std::vector<std::string> binary = check_side_binary(loaded.result, run, place);
    faults.insert(faults.end(), binary.begin(), binary.end());
    return faults;
}

// Gives two paths per run, the console and then RESULTS, in the order of the runs. They are built
// from the recorded folder names alone, without looking at the disk, so a path in the list does
// not mean that the file exists.
std::vector<std::string> files_of_runs(const LoadedResult& loaded)
{
    std::vector<std::string> files;
    for (const RunRecord& run : loaded.result.runs)
        for (const char* name : {console_name, results_name})
            files.push_back((run_folder_of(loaded, run) / name).string());
    return files;
}

} // namespace zorm
