// A substitute for the trial runner: the phase tests link this instead of
// timing/trial_runner.cpp, so every timing returns at once what the test
// scripted for its size, and is recorded.
#pragma once

#include "core/grid.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorm {

struct ScriptedOutcome {
    double time; // seconds per call, as the trial runner returns it
    RunStatus status;
    double bracket_width; // the last call's result
};

// The runner's answer when the work arrays cannot be had.
inline constexpr ScriptedOutcome memory_failure{-2.0, RunStatus::no_work_arrays, 0.0};
// A timing whose kernel ran its queue dry.
inline constexpr ScriptedOutcome precision_failure{0.3, RunStatus::precision_ran_out, 1.0};
// A valid timing of the given seconds per call, bracket width 1.
constexpr ScriptedOutcome seconds(double time)
{
    return {time, RunStatus::valid, 1.0};
}

struct TimingCall {
    Index repetitions;
    Index subintervals;
    double grid_width;
    double grid_height;
    double max_whole;
    long console_bytes; // bytes that had reached standard output's descriptor
};

// The outcomes of successive timings of one size; the last one repeats.
void script_timing(Index subintervals, std::vector<ScriptedOutcome> outcomes);
void script_timings(const std::vector<Index>& sizes, ScriptedOutcome outcome);
// The first outcome scripted for a size.
ScriptedOutcome scripted_outcome(Index subintervals);
void clear_timing_script();
const std::vector<TimingCall>& timing_calls();
std::vector<Index> timed_sizes();

// Standard output of `phase`, captured at the descriptor so that the
// substitute can see what had been flushed when a timing began.
template <typename Phase>
std::string console_of(Phase phase)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    phase();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Clears the script before every test.
class ScriptedTimingTest : public testing::Test {
protected:
    void SetUp() override { clear_timing_script(); }
};

} // namespace zorm
