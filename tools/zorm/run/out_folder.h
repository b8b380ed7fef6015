// zorm run's output folder: one zorm run at a time writes into it, and what
// an earlier run left there is cleared away before the runs start, so that a
// run that fails records only what it wrote itself, and the picture only
// this run's curves.
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/run/run_plan.h"

#include <string>

namespace zorm {

// The lock file in the output folder; it stays, naming the last holder.
inline constexpr const char* lock_file_name = ".zorm-lock";
// Each run's whole console, in its folder beside RESULTS.
inline constexpr const char* console_file_name = "console.txt";

// Holds the output folder until this process ends: an exclusive flock on its
// lock file, which then names this process. The descriptor, or why not:
// "--out DIR: in use by another zorm run (process N)".
Checked<int> lock_out_folder(const std::string& out);

// Removes the picture and every planned run folder that an earlier run left,
// with its RESULTS and console.txt, so that each run's folder is made anew
// just before the run. Refuses, without removing anything, when one of them,
// result.json or system.txt is not a regular file, a run folder is not a
// folder or holds anything else: zorm never writes through a link or over a
// device, and removes only what it wrote.
Problem clear_out_folder(const RunPlan& plan);

// Empty when no file zorm run writes is one of the programs it runs (by any
// name or link); otherwise the refusal, as check_not_an_input's.
Problem check_outputs_are_not_programs(const RunPlan& plan);

// A run's folder (run_folder_name) made just before its run, empty, with its
// program's folder a folder too, not a link: the descriptor of the folder,
// which the program is started in. Refused when the run's folder exists
// already, as nothing but a process planting it (a link that the program
// would write its RESULTS through) can have made it since the runs began.
Checked<int> make_run_folder(const std::string& out, const std::string& folder_name);

} // namespace zorm
