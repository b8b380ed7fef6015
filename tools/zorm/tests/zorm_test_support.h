// Shared by zorm's tests: a folder of stand-ins under the programs' names,
// and zorm run started with the stand-in's behaviour in its environment.
#pragma once

#include "core/element_types.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

#include <cstdlib>
#include <string>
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
    for (const auto& [token, value] : {std::pair{std::string("OUT"), out.string()},
                                       std::pair{std::string("PROGRAMS"), programs.string()}})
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
