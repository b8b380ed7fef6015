// Results made to order for the archive's tests and its benchmark, through
// result.json's own records and writer: hosts, dates and each run's net
// figure chosen by the caller. They carry no data lines, so they are added
// without verifying.
#pragma once

#include "tools/common/text.h"
#include "tools/zorm/archive/store.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zorm {

struct SyntheticProgram {
    std::string program;
    std::vector<double> run_figures; // one completed run each
};

inline Result synthetic_result(const std::string& host, const std::string& date,
                               const std::vector<SyntheticProgram>& programs,
                               const std::string& processor = "Example CPU @ 3.0GHz",
                               const std::string& compile_flags = "-O3")
{
    Result result;
    result.tool = {"zorm", "1.0", "abc1234"};
    result.date = date;
    result.host = host;
    result.context.processor = processor;
    result.context.logical_cpus = 16;
    result.context.compiler = "/usr/bin/c++";
    result.context.compiler_version = "g++ (Debian 12.2.0-14) 12.2.0";
    result.context.build_type = "Release";
    result.context.compile_flags = compile_flags;
    for (const SyntheticProgram& program : programs) {
        result.settings.programs.push_back(program.program);
        result.settings.repeat = std::max(result.settings.repeat, static_cast<int>(program.run_figures.size()));
        for (std::size_t i = 0; i < program.run_figures.size(); ++i) {
            RunRecord run;
            run.program = program.program;
            run.element_type = program.program.substr(program.program.find('-') + 1);
            run.run = static_cast<int>(i) + 1;
            run.folder = program.program + "/" + std::to_string(i + 1);
            run.outcome = Outcome::completed;
            run.exit_status = 0;
            run.console.mode = OutputMode::column;
            run.console.net_quips = program.run_figures[i];
            run.console.final_line = "Finished with " + six_decimal_figure(program.run_figures[i]) + " net QUIPs";
            result.runs.push_back(run);
        }
    }
    result.programs = summarize_programs(result.runs, result.settings.programs);
    return result;
}

// An interleaved result of one program: block i gave a[i] on side A and
// b[i] on side B, side A's runs first in each block. With same_build both
// sides ran one executable (an A/A result), else each its own.
inline Result synthetic_interleaved_result(const std::string& host, const std::string& date, const std::string& program,
                                           const std::vector<double>& a, const std::vector<double>& b, bool same_build)
{
    Result result = synthetic_result(host, date, {{program, {}}});
    result.settings.repeat = static_cast<int>(a.size());
    result.settings.interleaved = Interleaving{"/b", SideOrder::alternating, std::nullopt};
    result.sides = {{Side::a, {"/a"}, false, "", "", "", ""}, {Side::b, {"/b"}, false, "", "", "", ""}};
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (const auto& [side, figure] : {std::pair{Side::a, a[i]}, std::pair{Side::b, b[i]}}) {
            RunRecord run;
            run.program = program;
            run.element_type = program.substr(program.find('-') + 1);
            run.run = static_cast<int>(i) + 1;
            run.side = side;
            run.block = run.run;
            run.folder = run_folder_name(program, run.run, side);
            run.outcome = Outcome::completed;
            run.exit_status = 0;
            run.binary = {(side == Side::a || same_build ? "/a/" : "/b/") + program,
                          std::string(64, side == Side::a || same_build ? 'a' : 'b'), false};
            run.console.net_quips = figure;
            result.runs.push_back(run);
        }
    }
    result.programs = summarize_result(result);
    return result;
}

// The result as zorm archive add hands it to the store: its bytes as the
// writer writes them.
inline ResultToStore unverified(const Result& result, std::vector<std::string> tags = {})
{
    return {result_to_json_text(result), result, std::move(tags), false};
}

} // namespace zorm
