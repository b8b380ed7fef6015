/*
 * Defines the "run" subcommand and ties its options to a RunRequest. Parsing fills the request
 * mostly with plain texts; just the program names and the --order word are given a check here.
 * Numbers, sizes, clock and folders are judged later by plan_run, which can weigh options against
 * each other. The callback that register_run returns adds the command's words to the same request
 * and passes it to run_command, so it has to run after parsing.
 */
#include "tools/zorm/run/run_command_line.h"

#include "core/clock_kinds.h"
#include "tools/common/text.h"
#include "tools/program_output/console_text.h"
#include "tools/zorm/run/child_process.h"
#include "tools/zorm/run/run_command.h"

#include <memory>

namespace zorm {

// Adds the subcommand to parent and returns it with its action. Nothing runs here: the fields
// still hold RunRequest's defaults when this returns.
Command register_run(CLI::App& parent)
{
    // On the heap and shared, because the options refer to its fields and parsing happens after
    // this function has returned. The callback's copy of the pointer keeps it alive; a local
    // object would leave the options writing into dead storage.
    const auto run = std::make_shared<RunRequest>();
    // The console limit and the number of kept lines come from their constants, so the help
    // follows a change of either. "All five" and "5 %" are plain text and have to be kept in step
    // by hand.
    CLI::App* command = add_command(
        parent, "run", "Run the programs repeatably and record their results",
        "Runs the programs (default: all five) N times each; each run in DIR/<program>/<i>/ with its "
        "RESULTS and console.txt, and DIR/result.json, DIR/system.txt and DIR/quips.png for all of them.\n\n"
        "With --against B the runs are interleaved: N blocks, each running every program once from each side, "
        "A (the programs zorm takes as always) and B (those in the folder B), back to back on the same CPU; "
        "side B's runs go in DIR/<program>/B-<i>/. zorm compare DIR then compares B with A block by block, "
        "which a machine whose speed drifts does not fool; --against naming A's own folder is an A/A run, "
        "which shows this machine's noise. Every run records what else the machine did meanwhile (the CPU "
        "time others took, steal time, the load average), and is marked disturbed when others took more "
        "than 5 % of its CPU.\n\n"
        "One zorm run at a time writes into DIR: a second is refused, naming the first. The run folders "
        "an earlier run left are removed before the runs start (refused if they hold anything but its "
        "RESULTS and console.txt), each run's folder is made just before its run, and zorm replaces only "
        "regular files, never a program it runs. Each program runs in a process group of its own, which "
        "ends with its run and with zorm; a process that it started in a session of its own and that still "
        "holds its console when it ends is named (--contain ends those too). A console beyond " +
            whole_bytes_text(console_limit_bytes) +
            " is shown and read only that far, and kept whole in console.txt; of the lines saying a run was "
            "limited, result.json keeps the first " +
            std::to_string(kept_limit_lines) +
            ". "
            "The summary goes to standard output; to standard error the environment findings, the programs' "
            "consoles (each program's banner and probe once) and the progress: on a terminal a status line "
            "with the sizes swept of those expected and an estimate of the time left, elsewhere a line every "
            "tenth size. Byte counts, in and out, are in binary units (KiB, MiB, GiB).",
        run_exit_meanings);
    check_value(*command,
                add_described_option(command, "programs", run->programs, "PROGRAM",
                                     "Programs to run, in this order (default: all five); a fine-clock build's name "
                                     "(analyzer-i16-fine) runs that build, as --clock fine does"),
                program_problem);
    // Stays text until parse_positive_count reads it, so 0, -3 and 5x are refused by plan_run in a
    // line that names --repeat.
    add_described_option(command, "--repeat", run->repeat, "N",
                         "Runs per program, a positive whole number (default 1)");
    // Three cases share this text: empty picks an idle CPU, "none" turns pinning off, and a number
    // must be in the process's affinity mask.
    add_described_option(command, "--cpu", run->cpu, "K|none",
                         "Pin every run to CPU K, taken without a look at its load, or \"none\" to leave "
                         "placement to the scheduler (default: a CPU this process may use that was idle over a "
                         "one-second sample, and another one when other work took it during a run)");
    // The smallest cap shown is computed from the constant plan_run tests against: twice 8 MiB, so
    // 16 MiB.
    add_described_option(command, "--memory", run->memory, "BYTES",
                         "Cap each run's address space at BYTES: a whole number of bytes, or with a suffix " +
                             byte_suffixes_text() + " (200000K), at least " +
                             format_bytes(static_cast<double>(smallest_memory_cap)) +
                             "; the programs then report a memory-limited run");
    // Has no check here, since whether a clock fits depends on the programs named too;
    // clock_of_run decides on both together.
    add_described_option(command, "--clock", run->clock, "CLOCK",
                         "Run the programs' builds with this clock, " + clock_kind_choices() +
                             ": standard, the millisecond tick count, or fine, a counter with sub-microsecond "
                             "steps, which gives a figure where the standard clock finds the element type too "
                             "small; the two kinds of figures are not compared with each other (default: "
                             "standard, or the kind the programs' names say)");
    add_described_option(command, "--out", run->out, "DIR", "Folder for the runs and result.json (default: results)");
    // Replaces the usual search and does not add to it: with this given, program_folders returns
    // this folder alone.
    add_described_option(command, "--programs-dir", run->programs_dir, "DIR",
                         "Take the programs from this folder (default: zorm's own folder, then PATH)");
    add_described_option(command, "--timeout", run->timeout, "SECONDS",
                         "End a run that lasts longer than SECONDS, a positive whole number, and record it as "
                         "timed out (default: no limit)");
    // Doubles the runs: --repeat 10 with two programs makes 10 blocks of 4 runs, 40 in all.
    add_described_option(command, "--against", run->against, "DIR",
                         "Interleave the runs with those of the programs in DIR (side B): --repeat N blocks, each "
                         "running every program once from each side, back to back");
    // plan_interleaving relies on this check: it tests for "random" and treats whatever else
    // arrives as alternating, so a third word needs a branch there as well.
    check_value(*command,
                add_described_option(command, "--order", run->order, "alternating|random",
                                     "With --against, the side that runs first in each block: A in odd blocks and "
                                     "B in even ones (alternating, the default), or drawn per block from a seed "
                                     "(random)"),
                one_of({"alternating", "random"}));
    // Kept as text so that a seed of 0 can be told from no seed given.
    add_described_option(command, "--seed", run->seed, "S",
                         "With --order random, the seed of the draws, a whole number of 0 or more (default: drawn, "
                         "and recorded in result.json)");
    add_described_flag(command, "--quiet", run->quiet,
                       "Show only the environment findings, the line that ends each run and the summary");
    add_described_flag(command, "--contain", run->contain,
                       "Run each program in a cgroup of its own (cgroups v2, one delegated to this user or root) "
                       "and end everything in it when its run ends, whatever it started");
    // The lambda holds the shared pointer by value. The words are stored before run_command is
    // called, since no option fills command_line.
    return {command, [run](const CommandWords& words) {
                run->command_line = words;
                return run_command(*run);
            }};
}

} // namespace zorm
