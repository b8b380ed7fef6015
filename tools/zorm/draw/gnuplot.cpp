#include "tools/zorm/draw/gnuplot.h"

#include "tools/common/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorm {

std::string gnuplot_quoted(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "''";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            quoted += '?';
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {

// Runs gnuplot with the script on its standard input and its standard output
// on output_fd. False with spawn_error set when gnuplot could not be started.
bool run_gnuplot(const std::string& script, int output_fd, int& spawn_error, int& wait_status)
{
    int script_pipe[2];
    if (::pipe2(script_pipe, O_CLOEXEC) != 0) {
        spawn_error = errno;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, script_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    char program[] = "gnuplot";
    char* arguments[] = {program, nullptr};
    pid_t pid = 0;
    spawn_error = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(script_pipe[0]);
    if (spawn_error != 0) {
        ::close(script_pipe[1]);
        return false;
    }
    // A gnuplot that stops early closes the pipe; its exit status tells why.
    write_all(script_pipe[1], script);
    ::close(script_pipe[1]);
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

DrawOutcome draw_with_gnuplot(const std::string& script, const std::string& output_path, std::string& message)
{
    std::string temporary = output_path + ".partial-XXXXXX";
    const int output_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (output_fd < 0) {
        message = output_path + ": cannot create: " + std::strerror(errno);
        return DrawOutcome::failed;
    }
    ::fchmod(output_fd, 0644);
    int spawn_error = 0;
    int wait_status = 0;
    const bool started = run_gnuplot(script, output_fd, spawn_error, wait_status);
    struct stat written {};
    const bool has_picture = ::fstat(output_fd, &written) == 0 && written.st_size > 0;
    const bool closed = ::close(output_fd) == 0;

    DrawOutcome outcome = DrawOutcome::failed;
    if (!started && spawn_error == ENOENT) {
        message = "gnuplot not found: install the Debian package gnuplot-nox (apt-get install gnuplot-nox)";
        outcome = DrawOutcome::gnuplot_missing;
    } else if (!started) {
        message = std::string("cannot start gnuplot: ") + std::strerror(spawn_error);
    } else if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0 || !has_picture || !closed) {
        message = output_path + ": gnuplot did not draw the picture (see its messages above)";
    } else if (std::rename(temporary.c_str(), output_path.c_str()) != 0) {
        message = output_path + ": cannot write: " + std::strerror(errno);
    } else {
        return DrawOutcome::drawn;
    }
    std::remove(temporary.c_str());
    return outcome;
}

} // namespace zorm
