// A stand-in for the five programs and their fine-clock builds, for zorm
// run's tests: it prints console lines like a real program and writes
// RESULTS in their format, in a few milliseconds. What it does is chosen per program by the environment
// variable ZORM_STANDIN, "program=behaviour,...":
//   complete   a memory-limited run with two re-timings and one forced time,
//              lasting as long as its lines say it timed; its net figure is
//              2750 plus ten times the run's number
//   capped     as complete, but its sweep runs up to 2 plus a hundredth of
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
//   figure-only a complete console with its final line, exit status 0, and
//              RESULTS with its header only: a figure without its lines
//   stop-zorm  as complete, having first sent SIGTERM to zorm, and ignoring
//              the SIGTERM zorm then sends it: zorm stops as the run ends
//   sweep      a sweep over the program's real sizes that requests each
//              size's work arrays as the trial runner does, and ends as
//              memory limited where they cannot be had (under --memory) or
//              at the grid width; one mark per size, and a data line per
//              size with a made-up time (a nanosecond per subinterval) and
//              the net figure they fold to
//   replay     a real run played again: the folder ZORM_STANDIN_REPLAY holds
//              its RESULTS and console.txt (the console from the mode line
//              on). Each size is worked out by the program's own kernel on
//              its work arrays and its time is the recorded one, scaled by a
//              factor of this run (its number and its result's folder), so
//              that no two runs time every size alike; QUIPS, Quality and
//              the net figure follow as the programs compute them, and the
//              run lasts as long as three trials of each size would. So
//              what zorm records verifies against the real kernel. A
//              RESULTS that does not read is written and its console
//              printed unchanged.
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
#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "core/kernel.h"
#include "driver/console_lines.h"
#include "driver/net_quips.h"
#include "driver/results_format.h"
#include "driver/sweep.h"
#include "timing/work_arrays.h"
#include "tools/common/files.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/run/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The largest size a complete run times: 2 plus a hundredth of the
// address-space cap in MiB when asked to follow it and there is one, else 4.
Index largest_size(const std::string& behaviour)
{
    rlimit limit{};
    if (behaviour != "capped" || ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4;
    return 2 + static_cast<Index>((limit.rlim_cur >> 20) / 100);
}

// A size as the programs hold it, and the line they write of it.
struct HeldSample {
    double time;
    double quips;
    Index size;
};

// The lines of the samples, largest first, in RESULTS, and their net figure.
double write_samples(std::FILE* results, const std::vector<HeldSample>& largest_first, std::int64_t bytes)
{
    double net = 0.0;
    for (std::size_t k = 0; k < largest_first.size(); ++k) {
        const HeldSample& sample = largest_first[k];
        std::fprintf(results, data_line_format(OutputMode::column), sample.time, sample.quips,
                     sample.time * sample.quips, static_cast<double>(sample.size),
                     static_cast<long long>(sample.size) * bytes);
        net = k == 0 ? sample.quips : add_net_quips_share(net, sample.quips, sample.time, largest_first[k - 1].time);
    }
    return net;
}

// Three trials of each sample's time, the least a run of them takes.
void last_as_long_as_timed(const std::vector<HeldSample>& samples, std::chrono::steady_clock::time_point start)
{
    double timed = 0.0;
    for (const HeldSample& sample : samples)
        timed += 3.0 * sample.time;
    std::this_thread::sleep_until(start + std::chrono::duration<double>(timed));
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

// This run's own factor on the recorded times: from its number, its side
// and the name of its result's folder (DIR in DIR/<program>/<i>, side B's
// DIR/<program>/B-<i>).
double time_factor()
{
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string result = here.parent_path().parent_path().filename().string();
    int name = 0;
    for (const char c : result)
        name += static_cast<unsigned char>(c);
    const double side = here.filename().string().starts_with("B-") ? 5e-5 : 0.0;
    return 1.0 + 1e-4 * run_number() + side + 1e-6 * (name % 97);
}

// The recorded sizes again: each worked out by the kernel on its work arrays,
// at the recorded time times the factor.
template <ElementType Element>
std::vector<HeldSample> replayed_samples(const std::vector<DataLine>& recorded, double factor)
{
    const ElementRow<Element>& row = element_row<Element>;
    std::vector<HeldSample> samples;
    for (const DataLine& line : recorded) {
        const auto size = static_cast<Index>(line.subintervals);
        const WorkArrays<Element> arrays = allocate_work_arrays<Element>(size);
        if (arrays.block == nullptr)
            std::exit(2);
        RunStatus status = RunStatus::valid;
        const Element width = integrate<Element>(row.grid_width, row.grid_height, row.max_whole, size, arrays.intervals,
                                                 arrays.errors, arrays.slots, status);
        release_work_arrays(arrays);
        const double time = line.time * factor;
        samples.push_back({time, quality_improvement(width, row.max_whole) / time, size});
    }
    return samples;
}

int replay(const ProgramFacts* facts)
{
    const auto start = std::chrono::steady_clock::now();
    const char* folder = std::getenv("ZORM_STANDIN_REPLAY");
    if (folder == nullptr || facts == nullptr)
        return 1;
    const std::string results_path = (std::filesystem::path(folder) / results_name).string();
    const Checked<std::string> results = read_whole_file(results_path);
    const Checked<std::string> console = read_whole_file((std::filesystem::path(folder) / "console.txt").string());
    if (!results.value || !console.value)
        return 1;
    const Checked<ResultsFile> recorded = parse_results(results_path, *results.value);
    if (!recorded.value || !check_results(*recorded.value).empty()) {
        std::ofstream(results_name, std::ios::binary) << *results.value;
        std::fputs(console.value->c_str(), stdout);
        return 0;
    }
    std::vector<HeldSample> samples;
    visit_element_type_of(
        *facts, [&]<typename Element>() { samples = replayed_samples<Element>(recorded.value->lines, time_factor()); });
    std::FILE* file = std::fopen(results_name, "w");
    if (file == nullptr)
        return 1;
    std::fputs(results_header(recorded.value->mode), file);
    const double net = write_samples(file, samples, facts->bytes_per_subinterval);
    std::fclose(file);
    last_as_long_as_timed(samples, start);
    // The recorded console up to its final line, then this run's.
    const std::string_view recorded_console = *console.value;
    std::fwrite(recorded_console.data(), 1, std::min(recorded_console.find("\nFinished with"), recorded_console.size()),
                stdout);
    std::printf(final_line_format, net);
    return 0;
}

// The sweep's sizes, each with its work arrays requested and released, up to
// the first that cannot be had or the grid width; their lines in RESULTS.
void sweep(const ProgramFacts& facts, std::FILE* results)
{
    std::vector<HeldSample> timed;
    visit_element_type_of(facts, [&]<typename Element>() {
        for (Index n = 2; n < facts.grid_width; n = next_sweep_size(n)) {
            std::printf(".");
            std::fflush(stdout);
            const WorkArrays<Element> arrays = allocate_work_arrays<Element>(n);
            if (arrays.block == nullptr) {
                const long long largest = timed.empty() ? 0 : timed.front().size;
                std::printf(memory_limited_format, n, largest * facts.bytes_per_subinterval);
                return;
            }
            release_work_arrays(arrays);
            timed.insert(timed.begin(), HeldSample{1e-9 * n, 1e9, n});
        }
        std::printf("\n");
    });
    std::fputs(second_pass_line, stdout);
    const double net = write_samples(results, timed, facts.bytes_per_subinterval);
    std::fclose(results);
    std::printf(final_line_format, net);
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
        return replay(program_of_build(program));
    if (behaviour == "no-results") {
        std::printf("Stand-in for %s\n", argv[0]);
        return 1;
    }
    if (behaviour == "stop-zorm") {
        std::signal(SIGTERM, SIG_IGN);
        ::kill(::getppid(), SIGTERM);
    }
    std::FILE* results = std::fopen(results_name, "w");
    if (results == nullptr)
        return 1;
    std::fputs(results_header(OutputMode::column), results);
    const ProgramFacts* facts = program_of_build(program);
    const double grid_width = facts == nullptr ? 0.0 : static_cast<double>(facts->grid_width);
    std::printf("Stand-in for %s\n", argv[0]);
    std::fputs(original_mode_line, stdout);
    std::printf(grid_line_format, grid_width, grid_width);
    if (behaviour == "sweep" && facts != nullptr) {
        sweep(*facts, results);
        return 0;
    }
    if (behaviour == "too-small") {
        std::printf(too_small_format, argv[0]);
        return 0;
    }
    std::printf("...");
    std::fflush(stdout);
    if (behaviour == "figure-only") {
        std::fputs(second_pass_line, stdout);
        std::printf(final_line_format, 2750.0);
        std::fclose(results);
        return 0;
    }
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
    const Index largest = largest_size(behaviour);
    std::printf(memory_limited_format, next_sweep_size(largest), largest * bytes);
    std::fputs(second_pass_line, stdout);
    std::printf("##");
    std::printf(forced_time_format, 3);
    // The largest size's QUIPS tell the runs apart; the sizes timed as long
    // as it add nothing to the net figure, and size 2 adds 750. Every QUIPS,
    // and so the net figure, a tenth lower from the slower build.
    const double build = as_this_build(1.0);
    std::vector<HeldSample> samples = {{0.004, build * (2000.0 + 10.0 * run_number()), largest}};
    for (Index n = largest - 1; n > 2; --n)
        samples.push_back({0.004, build * 1000.0, n});
    samples.push_back({0.001, build * 1000.0, 2});
    const auto start = std::chrono::steady_clock::now();
    std::printf(final_line_format, write_samples(results, samples, bytes));
    std::fclose(results);
    last_as_long_as_timed(samples, start);
    return behaviour == "exit3" ? 3 : 0;
}
