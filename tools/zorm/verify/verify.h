// zorm verify: checks result files without trusting them. A RESULTS file (either
// mode) is checked line by line against the real kernel; a result.json also
// has its runs checked against its settings, each other and their folders
// (console.txt and RESULTS), each run's printed figure, and the per-program
// figures against its runs. Everything that needs no kernel call is checked
// first, and a file with a fault there is not run through the kernel.
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/verify/kernel_reference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorm {

struct VerifyOptions {
    // A recomputation needing more memory than this is not made (tests and
    // fuzzing); the machine's own limit applies in any case.
    std::uint64_t work_bytes_limit = UINT64_MAX;
    // A size whose Quality could not be recomputed is a fault, not a note.
    bool require_all = false;
};

// Valid as far as checked: valid wherever the kernel's widths could be
// recomputed, with sizes whose recomputation needs more memory than this
// machine can give left unrecomputed.
enum class Validity { valid, valid_as_far_as_checked, not_valid };

// The report on one file: its fault and note lines, then the verdict line.
struct FileVerdict {
    Validity verdict = Validity::not_valid;
    bool reached_kernel = false; // it passed every check before the kernel
    std::string text;
};

FileVerdict verify_results_text(const std::string& path, const std::string& text, KernelReference& reference,
                                const VerifyOptions& options);
FileVerdict verify_result(const LoadedResult& loaded, KernelReference& reference, const VerifyOptions& options);

// What verify says of each run of a result.json, for showing them one by one.
struct RunVerdict {
    Validity verdict = Validity::valid;
    bool reached_kernel = false;     // its lines went through the kernel
    std::vector<std::string> faults; // those that name this run, as the file's report gives them
    std::string lines; // "analyzer-f64, 77 sizes from 2 to 61712389" and the sizes not checked; empty without lines
};

struct ResultVerification {
    FileVerdict file;                       // verify_result's
    std::vector<RunVerdict> runs;           // one per run, in the result's order
    std::vector<std::string> result_faults; // those of the result as a whole: its run list, the figures per program
};

// given_before: results given together with this one, before it, whose runs
// its runs must not copy.
ResultVerification verify_result_by_run(const LoadedResult& loaded, KernelReference& reference,
                                        const VerifyOptions& options,
                                        const std::vector<const LoadedResult*>& given_before = {});
// Every fault of a result's verification: each run's, then the result's own.
std::vector<std::string> faults_of(const ResultVerification& verification);

// Each of results given together verified, each against the ones before it
// too (copied runs).
std::vector<ResultVerification> verify_results_by_run(const std::vector<LoadedResult>& results,
                                                      KernelReference& reference, const VerifyOptions& options);

// What verify finds wrong in each of results given together, each against
// the ones before it too (copied runs): the checks that need no kernel
// call, or with_kernel all of them.
std::vector<std::vector<std::string>> faults_of_results(const std::vector<LoadedResult>& results, bool with_kernel);

// The faults that the checks needing no kernel call find, as verify gives
// them: a result's story, its folders, its lines' sizes and figures, copies
// and the figures per program. Cheap enough for every command that reads a
// result.
std::vector<std::string> check_result_before_kernel(const LoadedResult& loaded,
                                                    const std::vector<const LoadedResult*>& given_before = {});
// A text starting with "{" is a result.json, any other a RESULTS file.
FileVerdict verify_text(const std::string& path, const std::string& text, KernelReference& reference,
                        const VerifyOptions& options);

// A folder stands for the result.json in it. The exit status is one of
// verify_exit_meanings (tools/zorm/exit_status.h).
CommandOutcome verify_files(const std::vector<std::string>& paths, const VerifyOptions& options);

} // namespace zorm
