// How much a kernel call depends on where its three arrays lie, and how the
// trial runner's placement compares.
//
//   placement/<type>/<n>  the kernel at 256 placements of its arrays across a
//                         page (the intervals at every 16th byte, the others
//                         at random offsets), each timed in every round, in a
//                         new random order each round, and kept at its best. Counters, in
//                         ns per split: ns_per_split at the runner's own
//                         placement (from allocate_work_arrays, anew for
//                         every timing as the runner takes it), best, median
//                         and worst of the scan, and runner_vs_best, the
//                         ratio of the first two.
#include "core/kernel.h"
#include "platform/platform.h"
#include "timing/work_arrays.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zorm {

namespace {

constexpr Index placement_sizes[] = {10, 16, 25, 40, 100, 1000, 10000};
constexpr int least_rounds = 4;
// Kernel calls per timing: enough splits for about a quarter of a millisecond.
constexpr Index splits_per_timing = 20000;

// The scan's arrays lie in three regions of one arena, each region a period
// longer than its array, so that any page offset fits; the runner's arrays
// come from the runner's own allocation.
struct Placement {
    bool runners;
    std::size_t slot_offset; // within a period, for the scan
    std::size_t error_offset;
    std::size_t interval_offset;
    double best_ns_per_split;
};

std::size_t region_bytes(std::size_t array_bytes)
{
    return (array_bytes / aliasing_period + 2) * aliasing_period;
}

class Arena {
public:
    explicit Arena(std::size_t bytes) : bytes_(bytes), block_(static_cast<std::byte*>(platform_allocate(bytes)))
    {
        if (block_ == nullptr) {
            std::printf("placement: no memory for %zu bytes\n", bytes);
            std::exit(1);
        }
        std::memset(block_, 0, bytes_); // first touch here, not in a timed call
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { platform_release(block_, bytes_); }
    std::byte* at(std::size_t offset) const { return block_ + offset; }

private:
    std::size_t bytes_;
    std::byte* block_;
};

template <ElementType Element>
WorkArrays<Element> carve(const Arena& arena, const WorkArrayLayout& sizes, const Placement& placement)
{
    const std::size_t error_region = region_bytes(sizes.slot_bytes);
    const std::size_t interval_region = error_region + region_bytes(sizes.error_bytes);
    return {reinterpret_cast<Interval<Element>*>(arena.at(interval_region + placement.interval_offset)),
            reinterpret_cast<Element*>(arena.at(error_region + placement.error_offset)),
            reinterpret_cast<Index*>(arena.at(placement.slot_offset)), nullptr, 0};
}

// One timing at one placement. The grid values live in this frame, as they
// live in the runner's.
template <ElementType Element>
[[gnu::noinline]] double ns_per_split_at(const Placement& placement, const Arena& arena, const WorkArrayLayout& sizes,
                                         Index n, Index calls)
{
    const Element grid_width = element_row<Element>.grid_width;
    const Element grid_height = element_row<Element>.grid_height;
    const Element max_whole = element_row<Element>.max_whole;
    const WorkArrays<Element> arrays =
        placement.runners ? allocate_work_arrays<Element>(n) : carve<Element>(arena, sizes, placement);
    if (arrays.intervals == nullptr) {
        std::printf("placement: no work arrays for %d subintervals\n", n);
        std::exit(1);
    }
    RunStatus status = RunStatus::valid;
    const auto start = std::chrono::steady_clock::now();
    for (Index call = 0; call < calls; ++call) {
        Element result =
            integrate(grid_width, grid_height, max_whole, n, arrays.intervals, arrays.errors, arrays.slots, status);
        benchmark::DoNotOptimize(result);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    if (placement.runners)
        release_work_arrays(arrays);
    return elapsed.count() / calls / (n - 1);
}

template <ElementType Element>
void scan_placements(benchmark::State& state)
{
    const auto n = static_cast<Index>(state.range(0));
    const WorkArrayLayout sizes = work_array_layout(entry_bytes_of<Element>, n);
    const Arena arena(region_bytes(sizes.slot_bytes) + region_bytes(sizes.error_bytes) +
                      region_bytes(sizes.interval_bytes));
    const Index calls = std::max<Index>(1, splits_per_timing / (n - 1));

    std::mt19937 random(static_cast<unsigned>(n));
    // Offsets in steps of 16 bytes, as the heap hands out blocks: the
    // intervals at every one of them, the other two arrays at random ones.
    constexpr std::size_t steps = aliasing_period / 16;
    std::uniform_int_distribution<std::size_t> step(0, steps - 1);
    std::vector<Placement> placements{{true, 0, 0, 0, 1e300}};
    for (std::size_t interval_step = 0; interval_step < steps; ++interval_step)
        placements.push_back({false, 16 * step(random), 16 * step(random), 16 * interval_step, 1e300});

    std::vector<std::size_t> order(placements.size());
    const auto round = [&] {
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t i : order) {
            Placement& placement = placements[i];
            placement.best_ns_per_split =
                std::min(placement.best_ns_per_split, ns_per_split_at<Element>(placement, arena, sizes, n, calls));
        }
    };
    int rounds = 0;
    for (auto _ : state) {
        round();
        ++rounds;
    }
    for (; rounds < least_rounds; ++rounds)
        round();

    std::vector<double> scan;
    for (const Placement& placement : placements)
        if (!placement.runners)
            scan.push_back(placement.best_ns_per_split);
    std::sort(scan.begin(), scan.end());
    const double runner = placements.front().best_ns_per_split;
    state.counters["ns_per_split"] = runner;
    state.counters["best"] = scan.front();
    state.counters["median"] = scan[scan.size() / 2];
    state.counters["worst"] = scan.back();
    state.counters["runner_vs_best"] = runner / scan.front();
    state.counters["rounds"] = rounds;
}

// Registered before main runs, beside the kernel's own timings.
[[maybe_unused]] const bool placement_timings_registered = [] {
    for_each_element_type([]<typename Element>() {
        const std::string name = "placement/" + std::string(element_row<Element>.type_name);
        auto* timing = benchmark::RegisterBenchmark(name.c_str(), scan_placements<Element>);
        for (const Index n : placement_sizes)
            if (!arith::index_reaches(n, element_row<Element>.grid_width))
                timing->Arg(n);
        timing->Unit(benchmark::kMillisecond);
    });
    return true;
}();

} // namespace

} // namespace zorm
