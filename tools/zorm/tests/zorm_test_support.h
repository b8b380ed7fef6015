// Shared by zorm's tests: a folder of stand-ins under the programs' names,
// and zorm run started with the stand-in's behaviour in its environment.
#pragma once

#include "core/element_types.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

#include <cstdlib>
#include <string>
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

inline std::vector<std::string> zorm_command(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {ZORM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace zorm
