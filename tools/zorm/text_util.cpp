/*
 * Stateless helpers for reading and writing whole files and for shaping text. Failures come back
 * as values: an absent optional from the reader, a message from the writer. The writer fills a
 * temporary file and renames it only after a successful close, so path holds either its former
 * content or the complete new text.
 */
#include "tools/zorm/text_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

std::optional<std::string> read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Reads to the end without asking for a size first, since files such as those under /proc
    // report a size of zero.
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return text;
}

// The result is a view into the caller's characters and must not outlive them. Empty or all-blank
// text gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string figure(double value, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string format_bytes(double bytes)
{
    const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    // 5500000000 is divided three times and becomes 5.5 with unit GB. The bound of 4 keeps larger
    // figures in TB, the last unit.
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : bytes < 10.0 ? "%.2f %s" : bytes < 100.0 ? "%.1f %s" : "%.0f %s",
                  bytes, units[unit]);
    return text;
}

std::string wrapped_text(std::string_view text, std::size_t width)
{
    std::string result;
    std::size_t line_length = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (!word.empty()) {
            // The 1 is the joining space: with width 10, words of 4 and 5 characters share a line
            // exactly. Lengths are counted in bytes.
            if (line_length > 0 && line_length + 1 + word.size() > width) {
                result += '\n';
                line_length = 0;
            }
            if (line_length > 0) {
                result += ' ';
                ++line_length;
            }
            result += word;
            line_length += word.size();
        }
        if (end < text.size() && text[end] == '\n') {
            result += '\n';
            line_length = 0;
        }
        start = end + 1;
    }
    return result;
}

std::string write_file_atomically(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".partial-XXXXXX";
    // mkostemp fills in the X's in place, so temporary then holds the real name. It creates the
    // file readable by its owner alone, hence the fchmod that follows.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return path + ": cannot create: " + std::strerror(errno);
    ::fchmod(fd, 0644);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        std::remove(temporary.c_str());
        return path + ": cannot write: " + std::strerror(errno);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved at once because fclose may overwrite errno. The close is checked too, as buffered text
    // may fail to reach the disk only then.
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string problem = path + ": cannot write: " + std::strerror(written ? errno : write_error);
        std::remove(temporary.c_str());
        return problem;
    }
    return {};
}
