// Speed of the integration kernel the programs time, per element type and
// size, next to the floor set by the curve quotient alone. Before timing
// anything it checks the kernel against the known results of the table of
// element types.
//
//   kernel/<type>/<n>   one integrate call per iteration, on work arrays
//                       placed as the trial runner places them; ns_per_split
//   division/<type>     one curve quotient and its exactness test;
//                       ns_per_division
#include "core/grid.h"
#include "core/kernel.h"
#include "timing/work_arrays.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zorm {

namespace {

constexpr std::array<Index, 6> bench_sizes = {100, 1000, 10000, 100000, 1000000, 10000000};

// ---- The check ------------------------------------------------------------

// The kernel's results for n = 1, 2, 3, 10 and 100 on the table's grid.
template <ElementType Element>
bool check_kernel()
{
    constexpr Grid<Element> grid = table_grid<Element>();
    bool good = true;
    std::vector<Interval<Element>> intervals(100);
    std::vector<Element> errors(200);
    std::vector<Index> slots(200);
    for (const KnownResult<Element>& known : element_row<Element>.known_results) {
        RunStatus status = RunStatus::precision_ran_out;
        const Element result = integrate(grid.grid_width, grid.grid_height, grid.max_whole, known.n, intervals.data(),
                                         errors.data(), slots.data(), status);
        if (result != known.width || status != RunStatus::valid) {
            std::printf("kernel check failed: %s, n = %d gives %.0f\n", element_row<Element>.type_name.data(), known.n,
                        static_cast<double>(result));
            good = false;
        }
    }
    return good;
}

// ---- The timings ----------------------------------------------------------

// The arrays come from the trial runner's own allocation: one page-aligned
// block, carved at offsets fixed by the size, so that a size costs here what
// it costs in the programs, in every process alike (a call's time depends on
// where its arrays lie in a page). They are touched once before the timing:
// the runner's best of three trials leaves out the first touch of fresh pages
// as well.
template <ElementType Element>
void time_kernel(benchmark::State& state)
{
    constexpr Grid<Element> grid = table_grid<Element>();
    const auto n = static_cast<Index>(state.range(0));
    const WorkArrays<Element> arrays = allocate_work_arrays<Element>(n);
    if (arrays.block == nullptr) {
        state.SkipWithError("no memory for the work arrays");
        return;
    }
    std::memset(arrays.block, 0, arrays.block_bytes);
    RunStatus status = RunStatus::valid;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Element result = integrate(grid.grid_width, grid.grid_height, grid.max_whole, n, arrays.intervals,
                                   arrays.errors, arrays.slots, status);
        benchmark::DoNotOptimize(result);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    release_work_arrays(arrays);
    state.counters["ns_per_split"] = benchmark::Counter(elapsed.count() / (n - 1), benchmark::Counter::kAvgIterations);
}

// The curve quotient of the kernel with its exactness test, on curve points
// spread over the grid. Every quotient is independent of the others, as those
// of consecutive splits are, so this is the divider's throughput: the least
// time a split can take.
template <ElementType Element>
void time_division(benchmark::State& state)
{
    using W = Wide<Element>;
    constexpr Grid<Element> grid = table_grid<Element>();
    constexpr std::size_t point_count = 4096;
    constexpr auto last_point = static_cast<std::int64_t>(point_count - 1);
    const auto width = static_cast<std::int64_t>(grid.grid_width);
    std::vector<W> dividends(point_count);
    std::vector<W> divisors(point_count);
    for (std::size_t i = 0; i < point_count; ++i) {
        // Whole columns of the grid, spread from 1 to width - 1.
        const std::int64_t column = 1 + static_cast<std::int64_t>(i) * (width - 2) / last_point;
        const auto x = static_cast<Element>(column);
        dividends[i] = arith::mul<W>(arith::sub<W>(grid.grid_width, x), grid.grid_height);
        divisors[i] = arith::add<W>(grid.grid_width, x);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < point_count; ++i) {
            const Element low = arith::truncated_quotient<Element>(dividends[i], divisors[i]);
            Element high = arith::quotient_is_inexact(low, dividends[i], divisors[i])
                               ? static_cast<Element>(arith::add<W>(low, 1))
                               : low;
            // Keeps each quotient a scalar division of its own, as in the
            // kernel, instead of letting the compiler vectorise the loop.
            benchmark::DoNotOptimize(high);
        }
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["ns_per_division"] =
        benchmark::Counter(elapsed.count() / point_count, benchmark::Counter::kAvgIterations);
}

// With --benchmark_repetitions the best repetition is reported beside the
// mean and median: on a shared machine other work only ever adds time, so the
// least is the figure closest to the kernel's own.
double least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

template <ElementType Element>
void register_type()
{
    const std::string type(element_row<Element>.type_name);
    auto* kernel = benchmark::RegisterBenchmark(("kernel/" + type).c_str(), time_kernel<Element>);
    for (const Index n : bench_sizes)
        if (!arith::index_reaches(n, element_row<Element>.grid_width))
            kernel->Arg(n);
    auto* division = benchmark::RegisterBenchmark(("division/" + type).c_str(), time_division<Element>);
    for (auto* timing : {kernel, division})
        timing->ComputeStatistics("min", least);
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    using namespace zorm;
    bool good = true;
    for_each_element_type([&]<typename Element>() { good = check_kernel<Element>() && good; });
    if (!good)
        return 1;

    for_each_element_type([]<typename Element>() { register_type<Element>(); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
