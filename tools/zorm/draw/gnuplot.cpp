#include "tools/zorm/draw/gnuplot.h"

#include "tools/common/files.h"
#include "tools/common/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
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
           std::to_string(picture.height) + " noenhanced font 'sans,10'\nset grid\n";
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
    for (const char c : shown_text(text)) {
        if (c == '\'')
            quoted += "''";
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {

struct GnuplotRun {
    int spawn_error = 0; // errno of starting it; 0 when it ran
    int wait_status = 0;
    int write_error = 0; // errno of copying the picture; 0 when all of it was written
    std::size_t picture_bytes = 0;
};

// Runs gnuplot with the script on its standard input and copies what it
// writes to its standard output into output_fd. The script lies in a file
// of its own in memory, so that gnuplot reading it and zorm reading the
// picture never wait for each other.
GnuplotRun run_gnuplot(const std::string& script, int output_fd)
{
    GnuplotRun run;
    const int script_fd = ::memfd_create("gnuplot-script", MFD_CLOEXEC);
    if (script_fd < 0 || !write_all(script_fd, script) || ::lseek(script_fd, 0, SEEK_SET) != 0) {
        run.spawn_error = errno;
        if (script_fd >= 0)
            ::close(script_fd);
        return run;
    }
    int picture_pipe[2];
    if (::pipe2(picture_pipe, O_CLOEXEC) != 0) {
        run.spawn_error = errno;
        ::close(script_fd);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, script_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, picture_pipe[1], STDOUT_FILENO);
    char program[] = "gnuplot";
    char* arguments[] = {program, nullptr};
    pid_t pid = 0;
    run.spawn_error = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(script_fd);
    ::close(picture_pipe[1]);
    if (run.spawn_error == 0) {
        char buffer[65536];
        while (true) {
            const ssize_t count = ::read(picture_pipe[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            if (!write_all(output_fd, {buffer, static_cast<std::size_t>(count)})) {
                // Closing the pipe ends a gnuplot that still writes.
                run.write_error = errno;
                break;
            }
            run.picture_bytes += static_cast<std::size_t>(count);
        }
    }
    ::close(picture_pipe[0]);
    if (run.spawn_error == 0) {
        while (::waitpid(pid, &run.wait_status, 0) < 0 && errno == EINTR) {
        }
    }
    return run;
}

// Why a gnuplot run drew nothing, empty when it drew a picture.
Problem gnuplot_problem(const GnuplotRun& run, const std::string& picture_name)
{
    if (run.spawn_error == ENOENT)
        return {"gnuplot not found: install the Debian package gnuplot-nox (apt-get install gnuplot-nox)",
                ProblemKind::gnuplot_missing};
    if (run.spawn_error != 0)
        return std::string("cannot start gnuplot: ") + std::strerror(run.spawn_error);
    if (run.write_error != 0)
        return shown_text(picture_name) + ": cannot write: " + std::strerror(run.write_error);
    if (!WIFEXITED(run.wait_status) || WEXITSTATUS(run.wait_status) != 0 || run.picture_bytes == 0)
        return shown_text(picture_name) + ": gnuplot did not draw the picture (see its messages above)";
    return {};
}

// The script's picture, gathered in a file of its own in memory and read
// back whole; the problem names the picture so.
Checked<std::string> drawn_picture(const std::string& script, const std::string& picture_name)
{
    const int output_fd = ::memfd_create("zorm-picture", MFD_CLOEXEC);
    if (output_fd < 0)
        return {.problem = std::string("cannot hold the picture: ") + std::strerror(errno)};
    const Problem problem = gnuplot_problem(run_gnuplot(script, output_fd), picture_name);
    Checked<std::string> picture = problem.empty() ? read_whole_file("/proc/self/fd/" + std::to_string(output_fd))
                                                   : Checked<std::string>{.problem = problem};
    ::close(output_fd);
    return picture;
}

// The end of what starts at svg[at]: a CDATA section or a comment, which
// hold text as it is, or a tag, whose quoted values may hold '>'.
std::size_t markup_end(std::string_view svg, std::size_t at)
{
    for (const auto& [start, end] : {std::pair{"<![CDATA[", "]]>"}, std::pair{"<!--", "-->"}})
        if (svg.substr(at).starts_with(start)) {
            const std::size_t found = svg.find(end, at);
            return found == std::string_view::npos ? svg.size() : found + std::string_view(end).size();
        }
    char quote = 0;
    for (std::size_t i = at + 1; i < svg.size(); ++i) {
        if (quote == 0 && svg[i] == '>')
            return i + 1;
        if (svg[i] == '"' || svg[i] == '\'')
            quote = quote == 0 ? svg[i] : quote == svg[i] ? 0 : quote;
    }
    return svg.size();
}

} // namespace

std::string svg_with_texts_escaped(std::string_view svg)
{
    std::string escaped;
    escaped.reserve(svg.size());
    std::size_t i = 0;
    while (i < svg.size()) {
        if (svg[i] == '<') {
            const std::size_t end = markup_end(svg, i);
            escaped.append(svg.substr(i, end - i));
            i = end;
            continue;
        }
        escaped += svg[i] == '>' ? std::string_view("&gt;") : svg.substr(i, 1);
        ++i;
    }
    return escaped;
}

Problem draw_with_gnuplot(const std::string& script, const std::string& output_path)
{
    if (Problem refused = check_replaceable(output_path); !refused.empty())
        return refused;
    const Checked<std::string> picture = drawn_picture(script, output_path);
    if (!picture.value)
        return picture.problem;
    const Checked<PictureFormat> format = picture_format_of(output_path);
    return write_file_atomically(
        output_path, format.value == PictureFormat::svg ? svg_with_texts_escaped(*picture.value) : *picture.value);
}

Checked<std::string> picture_from_gnuplot(const std::string& script)
{
    Checked<std::string> picture = drawn_picture(script, "the picture");
    if (picture.value)
        picture.value = svg_with_texts_escaped(*picture.value);
    return picture;
}

} // namespace zorm
