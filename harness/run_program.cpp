/*
 * Runs a program in a child process and gathers its output, its errors and its exit status. The
 * parent prepares the arguments, paths and, if asked for, a pseudo-terminal before it forks; the
 * child redirects its streams, applies the limits and starts the program. The parent then reads
 * the terminal or simply waits, reaps the child and collects the capture files. The deadline and
 * the stop line are watched only while a terminal is read.
 */
#include "harness/run_program.h"

#include "harness/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zorm {

namespace {

// Whether the console holds a complete line starting with `start`.
bool has_complete_line(const std::string& console, const std::string& start)
{
    // The first occurrence decides: it must open a line, and a line break must follow it. "Grid:
    // 4" does not count until its line break has arrived.
    const std::size_t at = console.find(start);
    return at != std::string::npos && (at == 0 || console[at - 1] == '\n') &&
           console.find('\n', at) != std::string::npos;
}

// A terminal whose output is not post-processed (no "\r\n"): the controller
// end, read by the test, and the end the program writes to.
struct Terminal {
    // Both ends stay -1 until opened; run_program takes a console below 0 as failure.
    int controller = -1;
    int console = -1;
};

Terminal open_terminal(std::optional<unsigned short> columns)
{
    Terminal terminal;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    terminal.controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.controller < 0 || grantpt(terminal.controller) != 0 || unlockpt(terminal.controller) != 0)
        return terminal;
    terminal.console = open(ptsname(terminal.controller), O_RDWR | O_NOCTTY);
    termios settings{};
    tcgetattr(terminal.console, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(terminal.console, TCSANOW, &settings);
    if (columns) {
        // The height is fixed at 24 rows and the pixel sizes are 0; without a column count the
        // size is left as the system made it.
        const winsize size{24, *columns, 0, 0};
        ioctl(terminal.console, TIOCSWINSZ, &size);
    }
    return terminal;
}

// Reads the terminal until the program closes it, the stop line is complete
// or the deadline passes; true when the program must be killed.
bool read_console(int controller, const RunOptions& options, ProgramRun& run)
{
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    while (true) {
        // The cast drops fractions, so 0.6 ms left counts as 0 and the run as timed out.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            return true;
        }
        pollfd wait_for{controller, POLLIN, 0};
        // A timeout and an interrupted wait both go back to the top, where the time left is
        // computed afresh, so interruptions do not extend the deadline.
        if (poll(&wait_for, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(controller, buffer, sizeof buffer);
        if (got <= 0)
            return false; // the program has ended and closed the terminal
        run.out.append(buffer, static_cast<std::size_t>(got));
        if (options.stop_after_line && has_complete_line(run.out, *options.stop_after_line))
            return true;
    }
}

// What the child of run_program needs, all of it made before the fork: after
// fork it only calls what is safe there.
struct ChildSetup {
    // The pointers in argv and envp borrow the caller's strings, which must outlive the setup.
    std::vector<char*> argv;
    std::vector<char*> envp;
    char** environment = nullptr;
    std::string folder;
    std::string output_path;
    std::string err_path;
    std::string procs;
    const RunOptions* options = nullptr;
    Terminal terminal;
};

// The child: its streams, folder and limits set, then the program started;
// it never returns.
[[noreturn]] void become_program(const ChildSetup& setup)
{
    const RunOptions& options = *setup.options;
    // The capture files are opened before chdir, so a relative path means the same file here as in
    // the parent, which reads it back.
    const int out = options.console_on_terminal ? setup.terminal.console
                                                : open(setup.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = options.console_on_terminal && options.errors_on_terminal
                        ? setup.terminal.console
                        : open(setup.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    if (options.console_on_terminal)
        close(setup.terminal.controller);
    // Names the stage under way for the message at the end; once one stage fails, the later ones
    // are skipped.
    const char* step = "chdir";
    bool ready = chdir(setup.folder.c_str()) == 0;
    if (ready && options.address_space_limit) {
        step = "setrlimit";
        // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again.
        // It stays in force across the exec.
        const rlimit limit{*options.address_space_limit, *options.address_space_limit};
        ready = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    if (ready && options.file_size_limit) {
        step = "setrlimit";
        const rlimit limit{*options.file_size_limit, *options.file_size_limit};
        // An ignored signal stays ignored across the exec: a write past the limit then fails with
        // an error the program can see, instead of killing it.
        ready = signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The process enters the group before the exec, which keeps its process id, so the program
    // runs inside the group from its first instruction.
    if (ready && !setup.procs.empty()) {
        step = "join cgroup";
        char pid_text[32] = "";
        const int length = std::snprintf(pid_text, sizeof pid_text, "%d\n", static_cast<int>(getpid()));
        const int procs_file = open(setup.procs.c_str(), O_WRONLY);
        ready = procs_file >= 0 && write(procs_file, pid_text, static_cast<std::size_t>(length)) == length;
    }
    if (ready) {
        step = "exec";
        execvpe(setup.argv[0], setup.argv.data(), setup.environment);
    }
    // Reached only when a stage or the exec itself failed. Descriptor 2 is already redirected, so
    // the message arrives where the program's errors would.
    dprintf(2, "test harness could not %s: %s\n", step, std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed a second time.
    _exit(127);
}

// The arguments must not be empty, since the first one names the program. Both pointer lists end
// with a null pointer, as execvpe requires.
ChildSetup child_setup(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                       const RunOptions& options, const std::string& out_path, const std::string& err_path)
{
    ChildSetup setup;
    setup.argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        setup.argv.push_back(const_cast<char*>(argument.c_str()));
    setup.argv.push_back(nullptr);
    setup.envp.reserve(options.environment.size() + 1);
    for (const std::string& variable : options.environment)
        setup.envp.push_back(const_cast<char*>(variable.c_str()));
    setup.envp.push_back(nullptr);
    // An empty list means the harness's own environment, not none. Otherwise this points into the
    // buffer of envp, which survives a move of the setup but would not follow a copy.
    setup.environment = options.environment.empty() ? environ : setup.envp.data();
    setup.folder = folder.string();
    setup.output_path = options.standard_output ? options.standard_output->string() : out_path;
    setup.err_path = err_path;
    setup.procs = options.cgroup_procs ? options.cgroup_procs->string() : "";
    setup.options = &options;
    return setup;
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                       const RunOptions& options)
{
    ProgramRun run;
    // The capture files lie beside the folder, not in it, so the program does not find them among
    // its own files. Runs at the same time need different folders.
    const std::string out_path = folder.string() + ".stdout";
    const std::string err_path = folder.string() + ".stderr";
    ChildSetup setup = child_setup(arguments, folder, options, out_path, err_path);
    if (options.console_on_terminal) {
        setup.terminal = open_terminal(options.terminal_columns);
        if (setup.terminal.console < 0) {
            run.err = std::string("test harness: no pseudo-terminal: ") + std::strerror(errno);
            return run;
        }
    }

    const pid_t child = fork();
    if (child == 0)
        become_program(setup);

    bool kill_it = false;
    if (options.console_on_terminal) {
        // The parent must drop its copy of the console end: while any copy is open, the terminal
        // does not report that the program has closed it, and read_console would wait until the
        // deadline.
        close(setup.terminal.console);
        if (child > 0)
            kill_it = read_console(setup.terminal.controller, options, run);
        close(setup.terminal.controller);
    }
    if (child < 0)
        return run;
    // The kill must come before waitpid, which would otherwise wait for a program that may never
    // end.
    if (kill_it)
        kill(child, SIGKILL);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    // A program ended by a signal gives -1, and so does one killed here after its stop line or
    // deadline.
    run.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    // Terminal output is already in run.out; output sent to a file the caller named is left there,
    // and run.out stays empty.
    if (!options.console_on_terminal && !options.standard_output)
        run.out = read_file(out_path);
    run.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}

} // namespace zorm
