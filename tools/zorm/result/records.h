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

struct RunSettings {
    std::vector<std::string> programs;
    int repeat = 1;
    std::optional<int> cpu;
    std::optional<std::int64_t> memory_bytes;
    std::optional<std::string> programs_dir; // --programs-dir as given; none without it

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

// The names result.json gives the outcomes and the output modes, in the order
// the reader lists them when a file holds another.
inline constexpr std::array<std::pair<Outcome, const char*>, 4> outcome_names = {{{Outcome::completed, "completed"},
                                                                                  {Outcome::failed, "failed"},
                                                                                  {Outcome::interrupted, "interrupted"},
                                                                                  {Outcome::timed_out, "timed out"}}};
inline constexpr std::array<std::pair<OutputMode, const char*>, 2> output_mode_names = {
    {{OutputMode::column, "column"}, {OutputMode::csv, "csv"}}};

// A value's name in its table; every value of the two enums has one.
template <typename Enum, std::size_t count>
constexpr const char* name_in(const std::array<std::pair<Enum, const char*>, count>& names, Enum value)
{
    for (const auto& [named, name] : names)
        if (named == value)
            return name;
    return "";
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

    bool operator==(const RunRecord&) const = default;
};

struct ProgramSummary {
    std::string program;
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
    std::vector<RunRecord> runs;
    std::vector<ProgramSummary> programs;

    bool operator==(const Result&) const = default;
};

const char* outcome_name(Outcome outcome);

// A cache size as the kernel shows it in sysfs, a whole number with K, M or G
// for KiB, MiB or GiB ("32K", "1024K"): its bytes, none when it is no such size.
std::optional<double> cache_size_bytes(std::string_view size);

// A cache as people name it, its level, kind and size: "L1d 48 KiB", "L1i
// 32 KiB", "L2 1 MiB" (unified); a size of another form as it was read.
std::string cache_label(const CacheInfo& cache);

} // namespace zorm
