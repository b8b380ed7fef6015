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

Checked<PictureFormat> picture_format_of(const std::string& path)
{
    if (path.ends_with(".png"))
        return {PictureFormat::png};
    if (path.ends_with(".svg"))
        return {PictureFormat::svg};
    return {.problem = path + ": the picture's name must end in .png or .svg"};
}

std::string script_header(const Picture& picture)
{
    const char* terminal = picture.format == PictureFormat::svg ? "svg" : "pngcairo";
    // Without "set output" gnuplot writes the picture to its standard output.
    return "set terminal " + std::string(terminal) + " size " + std::to_string(picture.width) + "," +
           std::to_string(picture.height) + " noenhanced font 'sans,10'\n"
           "set logscale x 10\n"
           "set format x '%.0s %cB'\n"
           "set grid\n";
}

std::string gnuplot_number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string data_block(const std::string& name, const std::vector<std::pair<double, double>>& points)
{
    std::string block = name + " << EOD\n";
    for (const auto& [x, y] : points)
        block += gnuplot_number(x) + " " + gnuplot_number(y) + "\n";
    return block + "EOD\n";
}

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

struct GnuplotRun {
    int spawn_error = 0; // errno of starting it; 0 when it ran
    int wait_status = 0;
};

// Runs gnuplot with the script on its standard input and its standard output
// on output_fd.
GnuplotRun run_gnuplot(const std::string& script, int output_fd)
{
    GnuplotRun run;
    int script_pipe[2];
    if (::pipe2(script_pipe, O_CLOEXEC) != 0) {
        run.spawn_error = errno;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, script_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    char program[] = "gnuplot";
    char* arguments[] = {program, nullptr};
    pid_t pid = 0;
    run.spawn_error = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(script_pipe[0]);
    if (run.spawn_error != 0) {
        ::close(script_pipe[1]);
        return run;
    }
    // A gnuplot that stops early closes the pipe; its exit status tells why.
    write_all(script_pipe[1], script);
    ::close(script_pipe[1]);
    while (::waitpid(pid, &run.wait_status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

} // namespace

Problem draw_with_gnuplot(const std::string& script, const std::string& output_path)
{
    return replace_file(output_path, [&](int output_fd) -> Problem {
        const GnuplotRun run = run_gnuplot(script, output_fd);
        if (run.spawn_error == ENOENT)
            return "gnuplot not found: install the Debian package gnuplot-nox (apt-get install gnuplot-nox)";
        if (run.spawn_error != 0)
            return std::string("cannot start gnuplot: ") + std::strerror(run.spawn_error);
        struct stat written {};
        const bool has_picture = ::fstat(output_fd, &written) == 0 && written.st_size > 0;
        if (!WIFEXITED(run.wait_status) || WEXITSTATUS(run.wait_status) != 0 || !has_picture)
            return output_path + ": gnuplot did not draw the picture (see its messages above)";
        return {};
    });
}

} // namespace zorm
