// zorm verify: checks result files without trusting them. A RESULTS file (either
// mode) is checked line by line against the real kernel; a result.json also
// has each run's printed figure, its lines against the run's RESULTS and the
// per-program figures checked against its runs.
#pragma once

#include "tools/zorm/check/kernel_reference.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/result_json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorm {

struct VerifyOptions {
    // Work arrays beyond this are not requested (tests and fuzzing); the
    // machine's own limit applies in any case.
    std::uint64_t work_bytes_limit = UINT64_MAX;
};

// What a command prints and the status it ends with.
struct CommandOutcome {
    int exit_status = exit_done;
    std::string text;     // standard output: the verdicts, the comparison
    std::string messages; // standard error: a bad command line, files that could not be read
};

// The report on one file: its fault and note lines, then the verdict line.
struct FileVerdict {
    bool valid = false;
    std::string text;
};

FileVerdict verify_results_text(const std::string& path, const std::string& text, KernelReference& reference);
FileVerdict verify_result(const LoadedResult& loaded, KernelReference& reference);

// A folder stands for the result.json in it; a file starting with "{" is a
// result.json, any other a RESULTS file. The exit status is one of
// verify_exit_meanings (tools/zorm/exit_status.h).
CommandOutcome verify_files(const std::vector<std::string>& paths, const VerifyOptions& options);

} // namespace zorm
