// What every zorm subcommand ends with: the text for standard output, the
// messages for standard error and the exit status (exit_status.h). The front
// door (main.cpp) writes them, all in one place.
#pragma once

#include "tools/zorm/exit_status.h"

#include <string>

namespace zorm {

struct CommandOutcome {
    int exit_status = exit_done;
    std::string text;     // standard output: the verdicts, the comparison
    std::string messages; // standard error: a bad command line, files that could not be read
    // The text is a document (JSON, which escapes its texts itself, or a kept
    // result.json written back byte for byte) that goes out as it is; any
    // other text has the control characters of files and systems escaped.
    bool document = false;
};

} // namespace zorm
