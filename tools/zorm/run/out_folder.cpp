#include "tools/zorm/run/out_folder.h"

#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorm {

namespace {

// The process a lock file names, as its holder wrote it.
std::string holder_of(int fd)
{
    char text[32] = {};
    const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
    long pid = 0;
    const auto [end, error] = std::from_chars(text, text + std::max<ssize_t>(count, 0), pid);
    if (error != std::errc() || pid <= 0)
        return "";
    return " (process " + std::to_string(pid) + ")";
}

} // namespace

Checked<int> lock_out_folder(const std::string& out)
{
    const std::string path = (std::filesystem::path(out) / lock_file_name).string();
    const std::string place = "--out " + shown_text(out) + ": ";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return {.problem = place + "cannot open its lock file " + lock_file_name + ": " + std::strerror(errno)};
    // It is written below: not through a second name of some other file.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        ::close(fd);
        return {.problem = place + "its lock file " + lock_file_name + " is not a regular file of its own"};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = holder_of(fd);
        ::close(fd);
        if (error == EWOULDBLOCK)
            return {.problem =
                        place + "in use by another zorm run" + holder + "; wait for it or choose another folder"};
        return {.problem = place + "cannot lock it: " + std::strerror(error)};
    }
    // Only for the message of a second run: the lock holds without it, on a full disk too.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        write_all(fd, pid);
    return {fd};
}

Problem clear_out_folder(const RunPlan& plan)
{
    const std::filesystem::path out(plan.out);
    std::vector<std::string> to_remove = {(out / "quips.png").string()};
    std::vector<std::string> to_check = {(out / "result.json").string(), (out / "system.txt").string()};
    for (const RunSlot& slot : run_sequence(plan.settings)) {
        const std::filesystem::path folder = out / run_folder_name(slot.program, slot.run, slot.side);
        for (const std::filesystem::path& level : {folder.parent_path(), folder}) {
            struct stat status {};
            if (::lstat(level.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
                return shown_text(level.string()) + ": not used: " + file_kind(status.st_mode) + ", not a folder";
        }
        to_remove.push_back((folder / results_name).string());
        to_remove.push_back((folder / console_file_name).string());
    }
    to_check.insert(to_check.end(), to_remove.begin(), to_remove.end());
    for (const std::string& path : to_check)
        if (Problem refused = check_replaceable(path); !refused.empty())
            return refused;
    for (const std::string& path : to_remove)
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return shown_text(path) + ": cannot remove: " + std::strerror(errno);
    return {};
}

} // namespace zorm
