// The archive's benchmark (docs/performance.md, "The archive"): stores of
// 1,000, 10,000 and 100,000 runs (40 hosts, each result 5 programs of 5 runs
// with 20 data lines per run), built by the store's own add, the documents
// read beforehand so that only the store is timed. On each store, the real
// zorm: adding one new result per command, adding a result stored already
// (verified unless known), list, list --host, trend --host and check-store,
// each the median of several calls; on the largest also check, hosts and
// trend of every host; then the whole `zorm archive add --no-verify` of
// 1,000 results into a fresh store, and `zorm net` of 50 results. Given a
// second zorm (an older build, say), every command is timed with both, side
// by side. Not a test: it prints what this machine reached.
//
// Usage: archive_bench ZORM FOLDER [OTHER_ZORM]. FOLDER is emptied first.
#include "harness/files.h"
#include "harness/run_program.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/store.h"
#include "tools/zorm/result/result_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorm {

namespace {

constexpr const char* programs[] = {"analyzer-i64", "analyzer-f64", "analyzer-f32", "analyzer-i16", "analyzer-i32"};
constexpr int runs_per_result = 25; // 5 programs of 5 runs
constexpr int hosts = 40;
constexpr int lines_per_run = 20;
constexpr int store_runs[] = {1000, 10000, 100000};
constexpr int results_per_add = 500;
constexpr int calls = 7;
constexpr int net_results = 50;
constexpr int whole_add_results = 1000;
// A result zorm run recorded, which verifies: the one re-added.
const std::string recorded_result = std::string(ZORM_FIXTURES) + "/result/result.json";

// A result of one host, its figures drifting slowly with the result's number
// and within it by a deterministic noise, with lines_per_run data lines.
Result bench_result(int host, int number)
{
    std::vector<SyntheticProgram> figures;
    for (int p = 0; p < 5; ++p) {
        SyntheticProgram program{programs[p], {}};
        for (int r = 0; r < runs_per_result / 5; ++r)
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

// The result's file, written once.
std::string bench_file(const std::filesystem::path& folder, int host, int number)
{
    const std::filesystem::path path =
        folder / "results" / ("node" + std::to_string(host) + "-" + std::to_string(number) + ".json");
    if (!std::filesystem::exists(path))
        write_file(path, result_to_json_text(bench_result(host, number)));
    return path.string();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void give_up(const std::string& why)
{
    std::fprintf(stderr, "archive_bench: %s\n", why.substr(0, 2000).c_str());
    std::exit(1);
}

// The wall time of one call of the command, which must exit with 0 (or 1,
// when the command finds a regression or a result it refuses).
double call_seconds(const std::vector<std::string>& command, const std::filesystem::path& folder)
{
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = run_program(command, folder);
    const double seconds = seconds_since(start);
    if (run.exit_status != 0 && run.exit_status != 1)
        give_up("failed (" + std::to_string(run.exit_status) + "): " + run.err);
    return seconds;
}

// The median of calls calls, the command of each made by command(i).
double median_seconds(const std::function<std::vector<std::string>(int)>& command, const std::filesystem::path& folder)
{
    std::vector<double> times;
    times.reserve(calls);
    for (int i = 0; i < calls; ++i)
        times.push_back(call_seconds(command(i), folder));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Zorm {
    std::string label; // "this", "other"
    std::string path;
};

// One line of the table: what was timed, and its median in milliseconds for
// each zorm at each store (empty where it was not timed).
struct Row {
    std::string what;
    std::vector<std::vector<double>> ms; // [zorm][store]
};

void print_rows(const std::vector<Row>& rows, const std::vector<Zorm>& zorms)
{
    std::printf("\n%-42s %-6s", "median of 7 calls of zorm, ms", "zorm");
    for (const int runs : store_runs)
        std::printf(" %12d runs", runs);
    std::printf("\n");
    for (const Row& row : rows)
        for (std::size_t z = 0; z < zorms.size(); ++z) {
            std::printf("%-42s %-6s", z == 0 ? row.what.c_str() : "", zorms[z].label.c_str());
            for (const double ms : row.ms[z]) {
                if (ms < 0)
                    std::printf(" %17s", "-");
                else
                    std::printf(" %17.1f", ms);
            }
            std::printf("\n");
        }
}

// The store of the given runs, built by the store's own add from the one
// before it (the documents read untimed); its add's rate is printed.
void grow_store(const std::filesystem::path& folder, const std::string& archive, int from_results, int to_results)
{
    Checked<Store> opened = Store::open(archive, StoreUse::add);
    if (!opened.value)
        give_up(opened.problem);
    double seconds = 0.0;
    for (int index = from_results; index < to_results; ++index) {
        const std::string path = bench_file(folder, index % hosts, index / hosts);
        const std::string document = read_file(path);
        const Checked<LoadedResult> reading = read_result_json(document, path);
        const auto start = std::chrono::steady_clock::now();
        const Checked<AddedResult> added = opened.value->add({document, reading.value->result, {}, false});
        seconds += seconds_since(start);
        if (!added.value)
            give_up(added.problem);
    }
    std::printf("the store's own add, results %d to %d: %.0f results a second\n", from_results + 1, to_results,
                (to_results - from_results) / seconds);
}

// The recorded result, stored as verified, so that adding it again is adding
// a result stored already.
void store_recorded_result(const std::string& archive)
{
    const std::string document = read_file(recorded_result);
    const Checked<LoadedResult> reading = read_result_json(document, recorded_result);
    Checked<Store> opened = Store::open(archive, StoreUse::add);
    if (!reading.value || !opened.value || !opened.value->add({document, reading.value->result, {}, true}).value)
        give_up("cannot store " + recorded_result);
}

// The copy's pages reach the disk before anything is timed: else the first
// add's flush at its commit would write the whole copy, hundreds of
// megabytes, and the add would seem to grow with the store.
void flush_to_disk(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDONLY);
    if (file < 0 || ::fsync(file) != 0)
        give_up("cannot flush " + path + " to disk");
    ::close(file);
}

using Arguments = std::vector<std::string>;

// What is timed on each store: the arguments of zorm archive, made anew for
// each call.
struct Measure {
    std::string what;
    std::function<Arguments()> arguments;
    bool everywhere = true; // false: only by this zorm (a subcommand an older one lacks)
};

// Each measure on each store, by each zorm. New results (never stored) are
// numbered past the largest store's, each call its own.
std::vector<Row> measure_stores(const std::filesystem::path& folder, const std::vector<Zorm>& zorms)
{
    const int stored_per_host = store_runs[std::size(store_runs) - 1] / runs_per_result / hosts;
    int next_new = 0;
    const auto new_result = [&] {
        ++next_new;
        return bench_file(folder, next_new % hosts, stored_per_host + next_new / hosts);
    };
    const std::vector<Measure> measures = {
        {"add --no-verify of one new result",
         [&] {
             return Arguments{"add", "--no-verify", new_result()};
         }},
        {"add of a result stored already",
         [] {
             return Arguments{"add", recorded_result};
         }},
        {"list (every result)", [] { return Arguments{"list"}; }},
        {"list --host node7",
         [] {
             return Arguments{"list", "--host", "node7"};
         }},
        {"trend analyzer-f64 --host node7",
         [] {
             return Arguments{"trend", "analyzer-f64", "--host", "node7"};
         }},
        {"check --host node7",
         [] {
             return Arguments{"check", "--host", "node7"};
         }},
        {"check (every host and program)", [] { return Arguments{"check"}; }},
        {"hosts", [] { return Arguments{"hosts"}; }},
        {"check-store (the whole file)", [] { return Arguments{"check-store"}; }, false},
    };
    std::vector<Row> rows;
    rows.reserve(measures.size());
    for (const Measure& measure : measures)
        rows.push_back({measure.what, std::vector<std::vector<double>>(zorms.size())});
    const std::string growing = (folder / "growing.sqlite").string();
    int stored = 0;
    for (const int runs : store_runs) {
        grow_store(folder, growing, stored, runs / runs_per_result);
        stored = runs / runs_per_result;
        const std::string archive = (folder / ("store-" + std::to_string(runs) + ".sqlite")).string();
        std::filesystem::copy_file(growing, archive);
        store_recorded_result(archive);
        flush_to_disk(archive);
        std::printf("the store of %d runs: %.1f MB\n", runs,
                    static_cast<double>(std::filesystem::file_size(archive)) / 1e6);
        for (std::size_t m = 0; m < measures.size(); ++m)
            for (std::size_t z = 0; z < zorms.size(); ++z) {
                const auto command = [&](int) {
                    Arguments words = {zorms[z].path, "archive", "--archive", archive};
                    for (std::string& word : measures[m].arguments())
                        words.push_back(std::move(word));
                    return words;
                };
                const bool timed = z == 0 || measures[m].everywhere;
                rows[m].ms[z].push_back(timed ? 1e3 * median_seconds(command, folder / "work") : -1.0);
            }
    }
    return rows;
}

// The whole command, reading the files included, on a fresh store; and net
// over the data lines of 50 results.
void time_commands_on_files(const std::filesystem::path& folder, const std::vector<Zorm>& zorms)
{
    std::vector<std::string> paths;
    paths.reserve(whole_add_results);
    for (int index = 0; index < whole_add_results; ++index)
        paths.push_back(bench_file(folder, index % hosts, index / hosts));
    std::printf("\n");
    for (const Zorm& zorm : zorms) {
        const std::string fresh = (folder / ("fresh-" + zorm.label + ".sqlite")).string();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t first = 0; first < paths.size(); first += results_per_add) {
            Arguments command = {zorm.path, "archive", "--archive", fresh, "add", "--no-verify"};
            command.insert(command.end(), paths.begin() + static_cast<std::ptrdiff_t>(first),
                           paths.begin() + static_cast<std::ptrdiff_t>(first + results_per_add));
            if (const ProgramRun run = run_program(command, folder / "work"); run.exit_status != 0)
                give_up("add failed: " + run.err);
        }
        std::printf("%-6s zorm archive add --no-verify: %.0f results a second (%zu results, %d per command)\n",
                    zorm.label.c_str(), static_cast<double>(paths.size()) / seconds_since(start), paths.size(),
                    results_per_add);
    }
    for (const Zorm& zorm : zorms) {
        Arguments command = {zorm.path, "net"};
        command.insert(command.end(), paths.begin(), paths.begin() + net_results);
        std::printf("%-6s zorm net of %d results (%d runs each): %.1f ms (median of %d calls)\n", zorm.label.c_str(),
                    net_results, runs_per_result, 1e3 * median_seconds([&](int) { return command; }, folder / "work"),
                    calls);
    }
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    using namespace zorm;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: archive_bench ZORM FOLDER [OTHER_ZORM]\n");
        return 2;
    }
    std::vector<Zorm> zorms = {{"this", std::filesystem::absolute(argv[1]).string()}};
    if (argc == 4)
        zorms.push_back({"other", std::filesystem::absolute(argv[3]).string()});
    const std::filesystem::path folder = std::filesystem::absolute(argv[2]);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "work");
    std::printf("stores of %d hosts; each result %d runs with %d data lines per run (%.1f kB per result.json)\n", hosts,
                runs_per_result, lines_per_run,
                static_cast<double>(std::filesystem::file_size(bench_file(folder, 0, 0))) / 1e3);
    print_rows(measure_stores(folder, zorms), zorms);
    time_commands_on_files(folder, zorms);
    return 0;
}
