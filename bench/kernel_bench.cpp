// Speed of the integration kernel, per element type and size, next to the
// plain rendering it was tuned from and to the floor set by the curve
// quotient alone. Before timing anything it checks that the tuned kernel
// computes exactly what the plain one does: same result, same arrays.
//
//   kernel/<type>/<n>        one integrate call per iteration; ns_per_split
//   kernel_plain/<type>/<n>  the same for plain_integrate (bench/plain_kernel.cpp)
//   division/<type>          one curve quotient and its exactness test;
//                            ns_per_division
#include "bench/plain_kernel.h"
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

namespace {

// The grid the arithmetic probe derives for each element type; it depends on
// the type alone, never on the machine.
template <ElementType Element>
struct BenchGrid {
    Element grid_width;
    Element grid_height;
    Element max_whole;
    const char* name;
};

template <ElementType Element>
constexpr BenchGrid<Element> bench_grid()
{
    if constexpr (std::is_same_v<Element, std::int64_t>)
        return {1073741824, 1073741824, 1152921504606846975, "i64"};
    else if constexpr (std::is_same_v<Element, double>)
        return {67108864.0, 134217728.0, 9007199254740991.0, "f64"};
    else if constexpr (std::is_same_v<Element, float>)
        return {4096.0f, 4096.0f, 16777215.0f, "f32"};
    else if constexpr (std::is_same_v<Element, std::int16_t>)
        return {128, 256, 32767, "i16"};
    else
        return {32768, 65536, 2147483647, "i32"};
}

// The kernel's results on those grids for n = 1, 2, 3, 10 and 100.
template <ElementType Element>
constexpr std::array<Element, 5> known_results()
{
    if constexpr (std::is_same_v<Element, std::int64_t>)
        return {1152921504606846975, 576460752840294400, 384307168918110208, 115292151440474112, 11529216105381888};
    else if constexpr (std::is_same_v<Element, double>)
        return {9007199254740991.0, 4503599660924928.0, 3002399790727168.0, 900719985033216.0, 90072058691584.0};
    else if constexpr (std::is_same_v<Element, float>)
        return {16777215.0f, 8390656.0f, 5595136.0f, 1681408.0f, 171808.0f};
    else if constexpr (std::is_same_v<Element, std::int16_t>)
        return {32767, 16448, 11008, 3392, 454};
    else
        return {2147483647, 1073758208, 715849728, 214777856, 21507328};
}
constexpr std::array<Index, 5> known_sizes = {1, 2, 3, 10, 100};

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
// carved into the three arrays of a size; grown when a larger size asks, at
// least to twice its size, so that the check's many sizes allocate rarely.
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
            const std::size_t grown = std::max(needed, 2 * bytes_);
            block_ = static_cast<std::byte*>(platform_allocate(grown));
            bytes_ = block_ == nullptr ? 0 : grown;
            if (block_ == nullptr) {
                std::printf("no memory for %d subintervals\n", n);
                std::exit(1);
            }
            // First touch here, not in the first timed call.
            fill(std::byte{0}, bytes_);
        }
        return {reinterpret_cast<Interval<Element>*>(block_), reinterpret_cast<Element*>(block_ + interval_bytes),
                reinterpret_cast<Index*>(block_ + interval_bytes + error_bytes)};
    }

    void fill(std::byte value, std::size_t bytes) { std::memset(block_, static_cast<int>(value), bytes); }

private:
    std::byte* block_ = nullptr;
    std::size_t bytes_ = 0;
};

WorkBlock timing_block;

// ---- The check ------------------------------------------------------------

// Runs both kernels at size n on arrays holding the same stale bytes and
// compares the results and every byte of the arrays.
template <ElementType Element>
bool same_as_plain(Index n, WorkBlock& tuned_block, WorkBlock& plain_block)
{
    constexpr BenchGrid<Element> grid = bench_grid<Element>();
    const WorkArrays<Element> tuned = tuned_block.arrays<Element>(n);
    const WorkArrays<Element> plain = plain_block.arrays<Element>(n);
    const auto count = static_cast<std::size_t>(n);
    const auto touched = static_cast<std::size_t>(reinterpret_cast<std::byte*>(tuned.slots + 2 * count) -
                                                  reinterpret_cast<std::byte*>(tuned.intervals));
    tuned_block.fill(std::byte{0x5a}, touched);
    plain_block.fill(std::byte{0x5a}, touched);
    RunStatus tuned_status = 7;
    RunStatus plain_status = 7;
    const Element tuned_result = integrate(grid.grid_width, grid.grid_height, grid.max_whole, n, tuned.intervals,
                                           tuned.errors, tuned.slots, tuned_status);
    const Element plain_result = plain_integrate(grid.grid_width, grid.grid_height, grid.max_whole, n,
                                                 plain.intervals, plain.errors, plain.slots, plain_status);
    const bool same = std::memcmp(&tuned_result, &plain_result, sizeof(Element)) == 0 && tuned_status == 0 &&
                      plain_status == 0 &&
                      std::memcmp(tuned.intervals, plain.intervals, count * sizeof(Interval<Element>)) == 0 &&
                      std::memcmp(tuned.errors, plain.errors, 2 * count * sizeof(Element)) == 0 &&
                      std::memcmp(tuned.slots, plain.slots, 2 * count * sizeof(Index)) == 0;
    if (!same)
        std::printf("kernel check failed: %s, n = %d\n", grid.name, n);
    return same;
}

template <ElementType Element>
bool check_kernel()
{
    constexpr BenchGrid<Element> grid = bench_grid<Element>();
    bool good = true;
    std::vector<Interval<Element>> intervals(100);
    std::vector<Element> errors(200);
    std::vector<Index> slots(200);
    for (std::size_t i = 0; i < known_sizes.size(); ++i) {
        RunStatus status = 7;
        const Element result = integrate(grid.grid_width, grid.grid_height, grid.max_whole, known_sizes[i],
                                         intervals.data(), errors.data(), slots.data(), status);
        if (result != known_results<Element>()[i] || status != 0) {
            std::printf("kernel check failed: %s, n = %d gives %.0f\n", grid.name, known_sizes[i],
                        static_cast<double>(result));
            good = false;
        }
    }

    // Every size up to 3000, then sizes around powers of two and ten, and the
    // largest size timed; all below the grid width, as the driver keeps them.
    std::vector<Index> sizes;
    for (Index n = 1; n <= 3000; ++n)
        sizes.push_back(n);
    for (Index power = 4096; power <= 1048576; power *= 2)
        sizes.insert(sizes.end(), {power - 1, power, power + 1});
    for (Index power = 10000; power <= 1000000; power *= 10)
        sizes.insert(sizes.end(), {power - 1, power, power + 3});
    sizes.push_back(bench_sizes.back());
    std::sort(sizes.begin(), sizes.end());
    WorkBlock tuned_block;
    WorkBlock plain_block;
    for (const Index n : sizes)
        if (!arith::index_reaches(n, grid.grid_width))
            good = same_as_plain<Element>(n, tuned_block, plain_block) && good;
    return good;
}

// ---- The timings ----------------------------------------------------------

template <ElementType Element, Element (*kernel)(const Element&, const Element&, const Element&, const Index&,
                                                 Interval<Element>*, Element*, Index*, RunStatus&)>
void time_kernel(benchmark::State& state)
{
    constexpr BenchGrid<Element> grid = bench_grid<Element>();
    const auto n = static_cast<Index>(state.range(0));
    const WorkArrays<Element> arrays = timing_block.arrays<Element>(n);
    RunStatus status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Element result = kernel(grid.grid_width, grid.grid_height, grid.max_whole, n, arrays.intervals,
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
    constexpr BenchGrid<Element> grid = bench_grid<Element>();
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
    constexpr BenchGrid<Element> grid = bench_grid<Element>();
    const std::string type = grid.name;
    auto* tuned = benchmark::RegisterBenchmark(("kernel/" + type).c_str(), time_kernel<Element, integrate<Element>>);
    auto* plain =
        benchmark::RegisterBenchmark(("kernel_plain/" + type).c_str(), time_kernel<Element, plain_integrate<Element>>);
    for (const Index n : bench_sizes)
        if (!arith::index_reaches(n, grid.grid_width)) {
            tuned->Arg(n);
            plain->Arg(n);
        }
    auto* division = benchmark::RegisterBenchmark(("division/" + type).c_str(), time_division<Element>);
    for (auto* timing : {tuned, plain, division})
        timing->ComputeStatistics("min", least);
}

} // namespace

int main(int argc, char** argv)
{
    bool good = check_kernel<std::int64_t>();
    good = check_kernel<double>() && good;
    good = check_kernel<float>() && good;
    good = check_kernel<std::int16_t>() && good;
    good = check_kernel<std::int32_t>() && good;
    if (!good)
        return 1;

    register_type<std::int64_t>();
    register_type<double>();
    register_type<float>();
    register_type<std::int16_t>();
    register_type<std::int32_t>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
