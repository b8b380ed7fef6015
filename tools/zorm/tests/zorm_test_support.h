// Shared by zorm's tests: a folder of stand-ins under the programs' names,
// zorm run started with the stand-in's behaviour in its environment, in the
// foreground or in the background, and the processes a run leaves, found by
// their process group.
#pragma once

#include "core/element_types.h"
#include "harness/files.h"
#include "harness/run_program.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

namespace zorm {

// Links to the stand-in, named after each program.
inline std::filesystem::path make_standins(const ScratchFolder& folder)
{
    const std::filesystem::path programs = folder.path / "programs";
    std::filesystem::create_directories(programs);
    for (const std::string_view name : program_names)
        std::filesystem::create_symlink(ZORM_STANDIN, programs / std::string(name));
    return programs;
}

// replay_folder: where the "replay" behaviour takes its RESULTS and console.txt.
inline std::vector<std::string> standin_environment(const std::string& behaviours,
                                                    const std::string& replay_folder = "")
{
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path == nullptr ? "/usr/bin:/bin" : path), "ZORM_STANDIN=" + behaviours,
            "ZORM_STANDIN_REPLAY=" + replay_folder};
}

// The text with "OUT" and "PROGRAMS" standing for a test's output folder and
// its folder of stand-ins.
inline std::string with_folders(std::string text, const std::filesystem::path& out,
                                const std::filesystem::path& programs)
{
    for (const auto& [token, value] :
         {std::pair{std::string("OUT"), out.string()}, std::pair{std::string("PROGRAMS"), programs.string()}})
        if (const std::size_t at = text.find(token); at != std::string::npos)
            text.replace(at, token.size(), value);
    return text;
}

inline std::vector<std::string> zorm_command(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {ZORM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Far beyond anything the tests wait for: only guards against a hang.
inline constexpr std::chrono::seconds hang_guard{60};

// Waits until the condition holds or hang_guard passes; says whether it held.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + hang_guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// zorm started in the background with the arguments (after "zorm"), its
// standard output and standard error in one file, as a terminal would show
// them; the pid, or -1 when it could not be started.
inline pid_t start_zorm(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        const std::filesystem::path& output)
{
    const std::vector<std::string> command = zorm_command(arguments);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// How a process ended: its exit status, or minus the signal that killed it.
inline int wait_for_end(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The process group a stand-in names in its file "started", once it is there
// (written whole, under a temporary name first); 0 when it never comes.
inline pid_t started_group(const std::filesystem::path& started)
{
    if (!eventually([&] { return std::filesystem::exists(started); }))
        return 0;
    return static_cast<pid_t>(std::atol(read_file(started).c_str()));
}

// Makes this test process the reaper of the processes its children leave, so
// that it can tell when they are gone; ends so, having reaped them.
struct OrphanReaper {
    OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    OrphanReaper(const OrphanReaper&) = delete;
    OrphanReaper& operator=(const OrphanReaper&) = delete;

    // Whether every process of the group ends (within hang_guard); those that
    // do not are killed, so that a failing test leaves nothing behind either.
    static bool group_ends(pid_t group)
    {
        const bool ended = eventually([&] {
            while (::waitpid(-group, nullptr, WNOHANG) > 0) {
            }
            return ::kill(-group, 0) != 0 && errno == ESRCH;
        });
        if (!ended)
            ::kill(-group, SIGKILL);
        return ended;
    }
};

// Which texts of a result add_to_every_text leaves as they are: the names
// of a table (outcome, mode), which a reader refuses otherwise; and with
// them the programs' names, so that the runs are still compared and drawn.
enum class TextsKept { table_names, table_and_program_names };

// Every free text of the JSON value with the text added after it.
inline void add_to_every_text(nlohmann::json& value, const std::string& added, TextsKept kept)
{
    if (value.is_string()) {
        value = value.get<std::string>() + added;
        return;
    }
    if (value.is_array())
        for (nlohmann::json& element : value)
            add_to_every_text(element, added, kept);
    if (value.is_object())
        for (auto& [key, element] : value.items()) {
            const bool names_a_program = key == "program" || (key == "programs" && element.is_array() &&
                                                              !element.empty() && element.front().is_string());
            if (key != "outcome" && key != "mode" && (kept == TextsKept::table_names || !names_a_program))
                add_to_every_text(element, added, kept);
        }
}

// zorm in the folder, with its arguments' "OUT" the empty folder out/ in it
// and "PROGRAMS" a folder of stand-ins with the behaviours given.
inline ProgramRun run_zorm_with_folders(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                                        const std::string& behaviours)
{
    const std::filesystem::path programs = make_standins(folder);
    const std::filesystem::path out = folder.path / "out";
    std::filesystem::create_directories(out);
    std::vector<std::string> given;
    for (const std::string& argument : arguments)
        given.push_back(with_folders(argument, out, programs));
    return run_program(zorm_command(given), folder.path, standin_environment(behaviours));
}

} // namespace zorm
