// Speed of the integration kernel the programs time, per element type and
// size, next to the floor set by the curve quotient alone. Before timing
// anything it checks the kernel against the known results of the table of
// element types.
//
//   kernel/<type>/<n>   one integrate call per iteration; ns_per_split
//   division/<type>     one curve quotient and its exactness test;
//                       ns_per_division
#include "core/grid.h"
#include "core/kernel.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zorm {

namespace {

constexpr std::array<Index, 6> bench_sizes = {100, 1000, 10000, 100000, 1000000, 10000000};

template <ElementType Element>
struct WorkArrays {
    Interval<Element>* intervals;
    Element* errors;
    Index* slots;
};

constexpr std::size_t round_up(std::size_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

// One block of memory, allocated through the programs' own allocator and
// carved into the three arrays of a size; grown when a larger size asks.
class WorkBlock {
public:
    WorkBlock() = default;
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    ~WorkBlock() { platform_release(block_, bytes_); }

    template <ElementType Element>
    WorkArrays<Element> arrays(Index n)
    {
        const auto count = static_cast<std::size_t>(n);
        const std::size_t interval_bytes = round_up(count * sizeof(Interval<Element>));
        const std::size_t error_bytes = round_up(2 * count * sizeof(Element));
        const std::size_t needed = interval_bytes + error_bytes + 2 * count * sizeof(Index);
        if (needed > bytes_) {
            platform_release(block_, bytes_);
            block_ = static_cast<std::byte*>(platform_allocate(needed));
            bytes_ = block_ == nullptr ? 0 : needed;
            if (block_ == nullptr) {
                std::printf("no memory for %d subintervals\n", n);
                std::exit(1);
            }
            // First touch here, not in the first timed call.
            std::memset(block_, 0, bytes_);
        }
        return {reinterpret_cast<Interval<Element>*>(block_), reinterpret_cast<Element*>(block_ + interval_bytes),
                reinterpret_cast<Index*>(block_ + interval_bytes + error_bytes)};
    }

private:
    std::byte* block_ = nullptr;
    std::size_t bytes_ = 0;
};

WorkBlock timing_block;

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

template <ElementType Element>
void time_kernel(benchmark::State& state)
{
    constexpr Grid<Element> grid = table_grid<Element>();
    const auto n = static_cast<Index>(state.range(0));
    const WorkArrays<Element> arrays = timing_block.arrays<Element>(n);
    RunStatus status = RunStatus::valid;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Element result = integrate(grid.grid_width, grid.grid_height, grid.max_whole, n, arrays.intervals,
                                arrays.errors, arrays.slots, status);
        benchmark::DoNotOptimize(result);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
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
    constexpr int point_count = 4096;
    const auto width = static_cast<std::int64_t>(grid.grid_width);
    std::vector<W> dividends(point_count);
    std::vector<W> divisors(point_count);
    for (int i = 0; i < point_count; ++i) {
        const auto x = static_cast<Element>(1 + i * (width - 2) / (point_count - 1));
        dividends[i] = arith::mul<W>(arith::sub<W>(grid.grid_width, x), grid.grid_height);
        divisors[i] = arith::add<W>(grid.grid_width, x);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < point_count; ++i) {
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
