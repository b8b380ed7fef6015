/*
 * Describes the machine, the system and the build on which results were taken, and prints that
 * description. gather_context reads /proc, /sys and /etc/os-release, passes the texts to small
 * parsers and fills a Context; system_text later lays a Result with its Context out as labelled
 * lines. A source that cannot be read costs only its own field, which falls back to "unknown", a
 * 0, a 1 or an empty list.
 */
#include "tools/zorm/machine/system_context.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/build_info.h"
#include "tools/zorm/machine/environment_check.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace zorm {

namespace {

std::string value_or_unknown(std::string_view value)
{
    return value.empty() ? std::string("unknown") : std::string(value);
}

// Without a newline find returns npos, and substr then takes the whole text.
std::string first_line(std::string_view text)
{
    return std::string(trimmed(text.substr(0, text.find('\n'))));
}

std::int64_t meminfo_total_bytes(std::string_view meminfo)
{
    std::istringstream lines{std::string(meminfo)};
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with("MemTotal:"))
            return std::strtoll(line.c_str() + 9, nullptr, 10) * 1024;
    return 0;
}

// Walks index0, index1 and so on until a level file cannot be read, which is the loop's only way
// out. A missing type or size leaves that text empty but keeps the cache.
std::vector<CacheInfo> read_caches(int cpu)
{
    std::vector<CacheInfo> caches;
    for (int index = 0;; ++index) {
        const std::string directory =
            "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index" + std::to_string(index);
        const auto level = read_whole_file(directory + "/level").value;
        if (!level)
            return caches;
        caches.push_back({std::atoi(level->c_str()),
                          first_line(read_whole_file(directory + "/type").value.value_or("")),
                          first_line(read_whole_file(directory + "/size").value.value_or(""))});
    }
}

} // namespace

// Returns the first match, so with the text of several CPUs it answers for the first one that has
// the key. Keys are padded before the colon, hence the trimming; they must match whole. Absent and
// empty values both give "".
std::string cpuinfo_field(std::string_view cpuinfo, std::string_view key)
{
    std::istringstream lines{std::string(cpuinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && trimmed(std::string_view(line).substr(0, colon)) == key)
            return std::string(trimmed(std::string_view(line).substr(colon + 1)));
    }
    return {};
}

// Tries the sources from the most readable name to the least: the model name, the board's device
// tree model, the implementer and part codes, and last the instruction set or vendor. Empty when
// none is there.
std::string processor_name(std::string_view cpuinfo, std::string_view device_tree_model)
{
    for (const std::string_view key : {"model name", "uarch"})
        if (std::string name = cpuinfo_field(cpuinfo, key); !name.empty())
            return name;
    // The device tree's strings end in a NUL.
    if (const std::string_view board = trimmed(device_tree_model.substr(0, device_tree_model.find('\0')));
        !board.empty())
        return std::string(board);
    const std::string implementer = cpuinfo_field(cpuinfo, "CPU implementer");
    const std::string part = cpuinfo_field(cpuinfo, "CPU part");
    // Either code alone is not enough to name a processor, so both must be present.
    if (!implementer.empty() && !part.empty())
        return "CPU implementer " + implementer + ", part " + part;
    for (const std::string_view key : {"isa", "vendor_id"})
        if (std::string name = cpuinfo_field(cpuinfo, key); !name.empty())
            return name;
    return {};
}

// The result is a view into the caller's text, which must outlive it. If no block carries the
// number, the whole text comes back, and cpuinfo_field then answers from the first block that has
// the key.
std::string_view cpuinfo_of_cpu(std::string_view cpuinfo, int cpu)
{
    std::size_t start = 0;
    while (start < cpuinfo.size()) {
        const std::size_t blank = cpuinfo.find("\n\n", start);
        // The block keeps its own newline, and start then skips the blank line: with "\n\n" found
        // at 100, the block ends before 101 and the next one starts at 102.
        const std::size_t end = blank == std::string_view::npos ? cpuinfo.size() : blank + 1;
        const std::string_view block = cpuinfo.substr(start, end - start);
        if (cpuinfo_field(block, "processor") == std::to_string(cpu))
            return block;
        start = end + 1;
    }
    return cpuinfo;
}

// PRETTY_NAME wins wherever it stands, since it overwrites a NAME seen before and ends the loop;
// NAME is taken only while nothing has been found.
std::string os_release_name(std::string_view os_release)
{
    std::string name;
    std::istringstream lines{std::string(os_release)};
    std::string line;
    while (std::getline(lines, line)) {
        const bool pretty = line.starts_with("PRETTY_NAME=");
        if (!pretty && !(line.starts_with("NAME=") && name.empty()))
            continue;
        std::string value = line.substr(line.find('=') + 1);
        // Strips one pair of matching quotes. The size test keeps a lone quote, which is both
        // front and back, from being taken for a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        name = value;
        if (pretty)
            break;
    }
    return name;
}

// Joins whichever of the two clocks are known: "2400.000" and "3600000" give "now 2400.000 MHz, at
// most 3600 MHz". An empty maximum parses as 0 and is left out.
std::string clock_text(std::string_view cpuinfo, std::string_view max_freq_khz)
{
    const std::string now = cpuinfo_field(cpuinfo, "cpu MHz");
    const long max_khz = std::strtol(std::string(trimmed(max_freq_khz)).c_str(), nullptr, 10);
    std::string text = now.empty() ? std::string() : "now " + now + " MHz";
    if (max_khz > 0)
        text += (text.empty() ? "" : ", ") + std::string("at most ") + std::to_string(max_khz / 1000) + " MHz";
    return text.empty() ? std::string("not shown by the kernel") : text;
}

// Needs context.logical_cpus to be set already. 16 logical CPUs with package ids 0 and 1 and 2
// threads per core give 2 sockets and 16 / 2 / 2 = 4 cores each. The lower bounds of 1 keep the
// divisors from being 0 when ids or siblings could not be read.
void set_topology(Context& context, const std::vector<int>& package_ids, int threads_of_first_cpu)
{
    const std::set<int> packages(package_ids.begin(), package_ids.end());
    context.sockets = std::max<int>(1, static_cast<int>(packages.size()));
    context.threads_per_core = std::max(1, threads_of_first_cpu);
    context.cores_per_socket = std::max(1, context.logical_cpus / context.sockets / context.threads_per_core);
}

Context gather_context(std::optional<int> cpu, bool programs_built_with_zorm)
{
    Context context;
    const std::vector<int> online =
        parse_cpu_list(read_whole_file("/sys/devices/system/cpu/online").value.value_or(""));
    context.caches_of_cpu = cpu.value_or(online.empty() ? 0 : online.front());
    const std::string cpu_folder = "/sys/devices/system/cpu/cpu" + std::to_string(context.caches_of_cpu);
    // Must stay a named variable, because cpuinfo below is a view into it.
    const std::string all_cpus = read_whole_file("/proc/cpuinfo").value.value_or("");
    const std::string_view cpuinfo = cpuinfo_of_cpu(all_cpus, context.caches_of_cpu);
    context.processor = value_or_unknown(
        processor_name(cpuinfo, read_whole_file("/sys/firmware/devicetree/base/model").value.value_or("")));
    context.flags = value_or_unknown(cpuinfo_field(cpuinfo, "flags"));
    context.clock = clock_text(cpuinfo, read_whole_file(cpu_folder + "/cpufreq/cpuinfo_max_freq").value.value_or(""));
    // An empty list means the online file was unreadable or malformed; the C library's count then
    // takes its place. This must come before set_topology.
    context.logical_cpus =
        online.empty() ? static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) : static_cast<int>(online.size());
    std::vector<int> packages;
    for (const int online_cpu : online)
        if (const auto id = read_whole_file("/sys/devices/system/cpu/cpu" + std::to_string(online_cpu) +
                                            "/topology/physical_package_id")
                                .value)
            packages.push_back(std::atoi(id->c_str()));
    // Only one CPU is asked for, so the map has at most one entry, and the first online CPU stands
    // for all cores.
    const auto siblings = read_siblings({online.empty() ? 0 : online.front()});
    set_topology(context, packages, siblings.empty() ? 1 : static_cast<int>(siblings.begin()->second.size()));
    context.caches = read_caches(context.caches_of_cpu);
    context.memory_bytes = meminfo_total_bytes(read_whole_file("/proc/meminfo").value.value_or(""));
    context.os = value_or_unknown(os_release_name(read_whole_file("/etc/os-release").value.value_or("")));
    utsname names{};
    context.kernel = ::uname(&names) == 0 ? std::string(names.sysname) + " " + names.release + " " + names.machine
                                          : std::string("unknown");
    // The build constants describe how zorm itself was compiled, so for other programs all four
    // fields get not_zorm_build instead.
    if (!programs_built_with_zorm) {
        context.compiler = context.compiler_version = context.build_type = context.compile_flags = not_zorm_build;
        return context;
    }
    context.compiler = value_or_unknown(build_compiler);
    context.compiler_version = value_or_unknown(build_compiler_version);
    context.build_type = value_or_unknown(build_type);
    context.compile_flags = value_or_unknown(build_compile_flags);
    return context;
}

std::string system_text(const Result& result)
{
    const Context& c = result.context;
    std::string caches;
    for (const CacheInfo& cache : c.caches) {
        // A size that cannot be turned into bytes is printed as the kernel wrote it.
        const std::optional<double> bytes = cache_size_bytes(cache.size);
        caches += "  L" + std::to_string(cache.level) + " " + cache.type + ": " +
                  (bytes ? whole_bytes_text(static_cast<std::uint64_t>(*bytes)) : cache.size) + "\n";
    }
    return "Date:        " + result.date + "\nHost:        " + result.host + "\n\nProcessor:   " + c.processor +
           "\nClock:       " + c.clock + "\nProcessors:  " + std::to_string(c.logical_cpus) + " online; sockets " +
           std::to_string(c.sockets) + ", cores per socket " + std::to_string(c.cores_per_socket) +
           ", threads per core " + std::to_string(c.threads_per_core) + "\nFlags:       " + c.flags +
           "\nCaches of CPU " + std::to_string(c.caches_of_cpu) + ":\n" + caches +
           "Memory:      " + format_bytes(static_cast<double>(c.memory_bytes)) + " (" + std::to_string(c.memory_bytes) +
           " bytes)\n\nSystem:      " + c.os + "\nKernel:      " + c.kernel + "\n\nCompiler:    " + c.compiler + ": " +
           c.compiler_version + "\nBuild type:  " + c.build_type + "\nCompiled as: " + c.compile_flags +
           "\nSource:      " + result.tool.name + " " + result.tool.version + ", revision " + result.tool.revision +
           "\n";
}

} // namespace zorm
