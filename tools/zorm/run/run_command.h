// zorm run: runs the chosen programs N times each, pinned to one CPU, each
// run in DIR/<program>/<i>/ with its RESULTS and console.txt; checks the
// environment first; shows the progress as it comes; writes DIR/result.json
// (after every run, so that an interruption loses nothing), DIR/system.txt,
// DIR/quips.png and a summary.
// Exit status: 0 all runs completed; 1 a run failed (named at the end);
// 2 bad command line (nothing run); 130 or 143 ended by SIGINT or SIGTERM.
#pragma once

#include "tools/zorm/run/run_plan.h"

namespace zorm {

int run_command(const RunRequest& request);

} // namespace zorm
