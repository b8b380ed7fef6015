// Checks the root qemu-user runs a cross build's programs in: the loader and
// the C library this program was given must be of one build of glibc, whose
// loader runs only its own build's C library (with another, every child of
// fork() loops for ever or crashes before its first system call), and a
// forked child must write and end. Prints what it found; exit status 0 for
// a consistent root, 1 with the reason otherwise, at once where the builds
// differ and within fork_deadline where the child never writes.
// --fork-only leaves the comparison of the builds out, so that a test can
// show the fork failing too.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gnu/libc-version.h>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorm {

namespace {

// Far beyond what a healthy fork takes under emulation.
constexpr std::chrono::seconds fork_deadline{10};

std::string read_whole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The file mapped at the address, from /proc/self/maps, which qemu-user
// fills with the guest's mappings named by this machine's paths (links
// resolved); empty when none is.
std::string file_mapped_at(std::uintptr_t address)
{
    std::istringstream maps(read_whole("/proc/self/maps"));
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &path_at) < 2 || path_at == 0)
            continue;
        if (address >= start && address < end)
            return line.substr(static_cast<std::size_t>(path_at));
    }
    return {};
}

// glibc's build as its banner names it, such as "(Debian GLIBC 2.36-8)
// stable release version 2.36.": the loader's banner ("ld.so (...) ...")
// and the C library's ("GNU C Library (...) ...") say the same of one
// build. Empty when the file holds none.
std::string glibc_build(const std::string& path)
{
    const std::string bytes = read_whole(path);
    const std::size_t marker = bytes.find(" release version ");
    if (marker == std::string::npos)
        return {};
    const std::size_t open = bytes.rfind('(', marker);
    const std::size_t end = bytes.find_first_of(std::string_view("\n\0", 2), marker);
    if (open == std::string::npos || end == std::string::npos)
        return {};
    return bytes.substr(open, end - open);
}

// Forks a child that writes one byte and ends; empty when it did, else what
// became of it.
std::string fork_problem()
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::string("no pipe: ") + std::strerror(errno);
    const pid_t child = fork();
    if (child < 0)
        return std::string("fork failed: ") + std::strerror(errno);
    if (child == 0) {
        const bool written = write(pipe_ends[1], "1", 1) == 1;
        _exit(written ? 0 : 1);
    }
    close(pipe_ends[1]);
    pollfd wait_for{pipe_ends[0], POLLIN, 0};
    const int deadline_ms = static_cast<int>(std::chrono::milliseconds(fork_deadline).count());
    int ready = 0;
    while ((ready = poll(&wait_for, 1, deadline_ms)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    const bool wrote = ready > 0 && read(pipe_ends[0], &byte, 1) == 1;
    close(pipe_ends[0]);
    if (ready == 0)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ready == 0)
        return "the child of fork() wrote nothing within " + std::to_string(fork_deadline.count()) + " s";
    if (WIFSIGNALED(status))
        return "the child of fork() was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (!wrote || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child of fork() ended with status " + std::to_string(WEXITSTATUS(status)) + " without writing";
    return {};
}

} // namespace

} // namespace zorm

int main(int argc, char** argv)
{
    using namespace zorm;
    const bool fork_only = argc > 1 && std::string_view(argv[1]) == "--fork-only";
    const std::string loader = file_mapped_at(getauxval(AT_BASE));
    const std::string libc = file_mapped_at(reinterpret_cast<std::uintptr_t>(&gnu_get_libc_version));
    const std::string loader_build = glibc_build(loader);
    const std::string libc_build = glibc_build(libc);
    std::printf("loader: %s, %s\nC library: %s, %s\n", loader.c_str(),
                loader_build.empty() ? "build unknown" : loader_build.c_str(), libc.c_str(),
                libc_build.empty() ? "build unknown" : libc_build.c_str());
    if (!fork_only && !loader_build.empty() && !libc_build.empty() && loader_build != libc_build) {
        std::printf("inconsistent root: the loader and the C library are of different builds of glibc, and a loader "
                    "runs only its own build's C library (every child of fork() would hang or crash)\n");
        return 1;
    }
    if (const std::string problem = fork_problem(); !problem.empty()) {
        std::printf("inconsistent root: %s\n", problem.c_str());
        return 1;
    }
    std::printf("consistent root: one build of glibc, and a child of fork() wrote and ended\n");
    return 0;
}
