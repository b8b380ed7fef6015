#include "tools/common/files.h"

#include "tools/common/text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zorm {

std::string file_kind(mode_t mode)
{
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

std::string beyond_read_limit()
{
    return "larger than " + whole_bytes_text(read_limit_bytes) + ", more than any file zorm reads may hold";
}

namespace {

std::string cannot(const char* what, const std::string& path, const std::string& reason)
{
    return shown_text(path) + ": cannot " + what + ": " + reason;
}

std::string not_regular(const mode_t mode)
{
    return file_kind(mode) + ", not a regular file";
}

} // namespace

Checked<std::string> read_whole_file(const std::string& path)
{
    // The kind is known before the file is opened: opening a FIFO waits for
    // a writer, and a device may do anything when opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {.problem = cannot("open", path, std::strerror(errno))};
    if (!S_ISREG(status.st_mode))
        return {.problem = cannot("read", path, not_regular(status.st_mode))};
    // Non-blocking, should the name have become a FIFO meanwhile; a regular
    // file reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {.problem = cannot("open", path, std::strerror(errno))};
    Checked<std::string> read;
    if (::fstat(fd, &status) != 0) {
        read.problem = cannot("read", path, std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        read.problem = cannot("read", path, not_regular(status.st_mode));
    } else if (static_cast<std::uintmax_t>(status.st_size) > read_limit_bytes) {
        read.problem = cannot("read", path, beyond_read_limit());
    } else {
        // Files of /proc and /sys say they are empty, and a file may grow
        // while it is read: the limit holds for what is read, too.
        std::string text;
        std::array<char, 65536> buffer;
        try {
            while (read.problem.empty()) {
                const ssize_t count = ::read(fd, buffer.data(), buffer.size());
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0)
                    read.problem = cannot("read", path, std::strerror(errno));
                else if (count == 0)
                    break;
                else if (text.size() + static_cast<std::size_t>(count) > read_limit_bytes)
                    read.problem = cannot("read", path, beyond_read_limit());
                else
                    text.append(buffer.data(), static_cast<std::size_t>(count));
            }
        } catch (const std::bad_alloc&) {
            read.problem = cannot("read", path, "not enough memory to hold it");
        }
        if (read.problem.empty())
            read.value = std::move(text);
    }
    ::close(fd);
    return read;
}

bool write_all(int fd, std::string_view text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0)
            errno = EIO; // no room, and no reason given
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

Problem check_replaceable(const std::string& path)
{
    struct stat status {};
    // lstat: a symbolic link is refused itself, whatever it points at. A
    // path that cannot be looked at is left to the writing to report.
    if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return shown_text(path) + ": not replaced: " + not_regular(status.st_mode);
}

Problem check_not_an_input(const std::string& output, const std::vector<std::string>& inputs)
{
    struct stat written {};
    if (::stat(output.c_str(), &written) != 0)
        return {};
    for (const std::string& input : inputs) {
        struct stat read {};
        if (::stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev && read.st_ino == written.st_ino)
            return shown_text(output) + ": not replaced: it is " + shown_text(input) + ", which the command reads";
    }
    return {};
}

Problem replace_file(const std::string& path, const std::function<Problem(int fd)>& fill)
{
    if (Problem refused = check_replaceable(path); !refused.empty())
        return refused;
    std::string temporary = path + ".partial-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return cannot("create", path, std::strerror(errno));
    ::fchmod(fd, 0644);
    Problem problem = fill(fd);
    // A full disk or a failing device may show only once the data reach it.
    if (problem.empty() && ::fsync(fd) != 0)
        problem = cannot("write", path, std::strerror(errno));
    if (::close(fd) != 0 && problem.empty())
        problem = cannot("write", path, std::strerror(errno));
    if (problem.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        problem = cannot("write", path, std::strerror(errno));
    if (!problem.empty())
        std::remove(temporary.c_str());
    return problem;
}

Problem write_file_atomically(const std::string& path, std::string_view text)
{
    return replace_file(path, [&](int fd) -> Problem {
        if (!write_all(fd, text))
            return cannot("write", path, std::strerror(errno));
        return {};
    });
}

} // namespace zorm
