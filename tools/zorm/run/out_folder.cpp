#include "tools/zorm/run/out_folder.h"

#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

namespace {

// Every file a run of the plan writes in the output folder: result.json and
// system.txt, which are replaced, first; then those an earlier run's would be
// removed.
std::vector<std::string> planned_files(const RunPlan& plan)
{
    const std::filesystem::path out(plan.out);
    std::vector<std::string> files = {(out / "result.json").string(), (out / "system.txt").string(),
                                      (out / "quips.png").string()};
    for (const RunSlot& slot : run_sequence(plan.settings))
        for (const char* name : {results_name, console_file_name})
            files.push_back((out / run_folder_name(slot.program, slot.run, slot.side) / name).string());
    return files;
}

// Why a run folder an earlier run left cannot be removed: it is no folder
// (nor is its program's), or it holds what zorm run did not write there.
Problem check_earlier_run_folder(const std::filesystem::path& folder)
{
    for (const std::filesystem::path& level : {folder.parent_path(), folder}) {
        struct stat status {};
        if (::lstat(level.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            return shown_text(level.string()) + ": not used: " + file_kind(status.st_mode) + ", not a folder";
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name != results_name && name != console_file_name)
            return shown_text(folder.string()) + ": not used: it holds " + shown_text(name) +
                   ", which zorm run did not write; move it away or choose another --out";
    }
    return {};
}

} // namespace

Problem clear_out_folder(const RunPlan& plan)
{
    const std::filesystem::path out(plan.out);
    std::vector<std::filesystem::path> folders;
    for (const RunSlot& slot : run_sequence(plan.settings)) {
        folders.push_back(out / run_folder_name(slot.program, slot.run, slot.side));
        if (Problem refused = check_earlier_run_folder(folders.back()); !refused.empty())
            return refused;
    }
    const std::vector<std::string> files = planned_files(plan);
    for (const std::string& path : files)
        if (Problem refused = check_replaceable(path); !refused.empty())
            return refused;
    for (auto path = files.begin() + 2; path != files.end(); ++path)
        if (::unlink(path->c_str()) != 0 && errno != ENOENT)
            return shown_text(*path) + ": cannot remove: " + std::strerror(errno);
    for (const std::filesystem::path& folder : folders)
        if (::rmdir(folder.c_str()) != 0 && errno != ENOENT)
            return shown_text(folder.string()) + ": cannot remove: " + std::strerror(errno);
    return {};
}

Problem check_outputs_are_not_programs(const RunPlan& plan)
{
    std::vector<std::string> programs;
    for (const Binary& binary : plan.binaries)
        programs.push_back(binary.path);
    for (const std::string& path : planned_files(plan))
        if (Problem refused = check_not_an_input(path, programs); !refused.empty())
            return refused;
    return {};
}

namespace {

// A folder made here, or one that must be a folder already: never a link.
Problem make_folder(const std::filesystem::path& folder, bool may_exist)
{
    if (::mkdir(folder.c_str(), 0755) == 0)
        return {};
    const int error = errno;
    struct stat status {};
    if (error != EEXIST || ::lstat(folder.c_str(), &status) != 0)
        return shown_text(folder.string()) + ": cannot make it: " + std::strerror(error);
    if (!S_ISDIR(status.st_mode))
        return shown_text(folder.string()) + ": not used: " + file_kind(status.st_mode) + ", not a folder";
    if (!may_exist)
        return shown_text(folder.string()) +
               ": not used: it appeared while the runs went on, and zorm run makes each run's folder itself";
    return {};
}

bool is_empty_folder(int fd)
{
    DIR* entries = ::fdopendir(::dup(fd));
    if (entries == nullptr)
        return false;
    int count = 0;
    while (const dirent* entry = ::readdir(entries))
        count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    ::closedir(entries);
    return count == 0;
}

} // namespace

Checked<int> make_run_folder(const std::string& out, const std::string& folder_name)
{
    const std::filesystem::path folder = std::filesystem::path(out) / folder_name;
    for (const auto& [level, may_exist] : {std::pair{folder.parent_path(), true}, std::pair{folder, false}})
        if (Problem problem = make_folder(level, may_exist); !problem.empty())
            return {.problem = problem};
    // Opened as the folder made: a link swapped in since is not followed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {.problem = shown_text(folder.string()) + ": cannot open it: " + std::strerror(errno)};
    if (!is_empty_folder(fd)) {
        ::close(fd);
        return {.problem = shown_text(folder.string()) + ": not used: something was put in it as it was made"};
    }
    return {fd};
}

} // namespace zorm
