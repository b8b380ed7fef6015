// Shared by the tests of zorm and its plot library: a scratch folder per test, and running a
// program with its output captured in files (no pipes that could fill up).
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// The folder lives as long as the object and goes with everything in it. Copying is barred because
// two owners would both remove the same folder, the first while the second still used it.
struct ScratchFolder {
    std::filesystem::path path;

    ScratchFolder()
    {
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "zorm-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a scratch folder");
        path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// A file that cannot be opened reads as an empty string, so a test that must tell the two apart
// has to check that the file exists.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct ProgramRun {
    // Stays -1 when the program could not be started, and is -1 too when a signal ended it.
    int exit_status = -1;
    std::string out;
    std::string err;
};

// Runs arguments[0] (searched in PATH) in folder; environment is the whole
// environment when empty.
inline ProgramRun run_program(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                              const std::vector<std::string>& environment = {})
{
    const std::string out_path = (folder / "captured-stdout").string();
    const std::string err_path = (folder / "captured-stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order, so the capture paths are opened from inside folder. It should
    // be an absolute path: a relative one would be looked up again within itself.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv and envp only point into the strings of arguments and environment, which outlive the
    // call. Both need the closing null pointer, and arguments must not be empty.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (error != 0)
        return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    // The captures are removed so that a test listing the folder finds only what the program
    // itself left there.
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}
