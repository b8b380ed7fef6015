// The archive's benchmark (docs/performance.md, "The archive"): a store of
// 100,000 runs, built by the store's own add (the documents read beforehand,
// so that only the store is timed); the rate of the whole `zorm archive add
// --no-verify`, reading included, on a fresh store; and the time the queries
// take on the large store, each the median of several calls of the real
// zorm. Not a test: it prints what this machine reached.
//
// Usage: archive_bench ZORM FOLDER [HOSTS RESULTS_PER_HOST LINES_PER_RUN]
// (defaults 40 hosts x 100 results, each of 5 programs x 5 runs with 20 data
// lines: 4,000 results, 100,000 runs). FOLDER is emptied first.
#include "harness/files.h"
#include "harness/run_program.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/store.h"
#include "tools/zorm/result/result_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zorm {

namespace {

constexpr const char* programs[] = {"analyzer-i64", "analyzer-f64", "analyzer-f32", "analyzer-i16", "analyzer-i32"};
constexpr int runs_per_program = 5;
constexpr int results_per_add = 500;
constexpr int query_calls = 7;

// A result of one host, its figures drifting slowly with the result's number
// and within it by a deterministic noise, with lines_per_run data lines.
Result bench_result(int host, int number, int lines_per_run)
{
    std::vector<SyntheticProgram> figures;
    for (int p = 0; p < 5; ++p) {
        SyntheticProgram program{programs[p], {}};
        for (int r = 0; r < runs_per_program; ++r)
            program.run_figures.push_back(1e9 * (1.0 + 0.1 * p) * (1.0 + 0.0001 * number) *
                                          (1.0 + 0.002 * ((host * 7 + number * 3 + r * 5) % 11 - 5) / 5.0));
        figures.push_back(program);
    }
    char date[32];
    std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:%02d:00Z", 1 + number / 28 % 12, 1 + number % 28, host % 24,
                  number % 60);
    Result result = synthetic_result("node" + std::to_string(host), date, figures);
    for (RunRecord& run : result.runs)
        for (int line = 0; line < lines_per_run; ++line)
            run.lines.push_back({1e-8 * (line + 1), 5e7, 1.0 + line, 2 + 3 * line, 168 + 252 * line});
    return result;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median wall time of query_calls calls of zorm with these arguments.
double median_call_seconds(const std::vector<std::string>& command, const std::filesystem::path& folder)
{
    std::vector<double> times;
    for (int i = 0; i < query_calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = run_program(command, folder);
        times.push_back(seconds_since(start));
        if (run.exit_status != 0 && run.exit_status != 1) {
            std::fprintf(stderr, "failed (%d): %s\n", run.exit_status, run.err.c_str());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    using namespace zorm;
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: archive_bench ZORM FOLDER [HOSTS RESULTS_PER_HOST LINES_PER_RUN]\n");
        return 2;
    }
    const std::string zorm = std::filesystem::absolute(argv[1]).string();
    const std::filesystem::path folder = std::filesystem::absolute(argv[2]);
    const int hosts = argc == 6 ? std::atoi(argv[3]) : 40;
    const int results_per_host = argc == 6 ? std::atoi(argv[4]) : 100;
    const int lines_per_run = argc == 6 ? std::atoi(argv[5]) : 20;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "results");
    std::filesystem::create_directories(folder / "work");
    const std::string archive = (folder / "archive.sqlite").string();

    std::vector<std::string> paths;
    std::uintmax_t bytes = 0;
    for (int number = 0; number < results_per_host; ++number)
        for (int host = 0; host < hosts; ++host) {
            const std::filesystem::path path =
                folder / "results" / ("node" + std::to_string(host) + "-" + std::to_string(number) + ".json");
            const std::string text = result_to_json_text(bench_result(host, number, lines_per_run));
            write_file(path, text);
            bytes += text.size();
            paths.push_back(path.string());
        }
    std::printf("%zu results (%d runs each, %d data lines per run, %.1f kB per result.json on average)\n", paths.size(),
                5 * runs_per_program, lines_per_run,
                static_cast<double>(bytes) / 1e3 / static_cast<double>(paths.size()));

    // The store's own cost: each document read and parsed untimed, then added.
    double store_seconds = 0.0;
    {
        Checked<Store> opened = Store::open(archive, StoreUse::add);
        if (!opened.value) {
            std::fprintf(stderr, "%s\n", opened.problem.c_str());
            return 1;
        }
        for (const std::string& path : paths) {
            const std::string document = read_file(path);
            const Checked<LoadedResult> reading = read_result_json(document, path);
            const auto start = std::chrono::steady_clock::now();
            const Checked<AddedResult> added = opened.value->add({document, reading.value->result, {}, false});
            store_seconds += seconds_since(start);
            if (!added.value) {
                std::fprintf(stderr, "%s\n", added.problem.c_str());
                return 1;
            }
        }
    }
    std::printf("the store's own add: %.0f results a second; the store: %.1f MB\n",
                static_cast<double>(paths.size()) / store_seconds,
                static_cast<double>(std::filesystem::file_size(archive)) / 1e6);

    // The whole command, reading the files included, on a fresh store.
    const std::string fresh = (folder / "fresh.sqlite").string();
    const std::size_t command_results = std::min<std::size_t>(paths.size(), 1000);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t first = 0; first < command_results; first += results_per_add) {
        std::vector<std::string> command = {zorm, "archive", "--archive", fresh, "add", "--no-verify"};
        command.insert(command.end(), paths.begin() + static_cast<std::ptrdiff_t>(first),
                       paths.begin() + static_cast<std::ptrdiff_t>(std::min(command_results, first + results_per_add)));
        const ProgramRun run = run_program(command, folder / "work");
        if (run.exit_status != 0) {
            std::fprintf(stderr, "add failed: %s\n", run.err.substr(0, 2000).c_str());
            return 1;
        }
    }
    std::printf("zorm archive add --no-verify: %.0f results a second (%zu results, %d per command)\n",
                static_cast<double>(command_results) / seconds_since(start), command_results, results_per_add);

    const auto time_query = [&](const char* label, std::vector<std::string> arguments) {
        std::vector<std::string> command = {zorm, "archive", "--archive", archive};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::printf("%-40s %7.1f ms (median of %d calls of zorm)\n", label,
                    1e3 * median_call_seconds(command, folder / "work"), query_calls);
    };
    time_query("archive --help (zorm starting alone)", {"--help"});
    time_query("trend analyzer-f64 --host node7", {"trend", "analyzer-f64", "--host", "node7"});
    time_query("trend analyzer-f64 (every host)", {"trend", "analyzer-f64"});
    time_query("check --host node7", {"check", "--host", "node7"});
    time_query("check (every host and program)", {"check"});
    time_query("hosts", {"hosts"});
    time_query("list --host node7", {"list", "--host", "node7"});
    return 0;
}
