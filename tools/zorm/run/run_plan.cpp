/*
 * Turns the texts of a RunRequest into a checked RunPlan, or into one line that says what is
 * wrong. plan_run goes through the settings in turn and stops at the first fault. The program
 * names come first, because the clock chosen with them decides which executables are looked up,
 * for side A and then for side B. Helpers report a fault as a non-empty Problem or as a Checked
 * without a value. The file system is written to just at the end, when the output folder is made
 * and tried.
 */
#include "tools/zorm/run/run_plan.h"

#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "tools/common/text.h"
#include "tools/zorm/command_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sched.h>
#include <system_error>
#include <unistd.h>

namespace zorm {

// The whole text has to be the number: from_chars stops at the first character it can't use, so
// "12x" fails the end test, while 99999999999 fails as out of range for int.
std::optional<int> parse_positive_count(std::string_view text)
{
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size() || count <= 0)
        return std::nullopt;
    return count;
}

// The link names the running executable however it was called, so this also works when the shell
// found zorm through PATH.
std::optional<std::string> own_folder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return self.parent_path().string();
}

std::vector<std::string> program_folders(const std::string& programs_dir)
{
    // A folder named by the user is searched alone; falling back to PATH could run another build
    // unnoticed.
    if (!programs_dir.empty())
        return {programs_dir};
    std::vector<std::string> folders;
    if (const std::optional<std::string> own = own_folder())
        folders.push_back(*own);
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        // Takes one entry per turn: "/usr/bin::/bin" gives "/usr/bin", an empty entry that is
        // skipped, and "/bin". The last entry has no colon, so substr takes all the rest and the
        // loop ends.
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            // An empty entry means the working directory, which is no
            // place to take a benchmark program from unasked.
            if (!folder.empty())
                folders.emplace_back(folder);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    return folders;
}

// The first folder that has the program wins, so the order from program_folders decides between
// two copies.
std::optional<std::string> find_program(const std::string& name, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        const std::string candidate = (std::filesystem::path(folder) / name).string();
        std::error_code error;
        // Both tests are needed: a directory can pass X_OK as well, and a regular file may lack
        // the right to execute. Errors count as not found and the search goes on.
        if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

namespace {

// Empty when the mask can't be read; plan_run then refuses any --cpu number, as none is in the
// list.
std::vector<int> allowed_cpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(static_cast<std::size_t>(cpu), &set))
            cpus.push_back(cpu);
    return cpus;
}

// The builds the programs named run with: --clock's, else the one their
// names say. One result holds figures of one clock kind, which alone are
// compared with each other, so names of two kinds are refused.
Checked<ClockKind> clock_of_run(const RunRequest& request)
{
    std::optional<ClockKind> named;
    std::string first_named;
    for (const std::string& program : request.programs) {
        const ClockKind kind = program_build_of(program).clock;
        if (named && *named != kind)
            return {.problem = first_named + " and " + program +
                               " are builds with different clocks, whose figures are not compared: run them apart, "
                               "or name the standard programs with --clock"};
        named = kind;
        first_named = program;
    }
    // Without --clock the names decide, and without names the standard clock is taken.
    if (request.clock.empty())
        return {named.value_or(ClockKind::standard)};
    const std::optional<ClockKind> asked = clock_kind_named(request.clock);
    if (!asked)
        return {.problem = "--clock " + request.clock + ": not a clock kind (" + clock_kind_choices() + ")"};
    // A standard name goes with either clock, since it doesn't ask for one: analyzer-i16 with
    // --clock fine runs the fine build. A fine name with --clock standard contradicts itself and
    // is refused.
    if (named && *named != ClockKind::standard && *named != *asked)
        return {.problem = first_named + " is the " + std::string(clock_kind_row(*named).name) +
                           "-clock build, but --clock " + request.clock + " was given"};
    return {*asked};
}

// settings.programs, each the build of the clock asked for.
Problem plan_programs(const RunRequest& request, RunSettings& settings)
{
    const Checked<ClockKind> clock = clock_of_run(request);
    if (!clock.value)
        return clock.problem;
    settings.clock = *clock.value;
    settings.programs.clear();
    for (const std::string& program : request.programs) {
        if (std::string unknown = unknown_program(program); !unknown.empty())
            return unknown;
        // Goes back to the standard name first, so that a name which already says its clock
        // doesn't get it twice: with the fine clock, analyzer-i16 and analyzer-i16-fine both end
        // as analyzer-i16-fine.
        settings.programs.push_back(program_with_clock(program_build_of(program).standard_program, settings.clock));
    }
    if (request.programs.empty())
        for (const std::string_view program : program_names)
            settings.programs.push_back(program_with_clock(program, settings.clock));
    // Looks just among the names before this one; find returns its end, which is program itself,
    // when none of them is equal. It runs on the final build names, which are also the folder
    // names.
    for (auto program = settings.programs.begin(); program != settings.programs.end(); ++program)
        // Its runs would be numbered from 1 again, into the same folders.
        if (std::find(settings.programs.begin(), program, *program) != program)
            return *program + " named twice: --repeat gives a program more runs";
    return {};
}

// Whether the program lies in zorm's own folder, however that was named
// (find_program's paths always name their folder).
bool in_own_folder(const std::string& path)
{
    const std::optional<std::string> own = own_folder();
    std::error_code error;
    // Compares the folders themselves and not their spelling, so a relative path or a symbolic
    // link to the same folder matches. An error counts as no.
    return own && std::filesystem::equivalent(std::filesystem::path(path).parent_path(), *own, error);
}

// The programs' executables from the folders, in the order of the settings.
Checked<std::vector<Binary>> find_binaries(const std::vector<std::string>& programs,
                                           const std::vector<std::string>& folders, const std::string& where)
{
    std::vector<Binary> binaries;
    for (const std::string& program : programs) {
        const auto path = find_program(program, folders);
        if (!path)
            return {.problem = program + ": not found " + where};
        // Absolute, since each program is started inside its run's folder.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
        // The SHA-256 stays empty here and is taken as the program starts. If no absolute path can
        // be made, the path is kept as found.
        binaries.push_back({error ? *path : absolute.string(), {}, in_own_folder(*path)});
    }
    return {std::move(binaries)};
}

// --against, --order and --seed: the interleaving and side B's programs.
Problem plan_interleaving(const RunRequest& request, RunPlan& plan)
{
    // Without side B there is nothing to order or draw, so both options are refused and not
    // ignored, even an explicit "--order alternating".
    if (request.against.empty()) {
        if (!request.order.empty())
            return "--order " + request.order + ": only with --against, which names side B";
        if (!request.seed.empty())
            return "--seed " + request.seed + ": only with --order random";
        return {};
    }
    Interleaving interleaving;
    interleaving.against = request.against;
    // The command line took no other word than these two.
    if (request.order == "random")
        interleaving.order = SideOrder::random;
    if (!request.seed.empty()) {
        if (interleaving.order != SideOrder::random)
            return "--seed " + request.seed + ": only with --order random";
        // Signed, so that "-1" parses and is then refused by the range test with the same message
        // as "7x".
        std::int64_t seed = 0;
        const auto [end, error] = std::from_chars(request.seed.data(), request.seed.data() + request.seed.size(), seed);
        if (error != std::errc() || end != request.seed.data() + request.seed.size() || seed < 0)
            return "--seed " + request.seed + ": not a whole number from 0 to " +
                   std::to_string(std::numeric_limits<std::int64_t>::max());
        interleaving.seed = seed;
    } else if (interleaving.order == SideOrder::random) {
        // A seed short enough to be typed back to make the same order again.
        interleaving.seed = static_cast<std::int64_t>(std::random_device{}());
    }
    std::error_code error;
    if (!std::filesystem::is_directory(request.against, error))
        return "--against " + request.against + ": not a folder";
    // Searches the --against folder and nowhere else, so a program missing from side B is a fault
    // and isn't filled in from PATH. It goes through settings.programs, which must be complete by
    // now, and so keeps side B's list in step with plan.binaries.
    const Checked<std::vector<Binary>> against =
        find_binaries(plan.settings.programs, {request.against}, "in " + request.against + " (--against)");
    if (!against.value)
        return against.problem;
    plan.against = *against.value;
    plan.settings.interleaved = interleaving;
    return {};
}

// A folder that exists already is no error. Creating a file in it is the real proof, since a
// folder can exist without being writable.
Problem check_output_folder(const std::string& out)
{
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error)
        return "--out " + out + ": cannot create the folder: " + error.message();
    // mkstemp writes the name it chose over the six X's in this string, which is why the string
    // can't be const and why the same string serves to remove the file.
    std::string probe = (std::filesystem::path(out) / ".zorm-write-test-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return "--out " + out + ": cannot write into the folder: " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

} // namespace

// The order of the steps matters: plan_interleaving needs the program list, and the output folder
// comes last so that a request refused for another reason leaves no new folder behind.
Checked<RunPlan> plan_run(const RunRequest& request)
{
    RunPlan plan;
    RunSettings& settings = plan.settings;
    plan.quiet = request.quiet;
    plan.contain = request.contain;
    if (Problem problem = plan_programs(request, settings); !problem.empty())
        return {.problem = std::move(problem)};

    const auto repeat = parse_positive_count(request.repeat);
    if (!repeat)
        return {.problem = "--repeat " + request.repeat + ": not a positive whole number"};
    settings.repeat = *repeat;

    plan.allowed_cpus = allowed_cpus();
    // pin and settings.cpu together tell three cases apart: "none" gives false and no CPU, an
    // empty text gives true and no CPU, so an idle one is picked later, and "3" gives true and 3.
    plan.pin = request.cpu != "none";
    if (plan.pin && !request.cpu.empty()) {
        int cpu = -1;
        const auto [end, error] = std::from_chars(request.cpu.data(), request.cpu.data() + request.cpu.size(), cpu);
        if (error != std::errc() || end != request.cpu.data() + request.cpu.size() || request.cpu.empty())
            return {.problem = "--cpu " + request.cpu + ": not a CPU number nor \"none\""};
        // Also catches what parses but can't be a CPU, such as -1.
        if (std::find(plan.allowed_cpus.begin(), plan.allowed_cpus.end(), cpu) == plan.allowed_cpus.end())
            return {.problem = "--cpu " + request.cpu + ": not among the CPUs this process may use"};
        settings.cpu = cpu;
    }

    if (!request.memory.empty()) {
        settings.memory_bytes = parse_byte_count(request.memory);
        if (!settings.memory_bytes)
            return {.problem = "--memory " + request.memory + ": not a byte count (a positive whole number, or with " +
                               byte_suffixes_text() + ")"};
        // The least is 16777216 bytes, so 16M is just enough while 16000K, 16384000 bytes, is
        // refused.
        if (*settings.memory_bytes < smallest_memory_cap)
            return {.problem = "--memory " + request.memory + ": less than the " +
                               format_bytes(static_cast<double>(smallest_memory_cap)) +
                               " a program needs to load and time its first sizes"};
    }

    if (!request.timeout.empty()) {
        plan.timeout_seconds = parse_positive_count(request.timeout);
        if (!plan.timeout_seconds)
            return {.problem = "--timeout " + request.timeout + ": not a positive whole number of seconds"};
    }

    if (!request.programs_dir.empty())
        settings.programs_dir = request.programs_dir;
    // The last argument ends the message after "not found", so it has to read on from there:
    // "analyzer-i16: not found beside zorm nor in PATH".
    Checked<std::vector<Binary>> binaries = find_binaries(
        settings.programs, program_folders(request.programs_dir),
        request.programs_dir.empty() ? std::string("beside zorm nor in PATH") : "in " + request.programs_dir);
    if (!binaries.value)
        return {.problem = std::move(binaries.problem)};
    plan.binaries = std::move(*binaries.value);
    if (Problem problem = plan_interleaving(request, plan); !problem.empty())
        return {.problem = std::move(problem)};

    // The default is "results", so an empty text here means that --out was given an empty name.
    if (request.out.empty())
        return {.problem = "--out: an empty folder name"};
    plan.out = request.out;
    if (Problem problem = check_output_folder(request.out); !problem.empty())
        return {.problem = std::move(problem)};
    return {std::move(plan)};
}

} // namespace zorm
