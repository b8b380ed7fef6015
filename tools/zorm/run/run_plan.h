// zorm run's command line, checked before anything runs: every fault is one
// line saying which setting and why, and zorm run then ends as a bad command line.
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/result/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// What a program's process takes besides its work arrays: code, libraries,
// stack and heap. analyzer-i16 loads under an address-space cap of 6 MiB and
// not under 5 MiB (Debian 12: glibc 2.36, libstdc++ of g++ 12); every
// program is built alike, and the end-to-end tests start each one under
// this cap. Under --memory the work arrays get the cap less this.
inline constexpr std::int64_t program_footprint_bytes = std::int64_t{8} << 20;
// The smallest --memory taken: below it a program dies while it loads, or
// has no room left for its first sizes. Twice the footprint.
inline constexpr std::int64_t smallest_memory_cap = 2 * program_footprint_bytes;

// As given on the command line; empty texts for options not given.
struct RunRequest {
    std::vector<std::string> command_line; // zorm's whole command, its own name first
    std::vector<std::string> programs;     // none: all five, in the table's order
    std::string repeat = "1";
    std::string cpu;    // a CPU number, "none", or empty for an idle one
    std::string memory; // bytes, or with a suffix of binary units (tools/common/text.h)
    std::string out = "results";
    std::string programs_dir; // where the programs are; empty: beside zorm, then PATH
    std::string timeout;      // whole seconds a run may last; empty: no limit
    bool quiet = false;       // show only the findings, each run's end and the summary
    bool contain = false;     // each program in a cgroup of its own (cgroup.h)
    std::string against;      // side B's programs folder; empty: one side
    std::string order;        // "alternating" (the default) or "random"
    std::string seed;         // the random order's seed; empty: drawn
};

struct RunPlan {
    // As result.json records them, but for the CPU: settings.cpu is the one
    // asked for, none to pick an idle one (or with --cpu none) as the runs start.
    RunSettings settings;
    std::vector<Binary> binaries; // the executable of each program; its SHA-256 is taken as it starts
    std::vector<Binary> against;  // side B's, program by program, when interleaved
    bool pin = true;              // false with --cpu none
    std::optional<int> timeout_seconds;
    std::string out;
    std::vector<int> allowed_cpus; // the process's affinity mask
    bool quiet = false;
    bool contain = false;
};

std::optional<int> parse_positive_count(std::string_view text);

// zorm's own folder, where the build and the package put the programs built
// with it; none when /proc does not tell.
std::optional<std::string> own_folder();

// The folders searched for a program, in order.
std::vector<std::string> program_folders(const std::string& programs_dir);
std::optional<std::string> find_program(const std::string& name, const std::vector<std::string>& folders);

// The plan when the request can run, else the one-line fault. Creates the
// output folder, to prove that it can be written.
Checked<RunPlan> plan_run(const RunRequest& request);

} // namespace zorm
