// Each run's folder is made just before its run: a process that plants a
// run's folder with a link in it, or puts a link where a program's folders
// go, while the runs go on, is refused there, and nothing is written through
// what it planted. The stand-in plants them itself during its first run, so
// the race is the same on every machine.
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(ZormRunFolders, WhatIsPlantedWhileTheRunsGoOnIsRefusedNotWrittenThrough)
{
    struct Case {
        const char* name;
        std::vector<std::string> programs_and_more; // of zorm run, before its folders
        const char* behaviours;
        std::string refusal; // "OUT" is the output folder
    };
    const Case cases[] = {
        {"a later run's folder, RESULTS in it a link",
         {"analyzer-f64", "--repeat", "3"},
         "analyzer-f64=plant-run+complete",
         "zorm run: OUT/analyzer-f64/2: not used: it appeared while the runs went on, and zorm run makes each run's folder "
         "itself\n"},
        {"a link where the next program's folders go",
         {"analyzer-f64", "analyzer-i16"},
         "analyzer-f64=plant-program+complete",
         "zorm run: OUT/analyzer-i16: not used: a symbolic link, not a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        write_file(folder.path / "victim", "not zorm's\n");
        write_file(folder.path / "victims/kept", "not zorm's\n");
        std::vector<std::string> arguments = {"run"};
        arguments.insert(arguments.end(), c.programs_and_more.begin(), c.programs_and_more.end());
        arguments.insert(arguments.end(),
                         {"--cpu", "none", "--out", out.string(), "--programs-dir", programs.string()});
        const ProgramRun run = run_program(zorm_command(arguments), folder.path, standin_environment(c.behaviours));

        EXPECT_EQ(run.exit_status, 1) << run.err;
        std::string refusal = c.refusal;
        refusal.replace(refusal.find("OUT"), 3, out.string());
        EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("zorm run: the runs stop here: what they measure could not all be recorded\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(read_file(folder.path / "victim"), "not zorm's\n");
        std::vector<std::string> in_victims;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path / "victims"))
            in_victims.push_back(entry.path().filename().string());
        EXPECT_EQ(in_victims, std::vector<std::string>{"kept"});
        // What ran before is recorded, and only that.
        const Checked<LoadedResult> reading = read_result_file(out.string());
        ASSERT_TRUE(reading.value) << reading.problem;
        ASSERT_EQ(reading.value->result.runs.size(), 1u);
        EXPECT_EQ(reading.value->result.runs[0].outcome, Outcome::completed);
    }
}

} // namespace zorm
