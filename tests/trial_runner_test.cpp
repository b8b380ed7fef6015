// The trial runner with a substitute allocator, clock and kernel.
#include "core/kernel.h"
#include "platform/platform.h"
#include "timing/clock.h"
#include "timing/trial_runner.h"
#include "timing/work_arrays.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace zorm {

namespace {

// The substitutes record what the runner does with them, in order.
struct Script {
    std::vector<double> clock_readings;
    std::size_t readings_taken = 0;
    std::vector<RunStatus> kernel_statuses; // one per call; the last repeats
    int kernel_calls = 0;
    // Requests are numbered from 0, so 0 refuses the first one, and 99 is a number these tests do
    // not reach.
    std::size_t failing_request = 99; // which request to refuse
    std::size_t requests = 0;
    std::vector<std::size_t> requested_bytes;
    std::vector<void*> granted;
    std::vector<void*> released;
    std::vector<std::size_t> released_bytes;
};
Script script;

} // namespace

// Defined outside the unnamed namespace, as are the allocator and the kernel below, so that the
// runner's calls link to them; the platform's own definitions must not be linked into this
// program. A reading beyond the script throws from at() and fails the test.
double now_seconds()
{
    return script.clock_readings.at(script.readings_taken++);
}

void* platform_allocate(std::size_t bytes)
{
    // The request is counted and its size recorded before the decision, so a refused request shows
    // in requested_bytes but not in granted.
    const std::size_t request = script.requests++;
    script.requested_bytes.push_back(bytes);
    // Large requests are refused as a real machine would, without trying.
    constexpr std::size_t largest_grant = std::size_t{1} << 26;
    if (request == script.failing_request || bytes > largest_grant)
        return nullptr;
    // Memory from the aligned operator new must go back through the aligned operator delete with
    // the same alignment, as platform_release does.
    void* block = ::operator new (bytes, std::align_val_t{platform_block_alignment});
    script.granted.push_back(block);
    return block;
}

void platform_release(void* block, std::size_t bytes)
{
    // A null block leaves no record, so released can be compared directly with granted.
    if (block == nullptr)
        return;
    script.released.push_back(block);
    script.released_bytes.push_back(bytes);
    ::operator delete (block, std::align_val_t{platform_block_alignment});
}

// The kernel's result is its call number, so the last result shows which call
// wrote it last.
template <ElementType Element>
Element integrate(const Element&, const Element&, const Element&, const Index&, Interval<Element>*, Element*, Index*,
                  RunStatus& status)
{
    // The call's index from 0 picks its status, while the result below uses the count after the
    // increment: the first call reads status 0 and returns 1.
    const std::size_t call = static_cast<std::size_t>(script.kernel_calls++);
    status = script.kernel_statuses.empty()         ? RunStatus::valid
             : call < script.kernel_statuses.size() ? script.kernel_statuses[call]
                                                    : script.kernel_statuses.back();
    return static_cast<Element>(script.kernel_calls);
}

// The template's definition is in this file, so the runner can link to it only for the types
// instantiated here.
FOR_EACH_ELEMENT_TYPE(INSTANTIATE_INTEGRATE)

namespace {

struct TrialRunner : testing::Test {
    // The script is one global object, so what an earlier test recorded must be cleared before the
    // next.
    void SetUp() override { script = Script{}; }
};

Timing<double> run_double(Index repetitions, Index subintervals)
{
    // The grid is 2^26 by 2^27 squares, and its largest whole number is 2^53 - 1, up to which a
    // double holds whole numbers exactly.
    return run_trials<double>(repetitions, Grid<double>{67108864.0, 134217728.0, 9007199254740991.0}, subintervals);
}

TEST_F(TrialRunner, ReturnsTheBestOfThreeTrialsPerCall)
{
    // Trial lengths for 3 calls each; the best is the shortest, not the mean
    // and not the last.
    struct Case {
        double lengths[3];
        double best_length;
    };
    const Case cases[] = {{{0.060, 0.045, 0.045}, 0.045}, {{0.030, 0.090, 0.060}, 0.030}, {{0.9, 0.6, 0.3}, 0.3}};
    for (const Case& c : cases) {
        // SetUp runs once per test, not once per case, so the loop clears the records itself.
        script = Script{};
        // The readings are the start and end of each trial in turn. The time from one trial's end
        // to the next one's start belongs to no trial.
        script.clock_readings = {1.0, 1.0 + c.lengths[0], 2.0, 2.0 + c.lengths[1], 3.0, 3.0 + c.lengths[2]};
        // The expected time must repeat the runner's rounding: (2.0 + 0.045) - 2.0 is not exactly
        // 0.045, and the error depends on the start. So the start of the shortest trial is found
        // first; in the first case that is 2.0.
        const double shortest_start = c.best_length == c.lengths[0] ? 1.0 : c.best_length == c.lengths[1] ? 2.0 : 3.0;
        const Timing<double> timing = run_double(3, 1000);
        EXPECT_EQ(timing.time_per_call, ((shortest_start + c.best_length) - shortest_start) / 3.0);
        EXPECT_EQ(script.kernel_calls, 9);
        EXPECT_EQ(script.readings_taken, 6u) << "two readings per trial, none inside the batch";
        EXPECT_EQ(timing.bracket_width, 9.0) << "the result of the very last call";
        EXPECT_EQ(timing.status, RunStatus::valid);
    }
}

TEST_F(TrialRunner, MakesThreeTimesTheRepetitionsInCalls)
{
    for (const Index repetitions : {1, 3, 17}) {
        script = Script{};
        // Equal readings make the trials zero long, which does not matter here, as only the calls
        // are counted: 17 repetitions make 51.
        script.clock_readings.assign(6, 5.0);
        run_double(repetitions, 10);
        EXPECT_EQ(script.kernel_calls, 3 * repetitions);
    }
}

TEST_F(TrialRunner, ATrialWithoutAClockTickGivesZero)
{
    // The second trial reads 2.0 twice, so its length of 0 beats the 0.5 of the others. Zero is a
    // valid result, not a failure.
    script.clock_readings = {1.0, 1.5, 2.0, 2.0, 3.0, 3.5};
    const Timing<double> timing = run_double(2, 10);
    EXPECT_EQ(timing.time_per_call, 0.0);
    EXPECT_EQ(timing.status, RunStatus::valid);
}

TEST_F(TrialRunner, AllocatesTheArraysInOneBlockOutsideTheTrialsAndFreesIt)
{
    script.clock_readings.assign(6, 0.0);
    run_trials<std::int16_t>(1, Grid<std::int16_t>{128, 256, 32767}, 100);
    // The arrays of 1800, 400 and 800 bytes, and gaps of less than a period
    // before each.
    ASSERT_EQ(script.requests, 1u);
    EXPECT_GE(script.requested_bytes[0], std::size_t{3000});
    EXPECT_LT(script.requested_bytes[0], std::size_t{3000} + 3 * aliasing_period);
    EXPECT_EQ(script.released, script.granted);
    // The release must name the same byte count as the request, not the smaller sum of the three
    // arrays.
    EXPECT_EQ(script.released_bytes, script.requested_bytes);
}

TEST_F(TrialRunner, KernelStatusOfTheLastCallIsLeftAndEveryCallStillRuns)
{
    script.clock_readings.assign(6, 0.0);
    constexpr RunStatus dry = RunStatus::precision_ran_out;
    constexpr RunStatus valid = RunStatus::valid;
    // Two calls in each of three trials use up the six statuses. The first two run dry, yet the
    // other four calls are still made, and the sixth sets the status that is reported.
    script.kernel_statuses = {dry, dry, valid, valid, valid, dry};
    const Timing<double> timing = run_double(2, 10);
    EXPECT_EQ(timing.time_per_call, 0.0);
    EXPECT_EQ(script.kernel_calls, 6);
    EXPECT_EQ(timing.status, RunStatus::precision_ran_out);
}

TEST_F(TrialRunner, ArraysMissingReportStatusTwoAndCallNothing)
{
    // No clock readings are scripted, so a runner that started a trial without its arrays would
    // throw at the first one.
    script.failing_request = 0;
    const Timing<double> timing = run_double(3, 1000);
    // The failure is also told by the time: minus the number of the status, here 2.
    EXPECT_EQ(timing.time_per_call, -2.0);
    EXPECT_EQ(timing.status, RunStatus::no_work_arrays);
    EXPECT_EQ(script.requests, 1u);
    EXPECT_EQ(script.kernel_calls, 0);
    EXPECT_EQ(script.readings_taken, 0u);
    EXPECT_EQ(timing.bracket_width, 0.0) << "no bracket: no call was made";
    EXPECT_TRUE(script.granted.empty());
    EXPECT_TRUE(script.released.empty());
}

TEST_F(TrialRunner, AByteCountTooLargeForTheSizeTypeIsRefusedNotWrapped)
{
    // Readings are supplied so that a block granted by mistake would let the trials finish and
    // fail the checks below, instead of throwing at the clock.
    script.clock_readings.assign(6, 0.0);
    const Timing<std::int64_t> timing = run_trials<std::int64_t>(1, table_grid<std::int64_t>(), 2147483647);
    // The request may be turned down before the allocator is asked, which leaves this loop empty,
    // or by the allocator's limit of 2^26 bytes. Both are accepted; a small count that wrapped
    // round is not.
    for (const std::size_t bytes : script.requested_bytes)
        EXPECT_GE(bytes, std::size_t{2147483647}) << "never a small wrapped count";
    EXPECT_EQ(timing.status, RunStatus::no_work_arrays);
    EXPECT_EQ(script.kernel_calls, 0);
}

} // namespace

} // namespace zorm
