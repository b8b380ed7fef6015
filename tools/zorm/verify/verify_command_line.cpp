/*
 * Ties the verify subcommand's command line to the verifier. Registration only describes the
 * command and binds its flag and file list to one shared request; parsing fills that request
 * later, and the returned handler then passes it to verify_files, whose outcome becomes the
 * command's.
 */
#include "tools/zorm/verify/verify_command_line.h"

#include "tools/zorm/verify/verify.h"

#include <memory>

namespace zorm {

namespace {

struct VerifyRequest {
    std::vector<std::string> paths;
    // Only require_all gets a flag below, so work_bytes_limit keeps its default of UINT64_MAX and
    // the machine's own limit decides.
    VerifyOptions options;
};

} // namespace

Command register_verify(CLI::App& parent)
{
    // On the heap because the parser writes into these fields after this function has returned; a
    // local would be gone by then. The handler's captured copy of the pointer keeps the request
    // alive.
    const auto verify = std::make_shared<VerifyRequest>();
    CLI::App* command = add_command(
        parent, "verify", "Check result files without trusting them",
        "Checks result files and prints one verdict per file, or every fault with its line.\n\n"
        "First what needs no kernel call: whole numbers where the programs print no decimals, the sweep's sizes, "
        "the order of the times, and in a result.json its runs against its settings, each other and their "
        "folders. Only a file without a fault there is run through the kernel.\n\n"
        "A RESULTS file (either mode): which program wrote it, every line's Quality against the program's own "
        "kernel, Memory against the type's bytes, Time x QUIPS against the kernel's Quality and the net figure. "
        "The kernel's widths at all sizes come from one pass at the largest, in 4 bytes a subinterval; sizes "
        "whose pass needs more memory than this machine can give are reported as not checked, and the file is "
        "then valid as far as checked.\n\n"
        "A result.json: every run numbered as zorm run numbers them, its outcome against its exit status or "
        "signal, its console.txt and RESULTS against what it says it printed and wrote, its lines as above, its "
        "printed net figure and final line, and the per-program figures against the runs.\n\n" +
            reading_limits(),
        verify_exit_meanings);
    add_described_flag(command, "--require-all", verify->options.require_all,
                       "Count a file as not valid unless Quality could be recomputed at every size");
    add_described_option(command, "files", verify->paths, "FILE",
                         "RESULTS files, result.json files or the folders holding them")
        ->required();
    // The fields are read when the handler is called, not here, where they still hold their
    // defaults.
    return {command, [verify](const CommandWords&) { return verify_files(verify->paths, verify->options); }};
}

} // namespace zorm
