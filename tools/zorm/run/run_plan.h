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

// As given on the command line; empty texts for options not given.
struct RunRequest {
    std::vector<std::string> command_line; // zorm's whole command, its own name first
    std::vector<std::string> programs; // none: all five, in the table's order
    std::string repeat = "1";
    std::string cpu;                   // a CPU number, "none", or empty for an idle one
    std::string memory;                // bytes, or with a K, M or G suffix (1024-based)
    std::string out = "results";
    std::string programs_dir;          // where the programs are; empty: beside zorm, then PATH
};

struct RunPlan {
    std::vector<std::string> programs;
    std::vector<Binary> binaries; // the executable of each program; its SHA-256 is taken as it starts
    int repeat = 1;
    bool pin = true;                        // false with --cpu none
    std::optional<int> cpu;                 // the CPU asked for; none: pick an idle one
    std::optional<std::int64_t> memory_bytes;
    std::string out;
    std::vector<int> allowed_cpus;          // the process's affinity mask
};

std::optional<std::int64_t> parse_byte_count(std::string_view text);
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
