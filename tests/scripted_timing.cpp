/*
 * Answers timings from a script instead of measuring. A test fills the script by size, the phase
 * under test calls run_trials, and each call is recorded before its outcome is looked up. Script
 * and record are globals shared by the tests of a program, so they must be cleared between tests.
 */
#include "tests/scripted_timing.h"

#include "timing/trial_runner.h"

#include <cstdint>
#include <map>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zorm {

namespace {

// Where standard output's descriptor stands: with the output captured to a
// file, the bytes that have been flushed so far.
long console_position()
{
#ifdef _WIN32
    // Moving by 0 bytes reports the offset and leaves it unchanged; text still in stdio's buffer
    // is not counted.
    return _lseek(1, 0, SEEK_CUR);
#else
    return static_cast<long>(lseek(1, 0, SEEK_CUR));
#endif
}

struct SizeScript {
    std::vector<ScriptedOutcome> outcomes;
    std::size_t next = 0;
};

std::map<Index, SizeScript> script;
std::vector<TimingCall> calls;

} // namespace

void script_timing(Index subintervals, std::vector<ScriptedOutcome> outcomes)
{
    // Scripting a size again replaces its outcomes and starts from the first.
    script[subintervals] = SizeScript{std::move(outcomes)};
}

void script_timings(const std::vector<Index>& sizes, ScriptedOutcome outcome)
{
    for (const Index size : sizes)
        script_timing(size, {outcome});
}

ScriptedOutcome scripted_outcome(Index subintervals)
{
    // at() throws for a size that was not scripted.
    return script.at(subintervals).outcomes.front();
}

void clear_timing_script()
{
    script.clear();
    calls.clear();
}

const std::vector<TimingCall>& timing_calls()
{
    return calls;
}

std::vector<Index> timed_sizes()
{
    std::vector<Index> sizes;
    for (const TimingCall& call : calls)
        sizes.push_back(call.subintervals);
    return sizes;
}

template <ElementType Element>
Timing<Element> run_trials(Index repetitions, const Grid<Element>& grid, Index subintervals)
{
    calls.push_back({repetitions, subintervals, static_cast<double>(grid.grid_width),
                     static_cast<double>(grid.grid_height), static_cast<double>(grid.max_whole), console_position()});
    const auto found = script.find(subintervals);
    if (found == script.end()) {
        // The test fails but goes on, with an answer the phase sees as a failed timing.
        ADD_FAILURE() << "no timing scripted for " << subintervals << " subintervals";
        return {0.0, 0, RunStatus::precision_ran_out};
    }
    SizeScript& size_script = found->second;
    const ScriptedOutcome& outcome = size_script.outcomes.at(size_script.next);
    // Stops at the last outcome: with three scripted, calls use 0, 1, 2, 2.
    if (size_script.next + 1 < size_script.outcomes.size())
        size_script.next += 1;
    return {outcome.time, static_cast<Element>(outcome.bracket_width), outcome.status};
}

// The template is defined in this source file, so each element type needs its explicit
// instantiation for callers to link.
FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_TRIALS)

} // namespace zorm
