/*
 * Drives cgroup v2 through plain file operations: mkdir makes a cgroup, writing to cgroup.kill
 * ends its processes and rmdir removes it. make_containing_cgroup finds this process's own folder
 * from the mount table and /proc/self/cgroup, then makes a child there named by pid, which can
 * serve as parent for further make_cgroup calls. Those inner cgroups have to be gone before
 * remove_cgroup is called on the parent, because the kernel refuses to remove a cgroup that has
 * children.
 */
#include "tools/zorm/run/cgroup.h"

#include "tools/common/files.h"
#include "tools/common/text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zorm {

namespace {

// Where the cgroup v2 hierarchy is mounted: the mount point of the line of
// /proc/self/mountinfo whose file system, after its " - ", is cgroup2.
std::string cgroup2_mount()
{
    const Checked<std::string> mounts = read_whole_file("/proc/self/mountinfo");
    std::istringstream lines(mounts.value.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        // A varying number of optional fields comes before " - ", so the type is found from the
        // separator, not by counting.
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos || !line.substr(separator + 3).starts_with("cgroup2 "))
            continue;
        std::istringstream fields(line);
        std::string field, mount_point;
        // The fifth field is the mount point: "30 23 0:26 / /sys/fs/cgroup rw" leaves
        // "/sys/fs/cgroup".
        for (int i = 0; i < 5 && fields >> field; ++i)
            mount_point = field;
        return mount_point;
    }
    return "";
}

Problem write_to(const std::string& path, std::string_view text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !write_all(fd, text)) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return shown_text(path) + ": cannot write: " + std::strerror(error);
    }
    ::close(fd);
    return {};
}

// Whether the cgroup holds no process any more; cgroup.events says so, and
// wakes a poll for POLLPRI whenever that changes.
bool emptied(const std::string& folder, int seconds)
{
    const int fd = ::open((folder + "/cgroup.events").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool empty = false;
    while (!empty) {
        char events[256] = {};
        // Reading again from offset 0 gives the current state and re-arms the poll, so a change
        // between this read and the poll still wakes it. The spare byte keeps the text
        // null-terminated.
        const ssize_t count = ::pread(fd, events, sizeof events - 1, 0);
        empty = count > 0 && std::string_view(events).find("populated 0") != std::string_view::npos;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked after the read, so the state is looked at once more when the time is up, and
        // once even with 0 seconds.
        if (empty || count <= 0 || left.count() <= 0)
            break;
        pollfd changed{fd, POLLPRI, 0};
        ::poll(&changed, 1, static_cast<int>(left.count()));
    }
    ::close(fd);
    return empty;
}

} // namespace

Checked<std::string> own_cgroup_folder()
{
    const std::string mount = cgroup2_mount();
    if (mount.empty())
        return {.problem = "no cgroup v2 hierarchy is mounted"};
    const Checked<std::string> cgroups = read_whole_file("/proc/self/cgroup");
    std::istringstream lines(cgroups.value.value_or(""));
    // The v2 entry starts with "0::". Its path is absolute and would replace the mount when
    // joined, hence relative_path: "0::/a/b" under /sys/fs/cgroup gives /sys/fs/cgroup/a/b.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("0::"))
            return {(std::filesystem::path(mount) / std::filesystem::path(line.substr(3)).relative_path())
                        .lexically_normal()
                        .string()};
    return {.problem = "this process belongs to no cgroup v2 (/proc/self/cgroup)"};
}

Checked<std::string> make_containing_cgroup()
{
    const Checked<std::string> own = own_cgroup_folder();
    if (!own.value)
        return {.problem = own.problem};
    Checked<std::string> made = make_cgroup(*own.value, "zorm-run-" + std::to_string(::getpid()));
    if (!made.value)
        return {.problem = made.problem + " (a cgroup delegated to this user, or root, is needed)"};
    // Looked for in the new cgroup because the root cgroup has no cgroup.kill.
    if (!std::filesystem::exists(*made.value + "/cgroup.kill")) {
        remove_cgroup(*made.value);
        return {.problem = "this kernel cannot end a cgroup's processes at once (no cgroup.kill: Linux 5.14 or later)"};
    }
    return made;
}

Checked<std::string> make_cgroup(const std::string& parent, const std::string& name)
{
    const std::string folder = (std::filesystem::path(parent) / name).string();
    // An existing folder of that name is an error too, so a leftover cgroup is not reused.
    if (::mkdir(folder.c_str(), 0755) != 0)
        return {.problem = "cannot make the cgroup " + shown_text(folder) + ": " + std::strerror(errno)};
    return {folder};
}

Problem end_cgroup(const std::string& folder, int seconds)
{
    if (Problem problem = write_to(folder + "/cgroup.kill", "1"); !problem.empty())
        return problem;
    // The kill does not wait for the processes to exit, and rmdir fails while one is alive.
    // Zombies do not count as populating a cgroup, so end_program can call this before it reaps
    // the program.
    if (!emptied(folder, seconds))
        return "its cgroup " + shown_text(folder) + " still holds processes after " + std::to_string(seconds) +
               " s; left as it is";
    if (::rmdir(folder.c_str()) != 0)
        return "its cgroup " + shown_text(folder) + ": cannot remove: " + std::strerror(errno);
    return {};
}

void remove_cgroup(const std::string& folder)
{
    ::rmdir(folder.c_str());
}

} // namespace zorm
