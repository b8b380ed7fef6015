// Runs a program as tests and benchmarks need it: started without a
// shell in a folder of its own, its standard error captured in a file or on
// a terminal, its standard output in a file or on a terminal (where stdio
// buffers by line, as for a user at a console).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace zorm {

struct RunOptions {
    std::vector<std::string> environment;      // the whole environment when empty
    std::optional<rlim_t> address_space_limit; // RLIMIT_AS of the child
    // RLIMIT_FSIZE of the child, with SIGXFSZ ignored: a write past it fails
    // as it would on a full file system.
    std::optional<rlim_t> file_size_limit;
    std::optional<std::filesystem::path> cgroup_procs; // the child joins this cgroup before exec
    bool console_on_terminal = false;
    // Standard output goes to this file (/dev/full, say) instead of being captured.
    std::optional<std::filesystem::path> standard_output;
    // With the console on a terminal: standard error on it too (run.out then
    // holds both, as a user sees them).
    bool errors_on_terminal = false;
    // With the console on a terminal: its width in columns; a pseudo-terminal
    // has none of its own.
    std::optional<unsigned short> terminal_columns;
    // With the console on a terminal: kill the program once a line with this
    // start is complete.
    std::optional<std::string> stop_after_line;
    // Far beyond any run the tests make: only guards against a hang.
    std::chrono::seconds deadline = std::chrono::minutes(10);
};

struct ProgramRun {
    int exit_status = -1; // -1 when it did not exit by itself
    std::string out;      // standard output
    std::string err;      // standard error
    bool timed_out = false;
};

// Runs arguments[0] (searched in PATH when it has no slash) in folder. The
// captured files lie beside the folder, so the folder holds only what the
// program made.
ProgramRun run_program(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                       const RunOptions& options);

inline ProgramRun run_program(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                              const std::vector<std::string>& environment = {})
{
    RunOptions options;
    options.environment = environment;
    return run_program(arguments, folder, options);
}

} // namespace zorm
