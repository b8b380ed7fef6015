// zorm run: runs the chosen programs N times each, pinned to one CPU, each
// run in DIR/<program>/<i>/ with its RESULTS and console.txt; checks the
// environment first; shows the progress as it comes; writes DIR/result.json
// (after every run, so that an interruption loses nothing), DIR/system.txt,
// DIR/quips.png and a summary. It ends with one of run_exit_meanings
// (tools/zorm/exit_status.h); the failed runs are named at the end.
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/run/run_plan.h"

namespace zorm {

// Its text and messages are shown as the runs go (RunDisplay); the outcome
// holds only a refusal before anything ran.
CommandOutcome run_command(const RunRequest& request);

} // namespace zorm
