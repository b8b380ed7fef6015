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

// Removes the picture and every planned run folder's RESULTS and console.txt
// that an earlier run left. Refuses, without removing anything, when one of
// them, result.json or system.txt is not a regular file, or a run folder is
// not a folder: zorm never writes through a link or over a device.
Problem clear_out_folder(const RunPlan& plan);

} // namespace zorm
