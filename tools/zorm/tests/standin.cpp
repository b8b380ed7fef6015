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
//   hang       a mark, a file "started" in its folder naming its process
//              group (the test finds what it leaves by it), then waits to be
//              ended
//   flood      a complete run whose sweep prints 1 MiB more "." marks than
//              zorm shows of a console (console_limit_bytes)
//   limit-flood a complete run whose second pass says it forced a time more
//              often than result.json could hold lines (result_value_limit)
//   no-results a banner, then exit status 1 without creating RESULTS, as a
//              program does that cannot create it
//   sweep      a sweep over the program's real sizes that requests each
//              size's work arrays as the trial runner does, and ends as
//              memory limited where they cannot be had (under --memory) or
//              at the grid width; one mark per size, no data line
//   replay     a real run played back: the folder ZORM_STANDIN_REPLAY holds
//              its RESULTS and console.txt (the console from the mode line
//              on), which the stand-in writes and prints unchanged, so that
//              what zorm records verifies against the real kernel
// ZORM_STANDIN_SLOWER names a folder: a stand-in whose executable lies there
// prints net figures a tenth lower, as another build of the programs would
// (the side B of an interleaved run).
// "background+" before a behaviour first writes "started" and leaves a child
// behind that holds the console open and waits forever, as a program's stray
// helper might. "setsid+" first leaves such a child in a session of its own
// (outside the program's process group), and names it in a file "stray".
// "plant-run+" first plants the folder of its own next run,
// ../N+1, with RESULTS in it a link to the file "victim" beside the output
// folder; "plant-program+" first puts a link where analyzer-i16's folders go,
// ../../analyzer-i16, to the folder "victims" beside the output folder: what
// a hostile process could do to the output folder while the runs go on.
// Every behaviour but replay first prints a banner line, the mode line and
// the grid line, as the programs end their banner and probe.
#include "core/element_types.h"
#include "driver/console_lines.h"
#include "driver/results_format.h"
#include "driver/sweep.h"
#include "timing/work_arrays.h"
#include "tools/common/files.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/run/child_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace zorm {

namespace {

void note_started()
{
    write_file_atomically("started", std::to_string(::getpgid(0)) + "\n");
}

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

// The run's number: the name of the folder it runs in (DIR/<program>/<i>,
// or DIR/<program>/B-<i> for side B of an interleaved run).
int run_number()
{
    const std::string folder = std::filesystem::current_path().filename().string();
    return std::atoi(
        folder.substr(folder.find_last_of('-') == std::string::npos ? 0 : folder.find_last_of('-') + 1).c_str());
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

// A tenth lower from the folder ZORM_STANDIN_SLOWER names, else as it is.
double as_this_build(double figure)
{
    const char* slower = std::getenv("ZORM_STANDIN_SLOWER");
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (slower == nullptr || *slower == '\0' || error)
        return figure;
    return std::filesystem::equivalent(self.parent_path(), slower, error) ? 0.9 * figure : figure;
}

[[noreturn]] void wait_forever()
{
    while (true)
        ::pause();
}

// Floods the console in blocks, each written whole.
void flood_console(std::size_t bytes)
{
    const std::string block(std::size_t{1} << 20, '.');
    std::fflush(stdout);
    for (std::size_t written = 0; written < bytes; written += block.size())
        if (!write_all(STDOUT_FILENO, std::string_view(block).substr(0, bytes - written)))
            std::exit(1);
}

// A child in a session of its own that holds the console and waits
// forever; named in the file "stray" once it has left the program's group.
void leave_session_child()
{
    int ready[2];
    if (::pipe(ready) != 0)
        std::exit(1);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::setsid();
        ::close(ready[1]);
        wait_forever();
    }
    ::close(ready[1]);
    char ignored = 0;
    while (::read(ready[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    write_file_atomically("stray", std::to_string(child) + "\n");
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

// The sweep's sizes, each with its work arrays requested and released, up to
// the first that cannot be had or the grid width.
void sweep(const ProgramFacts& facts)
{
    Index last_stored = 0;
    visit_element_type_of(facts, [&]<typename Element>() {
        for (Index n = 2; n < facts.grid_width; n = next_sweep_size(n)) {
            std::printf(".");
            std::fflush(stdout);
            const WorkArrays<Element> arrays = allocate_work_arrays<Element>(n);
            if (arrays.block == nullptr) {
                std::printf(memory_limited_format, n,
                            static_cast<long long>(last_stored) * facts.bytes_per_subinterval);
                return;
            }
            release_work_arrays(arrays);
            last_stored = n;
        }
        std::printf("\n");
    });
    std::fputs(second_pass_line, stdout);
    std::printf(final_line_format, 1000.0);
}

} // namespace

} // namespace zorm

int main(int, char** argv)
{
    using namespace zorm;
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    std::string behaviour = behaviour_of(program);
    if (behaviour.starts_with("plant-run+")) {
        behaviour.erase(0, std::string_view("plant-run+").size());
        const std::string next = "../" + std::to_string(run_number() + 1);
        std::filesystem::create_directory(next);
        std::filesystem::create_symlink("../../../victim", next + "/" + results_name);
    }
    if (behaviour.starts_with("plant-program+")) {
        behaviour.erase(0, std::string_view("plant-program+").size());
        std::filesystem::remove_all("../../analyzer-i16");
        std::filesystem::create_directory_symlink("../victims", "../../analyzer-i16");
    }
    if (behaviour.starts_with("setsid+")) {
        behaviour.erase(0, std::string_view("setsid+").size());
        leave_session_child();
    }
    if (behaviour.starts_with("background+")) {
        behaviour.erase(0, std::string_view("background+").size());
        note_started();
        std::fflush(stdout);
        if (::fork() == 0)
            wait_forever();
    }
    if (behaviour == "replay")
        return replay();
    if (behaviour == "no-results") {
        std::printf("Stand-in for %s\n", argv[0]);
        return 1;
    }
    std::FILE* results = std::fopen(results_name, "w");
    if (results == nullptr)
        return 1;
    std::fputs(results_header(OutputMode::column), results);
    const ProgramFacts* facts = program_named(program);
    const double grid_width = facts == nullptr ? 0.0 : static_cast<double>(facts->grid_width);
    std::printf("Stand-in for %s\n", argv[0]);
    std::fputs(original_mode_line, stdout);
    std::printf(grid_line_format, grid_width, grid_width);
    if (behaviour == "sweep" && facts != nullptr) {
        std::fclose(results);
        sweep(*facts);
        return 0;
    }
    if (behaviour == "too-small") {
        std::printf(too_small_format, argv[0]);
        return 0;
    }
    std::printf("...");
    std::fflush(stdout);
    if (behaviour == "crash")
        std::abort();
    if (behaviour == "hang") {
        note_started();
        wait_forever();
    }
    if (behaviour == "flood")
        flood_console(console_limit_bytes + (std::size_t{1} << 20));
    if (behaviour == "limit-flood")
        for (std::size_t i = 0; i < result_value_limit; ++i)
            std::printf(forced_time_format, 3);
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
    std::printf(final_line_format, as_this_build(2750.0 + 10.0 * run_number()));
    return behaviour == "exit3" ? 3 : 0;
}
