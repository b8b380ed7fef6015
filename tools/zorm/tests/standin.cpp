// A stand-in for the five programs, for zorm run's tests: it prints console
// lines like a real program and writes RESULTS in their format, in a few
// milliseconds. What it does is chosen per program by the environment
// variable ZORM_STANDIN, "program=behaviour,...":
//   complete   a memory-limited run with two re-timings and one forced time;
//              its net figure is 2750 plus ten times the run's number
//   capped     as complete, but the size its memory-limited line names is
//              its address-space cap in MiB (zorm run --memory), so that
//              runs under different caps stop at different sizes
//   too-small  "Data type for ... is too small", RESULTS with its header only
//   crash      a few marks, then abort()
//   exit3      a complete console, then exit status 3
//   hang       a mark, a file "started" in its folder, then waits to be ended
//   replay     a real run played back: the folder ZORM_STANDIN_REPLAY holds
//              its RESULTS and console.txt (the console from the mode line
//              on), which the stand-in writes and prints unchanged, so that
//              what zorm records verifies against the real kernel
#include "core/element_types.h"
#include "driver/console_lines.h"
#include "driver/results_format.h"
#include "tools/common/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace zorm {

namespace {

std::string behaviour_of(const std::string& program)
{
    const char* setting = std::getenv("ZORM_STANDIN");
    std::string rest = setting == nullptr ? "" : setting;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string entry = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        if (entry.starts_with(program + "="))
            return entry.substr(program.size() + 1);
    }
    return "complete";
}

// The run's number: the name of the folder it runs in (DIR/<program>/<i>).
int run_number()
{
    return std::atoi(std::filesystem::current_path().filename().c_str());
}

// Where the sweep failed for memory: the address-space cap in MiB when
// asked to follow it and there is one, else 5.
int memory_limited_size(const std::string& behaviour)
{
    rlimit limit{};
    if (behaviour != "capped" || ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 5;
    return static_cast<int>(limit.rlim_cur >> 20);
}

int replay()
{
    const char* folder = std::getenv("ZORM_STANDIN_REPLAY");
    if (folder == nullptr)
        return 1;
    const Checked<std::string> results = read_whole_file((std::filesystem::path(folder) / results_name).string());
    const Checked<std::string> console = read_whole_file((std::filesystem::path(folder) / "console.txt").string());
    if (!results.value || !console.value)
        return 1;
    std::ofstream(results_name, std::ios::binary) << *results.value;
    std::fputs(console.value->c_str(), stdout);
    return 0;
}

} // namespace

} // namespace zorm

int main(int, char** argv)
{
    using namespace zorm;
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    const std::string behaviour = behaviour_of(program);
    if (behaviour == "replay")
        return replay();
    std::FILE* results = std::fopen(results_name, "w");
    if (results == nullptr)
        return 1;
    std::fputs(results_header(OutputMode::column), results);
    std::printf("Stand-in for %s\n", argv[0]);
    std::fputs(original_mode_line, stdout);
    if (behaviour == "too-small") {
        std::printf(too_small_format, argv[0]);
        return 0;
    }
    std::printf("...");
    std::fflush(stdout);
    if (behaviour == "crash")
        std::abort();
    if (behaviour == "hang") {
        std::fclose(std::fopen("started", "w"));
        while (true)
            ::pause();
    }
    const ProgramFacts* facts = program_named(program);
    const long long bytes = facts == nullptr ? 0 : facts->bytes_per_subinterval;
    std::printf(memory_limited_format, memory_limited_size(behaviour), 4 * bytes);
    std::fputs(second_pass_line, stdout);
    std::printf("##");
    std::printf(forced_time_format, 3);
    std::fprintf(results, data_line_format(OutputMode::column), 0.004, 2000.0 + 10.0 * run_number(), 8.0, 4.0,
                 4 * bytes);
    std::fprintf(results, data_line_format(OutputMode::column), 0.004, 1000.0, 4.0, 3.0, 3 * bytes);
    std::fprintf(results, data_line_format(OutputMode::column), 0.001, 1000.0, 1.0, 2.0, 2 * bytes);
    std::fclose(results);
    std::printf(final_line_format, 2750.0 + 10.0 * run_number());
    return behaviour == "exit3" ? 3 : 0;
}
