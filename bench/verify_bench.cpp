// verify's benchmark (docs/performance.md, "zorm verify"): for three results,
// how verify once recomputed a file's Quality (the programs' kernel at every
// size, on work arrays placed as the trial runner places them) against the
// one pass verify makes now, side by side; then the whole `zorm verify` of
// the result. Each is measured in a process of its own, under the result's
// address-space cap if it has one: its wall time (the median of the
// repetitions) and its peak resident memory. Not a test: it prints what this
// machine reached, and fails only when the two recomputations disagree.
//
// The results lie in FOLDER/f64 (a whole uncapped analyzer-f64 run),
// FOLDER/i64-capped (analyzer-i64 under --memory 1GiB) and FOLDER/i64 (an
// uncapped analyzer-i64 run, which sweeps until memory stops it: verified
// under a 4 GiB address-space cap). One that is missing is made first with
// `zorm run`, which can take many minutes and, for FOLDER/i64, most of the
// machine's memory.
//
// Usage: verify_bench ZORM FOLDER [REPETITIONS] (default 3)
#include "driver/sweep.h"
#include "harness/run_program.h"
#include "tools/common/text.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/verify/kernel_calls.h"
#include "tools/zorm/verify/kernel_reference.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorm {

namespace {

struct BenchResult {
    const char* folder;
    const char* program;
    std::vector<std::string> run_options; // beside the program and --out
    rlim_t verify_cap;                    // RLIM_INFINITY: none
};

constexpr rlim_t gib = rlim_t{1} << 30;

const BenchResult bench_results[] = {
    {"f64", "analyzer-f64", {}, RLIM_INFINITY},
    {"i64-capped", "analyzer-i64", {"--memory", "1GiB"}, RLIM_INFINITY},
    {"i64", "analyzer-i64", {}, 4 * gib},
};

// What one process did: its wall time, its peak resident memory, how it ended.
struct Measured {
    double seconds = 0.0;
    double peak_bytes = 0.0;
    int exit_status = -1;
    std::vector<double> qualities; // what it sent back: one per size, NaN where not computed
};

// Runs work(fd) in a child under the cap; work writes its qualities to fd and
// returns the child's exit status.
template <typename Work>
Measured measure_in_child(rlim_t cap, Work work)
{
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit limit{cap, cap};
        if (cap != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        _exit(work(channel[1]));
    }
    close(channel[1]);
    Measured measured;
    // The qualities fit the pipe's buffer many times over, so reading after
    // the child ends cannot block it.
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    measured.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    double quality = 0.0;
    while (read(channel[0], &quality, sizeof quality) == static_cast<ssize_t>(sizeof quality))
        measured.qualities.push_back(quality);
    close(channel[0]);
    return measured;
}

void send(int fd, const std::vector<double>& qualities)
{
    for (const double quality : qualities)
        if (write(fd, &quality, sizeof quality) != static_cast<ssize_t>(sizeof quality))
            _exit(125);
}

// How verify recomputed Quality before: the kernel at every size.
template <ElementType Element>
std::vector<double> kernel_at_every_size(const std::vector<Index>& sizes)
{
    std::vector<double> qualities;
    for (const std::optional<Element>& width : kernel_widths<Element>(sizes))
        qualities.push_back(width ? quality_improvement(*width, element_row<Element>.max_whole) : NAN);
    return qualities;
}

std::vector<double> today_in_child(const ProgramFacts& program, const std::vector<Index>& sizes)
{
    std::vector<double> qualities;
    visit_element_type_of(program, [&]<typename Element>() { qualities = kernel_at_every_size<Element>(sizes); });
    return qualities;
}

std::vector<double> one_pass_in_child(const ProgramFacts& program, const std::vector<Index>& sizes)
{
    KernelReference reference;
    compute_qualities(reference, program, sizes);
    std::vector<double> qualities;
    for (const Index size : sizes) {
        const ReferenceQuality& quality = reference_quality(reference, program, size);
        qualities.push_back(quality.computed ? quality.quality : NAN);
    }
    return qualities;
}

// The median wall time and the largest peak of the repetitions; the last
// repetition's qualities and exit status.
template <typename Work>
Measured measure(int repetitions, rlim_t cap, Work work)
{
    std::vector<double> seconds;
    Measured summary;
    for (int i = 0; i < repetitions; ++i) {
        const Measured once = measure_in_child(cap, work);
        seconds.push_back(once.seconds);
        summary.peak_bytes = std::max(summary.peak_bytes, once.peak_bytes);
        summary.exit_status = once.exit_status;
        summary.qualities = once.qualities;
    }
    std::sort(seconds.begin(), seconds.end());
    summary.seconds = seconds[seconds.size() / 2];
    return summary;
}

std::size_t not_computed(const Measured& measured)
{
    return static_cast<std::size_t>(
        std::count_if(measured.qualities.begin(), measured.qualities.end(), [](double q) { return std::isnan(q); }));
}

void print_row(const char* what, const Measured& measured, const std::string& outcome)
{
    std::printf("  %-36s %9.2f s %12s  %s\n", what, measured.seconds, format_bytes(measured.peak_bytes).c_str(),
                outcome.c_str());
}

void make_result(const std::string& zorm, const std::filesystem::path& folder, const BenchResult& bench)
{
    std::vector<std::string> command = {zorm, "run", bench.program, "--out", folder.string(), "--quiet"};
    command.insert(command.end(), bench.run_options.begin(), bench.run_options.end());
    std::printf("making %s: zorm run %s", folder.c_str(), bench.program);
    for (const std::string& option : bench.run_options)
        std::printf(" %s", option.c_str());
    std::printf(" (this takes minutes)\n");
    std::fflush(stdout);
    RunOptions options;
    options.deadline = std::chrono::hours(3);
    std::filesystem::create_directories(folder);
    const ProgramRun run = run_program(command, folder, options);
    if (run.exit_status != 0) {
        std::fprintf(stderr, "zorm run failed (%d): %s\n", run.exit_status, run.err.c_str());
        std::exit(1);
    }
}

// The whole command, its verdict line kept.
Measured whole_verify(int repetitions, const std::string& zorm, const std::filesystem::path& folder, rlim_t cap,
                      std::string& verdict)
{
    const std::filesystem::path output = folder / "verify-bench.txt";
    Measured measured = measure(repetitions, cap, [&](int) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
            return 124;
        execl(zorm.c_str(), zorm.c_str(), "verify", folder.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    std::ifstream text(output);
    for (std::string line; std::getline(text, line);)
        verdict = line;
    return measured;
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    using namespace zorm;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: verify_bench ZORM FOLDER [REPETITIONS]\n");
        return 2;
    }
    const std::string zorm = std::filesystem::absolute(argv[1]).string();
    const std::filesystem::path top = std::filesystem::absolute(argv[2]);
    const int repetitions = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    bool agreed = true;
    for (const BenchResult& bench : bench_results) {
        const std::filesystem::path folder = top / bench.folder;
        if (!std::filesystem::exists(folder / "result.json"))
            make_result(zorm, folder, bench);
        const Checked<LoadedResult> loaded = read_result_file(folder.string());
        if (!loaded.value) {
            std::fprintf(stderr, "%s\n", loaded.problem.c_str());
            return 1;
        }
        std::vector<Index> sizes;
        for (const RunRecord& run : loaded.value->result.runs)
            for (const DataLine& line : run.lines)
                sizes.push_back(static_cast<Index>(line.subintervals));
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        const ProgramFacts& program = *program_named(bench.program);
        std::printf(
            "%s: %s, %zu runs, %zu sizes up to %d%s\n", folder.c_str(), bench.program, loaded.value->result.runs.size(),
            sizes.size(), sizes.empty() ? 0 : sizes.back(),
            bench.verify_cap == RLIM_INFINITY
                ? ""
                : (", verified under a " + format_bytes(static_cast<double>(bench.verify_cap)) + " address-space cap")
                      .c_str());
        const Measured today = measure(repetitions, bench.verify_cap, [&](int fd) {
            send(fd, today_in_child(program, sizes));
            return 0;
        });
        const Measured one_pass = measure(repetitions, bench.verify_cap, [&](int fd) {
            send(fd, one_pass_in_child(program, sizes));
            return 0;
        });
        for (std::size_t i = 0; i < sizes.size() && i < today.qualities.size() && i < one_pass.qualities.size(); ++i)
            if (!std::isnan(today.qualities[i]) && !std::isnan(one_pass.qualities[i]) &&
                today.qualities[i] != one_pass.qualities[i]) {
                std::fprintf(stderr, "%s at %d: the kernel gives %.17g, the one pass %.17g\n", bench.program, sizes[i],
                             today.qualities[i], one_pass.qualities[i]);
                agreed = false;
            }
        const auto not_checked = [&](const Measured& measured) {
            return std::to_string(not_computed(measured)) + " of " + std::to_string(sizes.size()) +
                   " sizes not checked";
        };
        print_row("kernel at every size (before)", today, not_checked(today));
        print_row("one pass (now)", one_pass, not_checked(one_pass));
        std::string verdict;
        const Measured command = whole_verify(repetitions, zorm, folder, bench.verify_cap, verdict);
        print_row("zorm verify (now)", command, "exit " + std::to_string(command.exit_status));
        std::printf("  %s\n", verdict.substr(0, 160).c_str());
        std::fflush(stdout);
    }
    return agreed ? 0 : 1;
}
