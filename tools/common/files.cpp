#include "tools/common/files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorm {

Checked<std::string> read_whole_file(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {.problem = path + ": cannot open: " + std::strerror(errno)};
    std::string text;
    std::array<char, 65536> buffer;
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        text.append(buffer.data(), count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return {.problem = path + ": cannot read"};
    return {std::move(text)};
}

bool write_all(int fd, std::string_view text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

Problem replace_file(const std::string& path, const std::function<Problem(int fd)>& fill)
{
    std::string temporary = path + ".partial-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return path + ": cannot create: " + std::strerror(errno);
    ::fchmod(fd, 0644);
    Problem problem = fill(fd);
    // A full disk can show only when the file is closed.
    if (::close(fd) != 0 && problem.empty())
        problem = path + ": cannot write: " + std::strerror(errno);
    if (problem.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        problem = path + ": cannot write: " + std::strerror(errno);
    if (!problem.empty())
        std::remove(temporary.c_str());
    return problem;
}

Problem write_file_atomically(const std::string& path, std::string_view text)
{
    return replace_file(path, [&](int fd) -> Problem {
        if (!write_all(fd, text))
            return path + ": cannot write: " + std::strerror(errno);
        return {};
    });
}

} // namespace zorm
