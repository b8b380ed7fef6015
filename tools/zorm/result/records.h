// The records of result.json (docs/result-format.md): the settings, the
// machine's context, the environment's findings, every run and the figures
// per program.
#pragma once

#include "driver/results_format.h"
#include "tools/program_output/console_text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/statistics/statistics.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorm {

inline constexpr int result_schema = 1;

struct ToolInfo {
    std::string name;
    std::string version;
    std::string revision;

    bool operator==(const ToolInfo&) const = default;
};

// The two sides of an interleaved result: A, the programs zorm takes as
// always, and B, those of the folder --against names.
enum class Side { a, b };

// How the sides take turns within each block.
enum class SideOrder {
    alternating, // A first in odd blocks, B first in even ones
    random,      // drawn per block from the seed (side_order.h)
};

// Runs of two sides in blocks, each block every program once from each side.
struct Interleaving {
    std::string against; // --against as given
    SideOrder order = SideOrder::alternating;
    std::optional<std::int64_t> seed; // the random order's; none for the alternating one

    bool operator==(const Interleaving&) const = default;
};

struct RunSettings {
    std::vector<std::string> programs;
    int repeat = 1; // runs per program; of an interleaved result, its blocks
    std::optional<int> cpu;
    std::optional<std::int64_t> memory_bytes;
    std::optional<std::string> programs_dir; // --programs-dir as given; none without it
    std::optional<Interleaving> interleaved; // none: one side, each program's runs in turn

    bool operator==(const RunSettings&) const = default;
};

struct CacheInfo {
    int level = 0;
    std::string type;
    std::string size;

    bool operator==(const CacheInfo&) const = default;
};

struct Context {
    std::string processor;
    std::string flags; // the processor's feature flags (/proc/cpuinfo)
    std::string clock;
    int logical_cpus = 0;
    int sockets = 0;
    int cores_per_socket = 0;
    int threads_per_core = 0;
    int caches_of_cpu = 0; // the CPU whose caches are listed: the one the runs were pinned to
    std::vector<CacheInfo> caches;
    std::int64_t memory_bytes = 0;
    std::string os;
    std::string kernel;
    std::string compiler;
    std::string compiler_version;
    std::string build_type;
    std::string compile_flags;

    bool operator==(const Context&) const = default;
};

// Where one side of an interleaved result took its programs from, and how
// they were built where that is known: zorm knows only its own build.
struct SideFacts {
    Side side = Side::a;
    std::vector<std::string> folders; // the folders its programs lie in, absolute, in the order first used
    bool built_with_zorm = false;     // every one of its programs is zorm's own build
    std::string compiler;             // the build facts, as the context's; not_zorm_build where unknown
    std::string compiler_version;
    std::string build_type;
    std::string compile_flags;

    bool operator==(const SideFacts&) const = default;
};

struct Finding {
    std::string check;
    std::string finding;
    std::string advice;

    bool operator==(const Finding&) const = default;
};

enum class Outcome { completed, failed, interrupted, timed_out };

// The executable a run started.
struct Binary {
    std::string path;
    std::string sha256; // lower-case hex; empty when the file could not be read
    // Taken from zorm's own folder, where the build and the package put the
    // programs zorm was built with: the context's build facts are its own.
    bool built_with_zorm = false;

    bool operator==(const Binary&) const = default;
};

// What the kernel accounted to a run (wait4's rusage).
struct ResourceUsage {
    double user_seconds = 0.0;
    double system_seconds = 0.0;
    std::int64_t voluntary_context_switches = 0;
    std::int64_t involuntary_context_switches = 0;
    std::int64_t minor_page_faults = 0;
    std::int64_t major_page_faults = 0;

    bool operator==(const ResourceUsage&) const = default;
};

// What else the machine did while a run went on, from the kernel's counters
// at its start and end (tools/zorm/machine/disturbance.h): the CPU time
// others took, steal time and the load average.
struct Disturbance {
    double seconds = 0.0; // the time the counters span
    // Of its CPU's time, the share busy with other work than the run's own
    // (its user and system time); none for an unpinned run.
    std::optional<double> cpu_share;
    double machine_share = 0.0;          // the same of all the machine's CPUs together
    double steal_share = 0.0;            // of its CPU's time (the machine's when unpinned), taken by the hypervisor
    std::optional<double> load_at_start; // the load average over one minute, /proc/loadavg
    std::optional<double> load_at_end;
    bool disturbed = false; // others took more than disturbance_limit (disturbance.h)
    std::string reason;     // why, when disturbed

    bool operator==(const Disturbance&) const = default;
};

// The names result.json gives the values of its enums, in the order the
// reader lists them when a file holds another.
inline constexpr std::array<std::pair<Outcome, const char*>, 4> outcome_names = {{{Outcome::completed, "completed"},
                                                                                  {Outcome::failed, "failed"},
                                                                                  {Outcome::interrupted, "interrupted"},
                                                                                  {Outcome::timed_out, "timed out"}}};
inline constexpr std::array<std::pair<OutputMode, const char*>, 2> output_mode_names = {
    {{OutputMode::column, "column"}, {OutputMode::csv, "csv"}}};
inline constexpr std::array<std::pair<Side, const char*>, 2> side_names = {{{Side::a, "A"}, {Side::b, "B"}}};
inline constexpr std::array<std::pair<SideOrder, const char*>, 2> side_order_names = {
    {{SideOrder::alternating, "alternating"}, {SideOrder::random, "random"}}};

// Each enum's table, for whatever reads or writes any of them.
constexpr const auto& names_of(std::type_identity<Outcome>)
{
    return outcome_names;
}
constexpr const auto& names_of(std::type_identity<OutputMode>)
{
    return output_mode_names;
}
constexpr const auto& names_of(std::type_identity<Side>)
{
    return side_names;
}
constexpr const auto& names_of(std::type_identity<SideOrder>)
{
    return side_order_names;
}

template <typename Enum>
concept NamedEnum = requires
{
    names_of(std::type_identity<Enum>{});
};

// A value's name in its table; every value of the enums has one.
template <typename Enum, std::size_t count>
constexpr const char* name_in(const std::array<std::pair<Enum, const char*>, count>& names, Enum value)
{
    for (const auto& [named, name] : names)
        if (named == value)
            return name;
    return "";
}

template <NamedEnum Enum>
constexpr const char* name_of(Enum value)
{
    return name_in(names_of(std::type_identity<Enum>{}), value);
}

struct RunRecord {
    std::string program;
    std::string element_type;
    int run = 0;
    std::string folder;
    std::optional<int> cpu;
    Outcome outcome = Outcome::failed;
    std::optional<int> exit_status;
    std::optional<int> signal;
    double wall_seconds = 0.0;
    std::int64_t peak_rss_bytes = 0;
    Binary binary;
    ResourceUsage usage;
    ConsoleFindings console; // what its console said; the mode is none when it has no mode line
    std::vector<DataLine> lines;
    std::optional<Side> side;               // of an interleaved result; none in one of one side
    std::optional<int> block;               // of an interleaved result: its block, which is also its run
    std::optional<Disturbance> disturbance; // none where the counters could not be read

    bool operator==(const RunRecord&) const = default;
};

struct ProgramSummary {
    std::string program;
    std::optional<Side> side; // of an interleaved result: the figures of one side's runs
    int runs = 0;
    // The statistics of its counted runs' net figures; its median interval
    // is the 95 % one.
    SampleSummary sample;
    std::optional<double> spread_percent; // (max - min) / median
    double wall_seconds = 0.0;
    std::int64_t peak_rss_bytes = 0;
    std::vector<std::string> notes;

    bool operator==(const ProgramSummary&) const = default;
};

struct Result {
    int schema = result_schema;
    ToolInfo tool;
    std::string date;
    std::string host;
    bool interrupted = false;
    std::vector<std::string> command_line; // zorm's arguments as given, its own name first
    RunSettings settings;
    Context context;
    std::vector<Finding> environment;
    std::vector<SideFacts> sides; // of an interleaved result, A then B; none in one of one side
    std::vector<RunRecord> runs;
    std::vector<ProgramSummary> programs;

    bool operator==(const Result&) const = default;
};

const char* outcome_name(Outcome outcome);

// A run's folder below the result's folder: "analyzer-f64/2", and for side
// B of an interleaved result "analyzer-f64/B-2".
std::string run_folder_name(const std::string& program, int run, std::optional<Side> side = std::nullopt);

// The side that runs first in each block, blocks 1 to count: A in odd blocks
// and B in even ones for the alternating order; for the random order, per
// block the top bit of the next draw of std::mt19937_64 seeded with the
// seed (0: A), which the standard defines alike on every platform.
std::vector<Side> first_sides(const Interleaving& interleaving, int blocks);

// One run of the plan the settings make, as zorm run makes them in turn.
struct RunSlot {
    std::string program;
    int run = 1; // of an interleaved result, its block too
    std::optional<Side> side;

    bool operator==(const RunSlot&) const = default;
};

// Every run the settings ask for, in the order zorm run makes them: each
// program's runs in turn; interleaved, block by block, each program in turn
// and its two sides back to back, first_sides' side first.
std::vector<RunSlot> run_sequence(const RunSettings& settings);

// The sides a result's runs and figures fall into: none (one side) for a
// result that is not interleaved, else A and B.
std::vector<std::optional<Side>> sides_of(const RunSettings& settings);

// A cache size as the kernel shows it in sysfs, a whole number with K, M or G
// for KiB, MiB or GiB ("32K", "1024K"): its bytes, none when it is no such size.
std::optional<double> cache_size_bytes(std::string_view size);

// A cache as people name it, its level, kind and size: "L1d 48 KiB", "L1i
// 32 KiB", "L2 1 MiB" (unified); a size of another form as it was read.
std::string cache_label(const CacheInfo& cache);

} // namespace zorm
