/*
 * Finds the processes that can still write to a pipe by matching its inode against the descriptor
 * links in /proc. pipe_writers first asks the pipe itself whether a search is needed, then walks
 * the numeric entries, using state_of to pass over zombies and the ended group and writes_to to
 * test each descriptor. Processes may exit during the walk, so one whose files cannot be read is
 * skipped rather than reported as an error.
 */
#include "tools/zorm/run/console_holders.h"

#include "tools/common/files.h"
#include "tools/common/text.h"

#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorm {

namespace {

// A process's state and process group, from /proc/PID/stat; none once it is gone.
struct ProcessState {
    char state = '?';
    long group = 0;
};

std::optional<ProcessState> state_of(const std::filesystem::path& process)
{
    const Checked<std::string> stat = read_whole_file((process / "stat").string());
    // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
    const std::size_t name_end = stat.value ? stat.value->rfind(')') : std::string::npos;
    // Ensures that rest holds at least two characters, so front() and the search from index 2 are
    // valid.
    if (name_end == std::string::npos || name_end + 4 > stat.value->size())
        return std::nullopt;
    const std::string_view rest = std::string_view(*stat.value).substr(name_end + 2);
    ProcessState state{rest.front(), 0};
    // Index 2 is where ppid begins: in "S 1 4200 ..." the next space is at 3, and the group 4200
    // is parsed from 4.
    const std::size_t parent_end = rest.find(' ', 2);
    if (parent_end == std::string_view::npos)
        return std::nullopt;
    std::from_chars(rest.data() + parent_end + 1, rest.data() + rest.size(), state.group);
    return state;
}

// Whether the descriptor of the process is the pipe, opened for writing.
bool writes_to(const std::filesystem::path& process, const std::string& descriptor, const std::string& pipe_name)
{
    std::error_code error;
    if (std::filesystem::read_symlink(process / "fd" / descriptor, error).string() != pipe_name || error)
        return false;
    // Both ends of a pipe have the same link text, so only the open flags tell a writer from a
    // reader.
    const Checked<std::string> info = read_whole_file((process / "fdinfo" / descriptor).string());
    const std::size_t flags = info.value ? info.value->find("flags:") : std::string::npos;
    if (flags == std::string::npos)
        return false;
    // The flags are octal: "flags:\t0100001" gives an access mode of 1, O_WRONLY. from_chars does
    // not skip blanks, so the tab must go first; it stops at the newline.
    const std::string_view digits = trimmed(std::string_view(*info.value).substr(flags + 6, 16));
    unsigned flags_value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), flags_value, 8);
    return (flags_value & O_ACCMODE) != O_RDONLY;
}

} // namespace

std::vector<HoldingProcess> pipe_writers(int read_fd, pid_t ended_group)
{
    // With no writer left the pipe hangs up: nothing to look for.
    pollfd pipe{read_fd, POLLIN, 0};
    // The zero timeout only samples the pipe. With bytes still unread, the search goes on even
    // after a hang-up.
    if (::poll(&pipe, 1, 0) == 1 && (pipe.revents & POLLHUP) != 0 && (pipe.revents & POLLIN) == 0)
        return {};
    struct stat status {};
    if (::fstat(read_fd, &status) != 0)
        return {};
    const std::string pipe_name = "pipe:[" + std::to_string(status.st_ino) + "]";
    std::vector<HoldingProcess> writers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        // Digits only also means that std::stol below can parse the name.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid()))
            continue;
        const std::optional<ProcessState> state = state_of(entry.path());
        // A zombie has already closed its descriptors. end_program reaps the program only after
        // this call, so its group number cannot have passed to another group.
        if (!state || state->state == 'Z' || state->group == ended_group)
            continue;
        std::error_code unreadable; // another user's process
        // If the folder cannot be opened, the iterator starts at its end and the process is
        // skipped.
        for (const auto& descriptor : std::filesystem::directory_iterator(entry.path() / "fd", unreadable)) {
            if (!writes_to(entry.path(), descriptor.path().filename().string(), pipe_name))
                continue;
            const Checked<std::string> name = read_whole_file((entry.path() / "comm").string());
            writers.push_back({static_cast<pid_t>(std::stol(pid)), shown_text(trimmed(name.value.value_or("?")))});
            // One match is enough: a process with the pipe on both stdout and stderr is listed
            // once.
            break;
        }
    }
    return writers;
}

std::string processes_text(const std::vector<HoldingProcess>& processes)
{
    std::vector<std::string> texts;
    texts.reserve(processes.size());
    for (const HoldingProcess& process : processes)
        texts.push_back("process " + std::to_string(process.pid) + " (" + process.name + ") in /proc/" +
                        std::to_string(process.pid));
    return joined(texts, ", ");
}

} // namespace zorm
