#include "tools/zorm/run/run_command_line.h"

#include "tools/common/text.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/run/run_command.h"

#include <memory>

namespace zorm {

Command register_run(CLI::App& parent)
{
    const auto run = std::make_shared<RunRequest>();
    CLI::App* command = add_command(
        parent, "run", "Run the programs repeatably and record their results",
        "Runs the programs (default: all five) N times each; each run in DIR/<program>/<i>/ with its "
        "RESULTS and console.txt, and DIR/result.json, DIR/system.txt and DIR/quips.png for all of them.\n\n"
        "One zorm run at a time writes into DIR: a second is refused, naming the first. The run folders "
        "are emptied of an earlier RESULTS and console.txt before the runs start, and zorm replaces only "
        "regular files. Each program runs in a process group of its own, which ends with its run and "
        "with zorm. A console beyond " +
            whole_bytes_text(console_limit_bytes) +
            " is shown and read only that far, and kept whole in console.txt. "
            "The summary goes to standard output; to standard error the environment findings, the programs' "
            "consoles (each program's banner and probe once) and the progress: on a terminal a status line "
            "with the sizes swept of those expected and an estimate of the time left, elsewhere a line every "
            "tenth size. Byte counts, in and out, are in binary units (KiB, MiB, GiB).",
        run_exit_meanings);
    check_value(*command,
                add_described_option(command, "programs", run->programs, "PROGRAM",
                                     "Programs to run, in this order (default: all five)"),
                program_problem);
    add_described_option(command, "--repeat", run->repeat, "N",
                         "Runs per program, a positive whole number (default 1)");
    add_described_option(command, "--cpu", run->cpu, "K|none",
                         "Pin every run to CPU K, or \"none\" to leave placement to the scheduler "
                         "(default: a CPU this process may use that was idle over a short sample)");
    add_described_option(command, "--memory", run->memory, "BYTES",
                         "Cap each run's address space at BYTES: a whole number of bytes, or with a suffix " +
                             byte_suffixes_text() + " (200000K), at least " +
                             format_bytes(static_cast<double>(smallest_memory_cap)) +
                             "; the programs then report a memory-limited run");
    add_described_option(command, "--out", run->out, "DIR", "Folder for the runs and result.json (default: results)");
    add_described_option(command, "--programs-dir", run->programs_dir, "DIR",
                         "Take the programs from this folder (default: zorm's own folder, then PATH)");
    add_described_option(command, "--timeout", run->timeout, "SECONDS",
                         "End a run that lasts longer than SECONDS, a positive whole number, and record it as "
                         "timed out (default: no limit)");
    add_described_flag(command, "--quiet", run->quiet,
                       "Show only the environment findings, the line that ends each run and the summary");
    return {command, [run](const CommandWords& words) {
                run->command_line = words;
                return run_command(*run);
            }};
}

} // namespace zorm
