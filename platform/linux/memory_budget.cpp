/*
 * Works out how many bytes this process can still have backed, and whether a request fits into
 * them. available_memory_bytes starts from MemAvailable, finds the memory cgroups by matching
 * /proc/self/cgroup against /proc/self/mountinfo, and lowers the figure to the smallest headroom
 * among them. A file that cannot be read becomes empty text, then a missing figure, and a missing
 * figure sets no bound. The helpers pass views into the caller's text, so that text must outlive
 * them; a Cgroup owns its directory string.
 */
#include "platform/linux/memory_budget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace zorm {

namespace {

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Reads the leading digits and ignores what follows, so "12 kB" gives 12. from_chars skips no
// blanks, which is why the callers trim first. No digits, or a value beyond 64 bits, gives
// nullopt.
std::optional<std::uint64_t> parse_count(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// Calls visit(line) for every line of text; stops when it returns true.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (visit(line))
            return;
        // A last line without a newline has been visited by now; a newline at the very end yields
        // no extra empty line.
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and empty text gives one empty part. The parts
// point into text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Compares whole words, so "cpu" is not found in "cpuset,cpuacct".
bool lists(std::string_view comma_list, std::string_view word)
{
    const auto words = split(comma_list, ',');
    return std::find(words.begin(), words.end(), word) != words.end();
}

struct CgroupMount {
    std::string_view root;
    std::string_view mount_point;
};

// The mount of the given cgroup version (v1: the one carrying the controller)
// from /proc/self/mountinfo.
std::optional<CgroupMount> find_cgroup_mount(std::string_view mountinfo, int version, std::string_view controller)
{
    std::optional<CgroupMount> found;
    for_each_line(mountinfo, [&](std::string_view line) {
        const auto fields = split(line, ' ');
        // A mountinfo line has a varying number of optional fields before a lone "-", so the type
        // and the super options are counted from the dash. In "30 23 0:26 / /sys/fs/cgroup rw
        // shared:4 - cgroup2 cgroup2 rw" the root is fields[3], the mount point fields[4] and the
        // type dash[1]. The size checks keep these indexes, up to dash[3], inside the vector.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            return false;
        const std::string_view type = dash[1];
        const std::string_view super_options = dash[3];
        const bool wanted = version == 2 ? type == "cgroup2" : type == "cgroup" && lists(super_options, controller);
        if (wanted)
            found = CgroupMount{fields[3], fields[4]};
        return wanted;
    });
    return found;
}

// The cgroup's own directory and every parent up to the mount point.
void add_with_parents(std::vector<Cgroup>& cgroups, const CgroupMount& mount, std::string_view path, int version)
{
    if (mount.root != "/") {
        // The character after the prefix must be a slash or the end, or root "/a" would also claim
        // "/ab". With root "/a", the path "/a/b" becomes "/b" under the mount point.
        const bool inside = path.substr(0, mount.root.size()) == mount.root &&
                            (path.size() == mount.root.size() || path[mount.root.size()] == '/');
        if (!inside)
            return;
        path.remove_prefix(mount.root.size());
    }
    // Turns the root path "/" into an empty one, which stands for the mount point itself.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    // The path "/a/b" adds the directories for "/a/b", "/a" and the mount point, in that order.
    // Parents matter because a limit on any of them binds this process too.
    while (true) {
        cgroups.push_back({std::string(mount.mount_point) + std::string(path), version});
        if (path.empty())
            return;
        path = path.substr(0, path.rfind('/'));
    }
}

std::string read_file(const std::string& path)
{
    // A file that does not open yields no characters, hence an empty string.
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Serves the usage files as well, which hold a plain count. Nothing read and "max" both come back
// as nullopt.
std::optional<std::uint64_t> read_limit(const std::string& path)
{
    const std::string text = read_file(path);
    return text.empty() ? std::nullopt : cgroup_limit_bytes(text);
}

} // namespace

std::optional<std::uint64_t> meminfo_available_bytes(std::string_view meminfo)
{
    std::optional<std::uint64_t> bytes;
    for_each_line(meminfo, [&](std::string_view line) {
        constexpr std::string_view key = "MemAvailable:";
        if (line.substr(0, key.size()) != key)
            return false;
        std::string_view value = trim(line.substr(key.size()));
        const bool in_kilobytes = value.size() >= 2 && value.substr(value.size() - 2) == "kB";
        if (in_kilobytes)
            value = trim(value.substr(0, value.size() - 2));
        const auto count = parse_count(value);
        // The bound is checked before multiplying, so the product cannot wrap: 2048 kB gives
        // 2097152, while a count too large for bytes leaves the result empty.
        if (count && (!in_kilobytes || *count <= UINT64_MAX / 1024))
            bytes = in_kilobytes ? *count * 1024 : *count;
        return true;
    });
    return bytes;
}

std::optional<std::uint64_t> memory_stat_value(std::string_view memory_stat, std::string_view name)
{
    std::optional<std::uint64_t> value;
    for_each_line(memory_stat, [&](std::string_view line) {
        // The whole name before the blank must match, so "inactive_file" does not pick up the
        // "total_inactive_file" line.
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos || line.substr(0, blank) != name)
            return false;
        value = parse_count(trim(line.substr(blank + 1)));
        return true;
    });
    return value;
}

std::optional<std::uint64_t> cgroup_limit_bytes(std::string_view limit_file)
{
    const std::string_view value = trim(limit_file);
    if (value == "max")
        return std::nullopt;
    return parse_count(value);
}

std::vector<Cgroup> controller_cgroups(std::string_view proc_self_cgroup, std::string_view mountinfo,
                                       std::string_view controller)
{
    std::vector<Cgroup> cgroups;
    for_each_line(proc_self_cgroup, [&](std::string_view line) {
        // A line reads "id:controllers:path". Only the first two colons separate fields, so a path
        // may contain colons itself.
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            return false;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        // Cgroup v2 leaves the controllers field empty, as in "0::/user.slice"; 0 marks a v1
        // hierarchy of other controllers. The walk goes on after a match, so a host with both
        // versions mounted contributes directories from both.
        const int version = controllers.empty() ? 2 : lists(controllers, controller) ? 1 : 0;
        if (version == 0)
            return false;
        if (const auto mount = find_cgroup_mount(mountinfo, version, controller))
            add_with_parents(cgroups, *mount, path, version);
        return false;
    });
    return cgroups;
}

std::vector<Cgroup> memory_cgroups(std::string_view proc_self_cgroup, std::string_view mountinfo)
{
    return controller_cgroups(proc_self_cgroup, mountinfo, "memory");
}

std::optional<std::uint64_t> cgroup_headroom(std::optional<std::uint64_t> limit, std::optional<std::uint64_t> usage,
                                             std::optional<std::uint64_t> inactive_file)
{
    if (!limit || !usage)
        return std::nullopt;
    // The figures come from separate files read at different moments, so inactive_file may exceed
    // usage; the cap keeps the subtraction from wrapping. With limit 100, usage 80 and
    // inactive_file 30, used is 50 and 50 stay free.
    const std::uint64_t reclaimable = std::min(inactive_file.value_or(0), *usage);
    const std::uint64_t used = *usage - reclaimable;
    return used >= *limit ? 0 : *limit - used;
}

bool request_fits(std::uint64_t request, std::uint64_t outstanding, std::uint64_t available)
{
    // The process grows a little besides its arrays, and the figures are
    // estimates: a sixteenth of what is available, and 32 MiB, stay free.
    const std::uint64_t margin = available / 16 + (std::uint64_t{32} << 20);
    // Up to about 34 MiB available, the margin takes everything and even a request of zero bytes
    // is refused.
    if (available <= margin)
        return false;
    const std::uint64_t usable = available - margin;
    // Checking outstanding first keeps the subtraction from wrapping, and request + outstanding,
    // which could overflow, is never formed. With 1024 MiB available the margin is 64 + 32 MiB,
    // leaving 928; with 512 outstanding, up to 416 MiB still fit.
    return outstanding <= usable && request <= usable - outstanding;
}

std::uint64_t available_memory_bytes()
{
    // Without a MemAvailable figure the start is the largest value, so that only the cgroups can
    // lower it.
    std::uint64_t available = meminfo_available_bytes(read_file("/proc/meminfo")).value_or(UINT64_MAX);
    const auto cgroups = memory_cgroups(read_file("/proc/self/cgroup"), read_file("/proc/self/mountinfo"));
    for (const Cgroup& cgroup : cgroups) {
        const std::string& dir = cgroup.directory;
        const bool v2 = cgroup.version == 2;
        const std::string stat = read_file(dir + "/memory.stat");
        // In v1 the total_ figures of memory.stat include the cgroup's descendants; in v2 the
        // plain name already does.
        const auto headroom = cgroup_headroom(read_limit(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes")),
                                              read_limit(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes")),
                                              memory_stat_value(stat, v2 ? "inactive_file" : "total_inactive_file"));
        if (headroom)
            available = std::min(available, *headroom);
    }
    return available;
}

} // namespace zorm
