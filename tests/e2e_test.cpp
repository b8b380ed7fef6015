// The five programs run as a user runs them: each in its own directory, its
// console on a terminal (so that stdio buffers by line, as it does for a user).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* path;
};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << "analyzer-" << program.name;
}

const Program programs[] = {{"i64", ANALYZER_I64}, {"f64", ANALYZER_F64}, {"f32", ANALYZER_F32},
                            {"i16", ANALYZER_I16}, {"i32", ANALYZER_I32}};
const Program f64{"f64", ANALYZER_F64};
const Program i16{"i16", ANALYZER_I16};

const std::string column_header = "Time               QUIPS        Quality      Integ    Memory\n";
const std::string csv_header = "Time,QUIPS,Quality,Integ,Memory\n";
// Far beyond any run these tests make: only guards against a hang.
constexpr auto run_deadline = std::chrono::minutes(10);

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "analyzer_e2e_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct RunOptions {
    std::vector<std::string> arguments;
    std::optional<rlim_t> address_space_limit;
    std::optional<fs::path> cgroup_procs; // the child joins this cgroup before exec
    std::optional<std::string> stop_after_line; // kill once a line with this start is complete
};

struct RunResult {
    std::string console;
    std::string errors; // standard error
    bool exited = false;
    int exit_status = -1;
    bool timed_out = false;
};

// Whether the console holds a complete line starting with `start`.
bool has_complete_line(const std::string& console, const std::string& start)
{
    const std::size_t at = console.find(start);
    return at != std::string::npos && (at == 0 || console[at - 1] == '\n') &&
           console.find('\n', at) != std::string::npos;
}

// Starts the program in `dir` with its standard output on a terminal whose
// output is not post-processed (no "\r\n"), and reads it until the program
// ends, or until the line named in the options is complete, then kills it.
RunResult run_program(const Program& program, const fs::path& dir, const RunOptions& options)
{
    RunResult result;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return result;
    }
    const int console = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    termios settings{};
    tcgetattr(console, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(console, TCSANOW, &settings);

    const std::string errors_path = (dir.parent_path() / (dir.filename().string() + ".stderr")).string();
    std::vector<char*> argv{const_cast<char*>(program.path)};
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string procs = options.cgroup_procs ? options.cgroup_procs->string() : "";

    const pid_t child = fork();
    if (child == 0) {
        const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(console, 1);
        dup2(errors, 2);
        close(terminal);
        const char* step = "chdir";
        bool ready = chdir(dir.c_str()) == 0;
        if (ready && options.address_space_limit) {
            step = "setrlimit";
            const rlimit limit{*options.address_space_limit, *options.address_space_limit};
            ready = setrlimit(RLIMIT_AS, &limit) == 0;
        }
        if (ready && !procs.empty()) {
            step = "join cgroup";
            char pid_text[32];
            const int length = std::snprintf(pid_text, sizeof pid_text, "%d\n", static_cast<int>(getpid()));
            const int procs_file = open(procs.c_str(), O_WRONLY);
            ready = procs_file >= 0 && write(procs_file, pid_text, static_cast<std::size_t>(length)) == length;
        }
        if (ready) {
            step = "exec";
            execv(program.path, argv.data());
        }
        dprintf(1, "test harness could not %s: %s\n", step, std::strerror(errno));
        _exit(127);
    }
    close(console);

    const auto deadline = std::chrono::steady_clock::now() + run_deadline;
    bool killed = false;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd wait_for{terminal, POLLIN, 0};
        if (poll(&wait_for, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // the program has ended and closed the terminal
        result.console.append(buffer, static_cast<std::size_t>(got));
        if (options.stop_after_line && has_complete_line(result.console, *options.stop_after_line)) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
    }
    if (result.timed_out && !killed)
        kill(child, SIGKILL);
    close(terminal);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    result.exited = WIFEXITED(wait_status);
    result.exit_status = result.exited ? WEXITSTATUS(wait_status) : -1;
    result.errors = read_file(errors_path);
    fs::remove(errors_path);
    return result;
}

// The banner lines, then the mode line; returns the lines after them.
std::vector<std::string> expect_banner_and_mode(const std::string& console, const std::string& mode_line)
{
    const std::vector<std::string> lines = lines_of(console);
    if (lines.size() < 13) {
        ADD_FAILURE() << "console too short:\n" << console;
        return {};
    }
    for (int logo = 0; logo < 6; ++logo)
        EXPECT_FALSE(lines[logo].empty()) << "logo line " << logo;
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "*** The  ZORM  PERFORMANCE ANALYZER ***");
    EXPECT_EQ(lines[8], "        Version 1.0  June 1994");
    EXPECT_EQ(lines[9], "When sending results please follow the form in README");
    EXPECT_EQ(lines[10], std::string(56, '_'));
    EXPECT_TRUE(lines[11].ends_with(" build")) << lines[11];
    EXPECT_EQ(lines[12], mode_line);
    return {lines.begin() + 13, lines.end()};
}

struct StartupCase {
    const char* name;
    std::vector<std::string> arguments;
    bool csv_mode;
};

void PrintTo(const StartupCase& c, std::ostream* out)
{
    *out << c.name;
}

const StartupCase startup_cases[] = {
    {"NoArgument", {}, false},
    {"Csv", {"-csv"}, true},
    {"CsvWithMoreArguments", {"-csv", "-x", "more"}, true},
    {"UpperCase", {"-CSV"}, false},
    {"TwoHyphens", {"--csv"}, false},
    {"OneCharacterShort", {"-cs"}, false},
    {"TrailingCharacter", {"-csvx"}, false},
    {"CsvOnlySecond", {"other", "-csv"}, false},
};

class StartupTest : public testing::TestWithParam<std::tuple<Program, StartupCase>> {};

// The programs are stopped once the probe has printed its grid: start-up is
// complete by then, and the long measurement is of no interest here.
TEST_P(StartupTest, PrintsTheModeAndReplacesResultsWithTheHeader)
{
    const auto& [program, c] = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::ofstream(dir.path() / "RESULTS") << "an earlier run's data line\n";

    const RunResult run = run_program(program, dir.path(), {c.arguments, {}, {}, "Grid:"});

    const std::vector<std::string> after_mode =
        expect_banner_and_mode(run.console, c.csv_mode ? "Using CSV output mode" : "Using original output mode");
    ASSERT_FALSE(after_mode.empty());
    EXPECT_TRUE(after_mode.front().starts_with("Apparent number of bits of accuracy: ")) << after_mode.front();
    EXPECT_EQ(read_file(dir.path() / "RESULTS"), c.csv_mode ? csv_header : column_header);
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartupTest, testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(startup_cases)),
    [](const testing::TestParamInfo<std::tuple<Program, StartupCase>>& case_info) {
        return std::string(std::get<0>(case_info.param).name) + "_" + std::get<1>(case_info.param).name;
    });

class UnwritableResultsTest : public testing::TestWithParam<Program> {};

TEST_P(UnwritableResultsTest, ReportsAndExitsWithStatusOne)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::create_directory(dir.path() / "RESULTS");

    const RunResult run = run_program(GetParam(), dir.path(), {});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    const std::vector<std::string> after_mode = expect_banner_and_mode(run.console, "Using original output mode");
    EXPECT_EQ(after_mode, std::vector<std::string>{"Could not open data file RESULTS"});
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, UnwritableResultsTest, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& case_info) { return case_info.param.name; });

TEST(SmallElementType, SixteenBitProgramStopsAfterItsCalibration)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());

    const RunResult run = run_program(i16, dir.path(), {});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.console.ends_with("Grid: 128 wide by 256 high.\nData type for " + std::string(i16.path) +
                                      " is too small\n"))
        << run.console;
    EXPECT_EQ(read_file(dir.path() / "RESULTS"), column_header);
    EXPECT_EQ(run.errors, "");
}

TEST(LostResults, EarlyEndReportsTheDataFileThatCouldNotBeWritten)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::create_symlink("/dev/full", dir.path() / "RESULTS");

    const RunResult run = run_program(i16, dir.path(), {});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.console.ends_with(" is too small\nCould not write data file RESULTS\n")) << run.console;
}

// The address space in which analyzer-f64 runs out of memory after a few
// dozen sizes, far below half a second per call: well above what the program
// itself maps, far below what a full run would take.
constexpr rlim_t short_run_address_space = rlim_t{32} << 20;

struct DataLine {
    double time;
    double quips;
    double quality;
    double integ;
    long long memory;
};

std::vector<DataLine> data_lines(const std::string& results)
{
    std::vector<DataLine> lines;
    const std::vector<std::string> text = lines_of(results);
    for (std::size_t k = 1; k < text.size(); ++k) {
        DataLine line{};
        if (std::sscanf(text[k].c_str(), "%lf %lf %lf %lf %lld", &line.time, &line.quips, &line.quality, &line.integ,
                        &line.memory) != 5)
            ADD_FAILURE() << "not a data line: " << text[k];
        lines.push_back(line);
    }
    return lines;
}

// A completed run of analyzer-f64 that memory stopped, and its data file.
void expect_memory_limited_run(const RunResult& run, const fs::path& dir)
{
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.console.find("\nMemory is not sufficient for > 0.5 second runs.\n"), std::string::npos);
    EXPECT_NE(run.console.find("\nDone with first pass. Now computing net QUIPS\n"), std::string::npos);
    const std::size_t final_line = run.console.rfind("\nFinished with ");
    ASSERT_NE(final_line, std::string::npos) << run.console;
    EXPECT_TRUE(run.console.ends_with(" net QUIPs\n")) << run.console;
    double net_quips = 0;
    EXPECT_EQ(std::sscanf(run.console.c_str() + final_line, "\nFinished with %lf net QUIPs", &net_quips), 1);
    EXPECT_GT(net_quips, 0.0);

    const std::string results = read_file(dir / "RESULTS");
    ASSERT_TRUE(results.starts_with(column_header)) << results;
    const std::vector<DataLine> lines = data_lines(results);
    ASSERT_GE(lines.size(), 2u);

    int failed_size = 0;
    long long largest_bytes = 0;
    const std::size_t memory_line = run.console.find("\nThis run was memory limited at ");
    ASSERT_NE(memory_line, std::string::npos) << run.console;
    EXPECT_EQ(std::sscanf(run.console.c_str() + memory_line,
                          "\nThis run was memory limited at %d subintervals -> %lld bytes\n", &failed_size,
                          &largest_bytes),
              2);
    EXPECT_GT(failed_size, lines.front().integ);
    EXPECT_EQ(largest_bytes, static_cast<long long>(lines.front().integ) * 84);

    EXPECT_EQ(lines.back().integ, 2.0);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const DataLine& line = lines[k];
        if (k > 0) {
            EXPECT_LT(line.integ, lines[k - 1].integ) << "line " << k;
            EXPECT_LE(line.time, lines[k - 1].time) << "line " << k;
        }
        EXPECT_EQ(line.memory, static_cast<long long>(line.integ) * 84) << "line " << k;
        // Each printed factor is rounded: time to 1e-10, QUIPS and quality to 1.
        const double rounding = 0.5 + 0.5 * line.time + 0.5e-10 * line.quips + 1e-6;
        EXPECT_NEAR(line.quality, line.time * line.quips, rounding) << "line " << k;
    }
}

TEST(MemoryLimited, AddressSpaceLimitEndsTheSweepAndTheRunCompletes)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());

    const RunResult run = run_program(f64, dir.path(), {{}, short_run_address_space, {}, {}});

    expect_memory_limited_run(run, dir.path());
}

TEST(LostResults, CompletedRunReportsTheDataFileThatCouldNotBeWritten)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::create_symlink("/dev/full", dir.path() / "RESULTS");

    const RunResult run = run_program(f64, dir.path(), {{}, short_run_address_space, {}, {}});

    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.console.ends_with(" net QUIPs\nCould not write data file RESULTS\n")) << run.console;
}

struct CgroupMount {
    fs::path mount_point;
    std::string root; // the cgroup path the mount shows at its mount point
    int version;
};

// Whether a comma-separated list names `item`.
bool lists(const std::string& list, const std::string& item)
{
    std::istringstream items(list);
    for (std::string entry; std::getline(items, entry, ',');)
        if (entry == item)
            return true;
    return false;
}

std::vector<CgroupMount> memory_cgroup_mounts()
{
    std::vector<CgroupMount> mounts;
    for (const std::string& line : lines_of(read_file("/proc/self/mountinfo"))) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mount_point, word;
        fields >> id >> parent >> device >> root >> mount_point;
        while (fields >> word && word != "-") {
        }
        std::string type, source, options;
        fields >> type >> source >> options;
        if (type == "cgroup2")
            mounts.push_back({mount_point, root, 2});
        else if (type == "cgroup" && lists(options, "memory"))
            mounts.push_back({mount_point, root, 1});
    }
    return mounts;
}

// This process's cgroup path in the hierarchy of the given version.
std::string own_cgroup_path(int version)
{
    for (const std::string& line : lines_of(read_file("/proc/self/cgroup"))) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if (version == 2 ? controllers.empty() : lists(controllers, "memory"))
            return line.substr(second + 1);
    }
    return "";
}

// A child memory cgroup with a limit, under this process's own cgroup where
// that can be had, else under the mount's root; removed at the end.
class LimitedCgroup {
public:
    explicit LimitedCgroup(unsigned long long limit_bytes)
    {
        for (const CgroupMount& mount : memory_cgroup_mounts()) {
            const std::string own = own_cgroup_path(mount.version);
            std::vector<fs::path> parents{mount.mount_point};
            if (!own.empty() && own.starts_with(mount.root))
                parents.insert(parents.begin(),
                               mount.mount_point / fs::path(own.substr(mount.root.size())).relative_path());
            for (const fs::path& parent : parents) {
                const fs::path child = parent / ("analyzer_e2e_" + std::to_string(getpid()));
                if (mkdir(child.c_str(), 0755) != 0)
                    continue;
                std::ofstream limit(child / (mount.version == 2 ? "memory.max" : "memory.limit_in_bytes"));
                limit << limit_bytes << std::flush;
                if (limit.good()) {
                    dir_ = child;
                    return;
                }
                limit.close();
                rmdir(child.c_str());
            }
        }
    }
    ~LimitedCgroup()
    {
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    LimitedCgroup(const LimitedCgroup&) = delete;
    LimitedCgroup& operator=(const LimitedCgroup&) = delete;

    bool made() const { return !dir_.empty(); }
    fs::path procs() const { return dir_ / "cgroup.procs"; }

private:
    fs::path dir_;
};

// The program must see the limit and stop its sweep by it, not be killed by
// the kernel when it touches memory it was granted.
TEST(MemoryLimited, CgroupLimitEndsTheSweepAndTheRunCompletes)
{
    LimitedCgroup cgroup(96ull << 20);
    if (!cgroup.made())
        GTEST_SKIP() << "no memory cgroup could be created here (needs a writable cgroup v1 memory or v2 hierarchy)";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());

    const RunResult run = run_program(f64, dir.path(), {{}, {}, cgroup.procs(), {}});

    expect_memory_limited_run(run, dir.path());
}

} // namespace
