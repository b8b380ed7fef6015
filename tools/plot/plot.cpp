/*
 * Turns curves into a gnuplot script held in memory, feeds it to a gnuplot process through a pipe,
 * and puts the picture in place under its final name. plot_script makes the text, with the data
 * ahead of the plot command that refers to it; draw_with_gnuplot owns the temporary file and
 * run_gnuplot the pipe and the process. The caller must ignore SIGPIPE, or a gnuplot that exits
 * early would end this program during the write.
 */
#include "tools/plot/plot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// "it's" becomes 'it''s'. The cast to unsigned char matters where char is signed: the bytes of a
// UTF-8 character would be negative there, so below 0x20, and turn into '?'.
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

std::string curve_title(const Curve& curve)
{
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.0lf", curve.net_quips);
    return curve.label + ": " + figure + " net QUIPS";
}

std::string plot_script(const std::vector<Curve>& curves, const Picture& picture)
{
    // noenhanced, below, keeps gnuplot from reading '_' or '^' in a label as markup for subscripts
    // and superscripts.
    const char* terminal = picture.format == PictureFormat::svg ? "svg" : "pngcairo";
    std::string script = "set terminal " + std::string(terminal) + " size " + std::to_string(picture.width) + "," +
                         std::to_string(picture.height) + " noenhanced font 'sans,10'\n";
    // Without "set output" gnuplot writes the picture to its standard output.
    script += "set title 'QUIPS against memory'\n"
              "set xlabel 'Memory (bytes, logarithmic scale)'\n"
              "set ylabel 'QUIPS'\n"
              "set logscale x 10\n"
              "set format x '%.0s %cB'\n"
              "set format y '%.0s %c'\n"
              "set yrange [0:*]\n"
              "set grid\n"
              "set key top right box opaque\n";
    // A double printed with %.17g takes at most 24 characters, so two of them with the blank and
    // the line break fit easily.
    char row[96];
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // The blocks are named by index, $curve0, $curve1 and so on, so labels that are equal or
        // hold odd characters cannot upset the script.
        script += "$curve" + std::to_string(i) + " << EOD\n";
        for (const ResultsLine& line : curves[i].lines) {
            // Seventeen significant digits give a double back exactly when read again.
            std::snprintf(row, sizeof row, "%.17g %.17g\n", line.memory, line.quips);
            script += row;
        }
        script += "EOD\n";
    }
    script += "plot";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // All curves belong to one plot command, since a second one would start a new picture; the
        // backslash carries the command on to the next line.
        script += (i == 0 ? " " : ", \\\n     ");
        script += "$curve" + std::to_string(i) + " using 1:2 with linespoints pointtype 7 pointsize 0.6 title " +
                  gnuplot_quoted(curve_title(curves[i]));
    }
    return script + "\n";
}

namespace {

// write may take only part of the text, as when the pipe is full, so the loop goes on from what
// was taken. An interrupted call is repeated; any other error ends it with false.
bool write_all(int fd, const std::string& text)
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

// Runs gnuplot with the script on its standard input and its standard output
// on output_fd. False with spawn_error set when gnuplot could not be started.
bool run_gnuplot(const std::string& script, int output_fd, int& spawn_error, int& wait_status)
{
    int script_pipe[2];
    // Close-on-exec keeps gnuplot from inheriting the pipe's write end. With its own copy open it
    // would never see the end of its input. The copies made by adddup2 below do not carry the
    // flag, so they survive the exec.
    if (::pipe2(script_pipe, O_CLOEXEC) != 0) {
        spawn_error = errno;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, script_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    char program[] = "gnuplot";
    // Without arguments gnuplot reads its commands from standard input.
    char* arguments[] = {program, nullptr};
    pid_t pid = 0;
    spawn_error = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    // This process also drops its read end before writing, so that gnuplot holds the only one and
    // its exit makes the write fail instead of blocking.
    posix_spawn_file_actions_destroy(&actions);
    ::close(script_pipe[0]);
    if (spawn_error != 0) {
        ::close(script_pipe[1]);
        return false;
    }
    // A gnuplot that stops early closes the pipe; its exit status tells why.
    write_all(script_pipe[1], script);
    ::close(script_pipe[1]);
    // The write end must be closed before this wait: gnuplot reads until its input ends, and each
    // process would otherwise wait for the other.
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

DrawOutcome draw_with_gnuplot(const std::string& script, const std::string& output_path, std::string& message)
{
    // The temporary file lies in the picture's own folder, so the rename stays within one file
    // system and replaces an older picture in one step. mkostemp writes the final name over the
    // X's and makes the file private to its owner, hence the fchmod.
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
    // An exit status of 0 is not enough: the file must hold something, and close must succeed, as
    // some file systems report a failed write only then.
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
    // Each failure after the file was created ends here, so no partial file stays behind and an
    // older picture is left untouched.
    std::remove(temporary.c_str());
    return outcome;
}
