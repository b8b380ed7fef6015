// zorm: the benchmark's front end on Linux. `zorm run` runs the programs and
// writes result.json; `zorm plot` draws data files; `zorm net` recomputes
// their net QUIPS; `zorm verify` checks results against the real kernel;
// `zorm compare` sets results side by side. A bad command line exits 2 with a
// one-line message.
#include "tools/zorm/build_info.h"
#include "tools/zorm/compare.h"
#include "tools/zorm/plot_commands.h"
#include "tools/zorm/run_command.h"
#include "tools/zorm/verify.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    CLI::App app{"zorm: runs the ZORM performance analyzer's programs repeatably and describes the result", "zorm"};
    app.set_version_flag("--version", std::string("zorm ") + build_version + " (revision " + build_revision + ")");
    app.require_subcommand(1);

    RunRequest run;
    CLI::App* run_app = app.add_subcommand(
        "run", "Run the programs (default: all five) N times each; each run in DIR/<program>/<i>/ with its RESULTS "
               "and console.txt, and DIR/result.json, DIR/system.txt and DIR/quips.png for all of them. "
               "Exit status: 0 all runs completed, 1 a run failed, 2 bad command line, 130/143 interrupted.");
    run_app->add_option("programs", run.programs, "Programs to run, in this order (default: all five)")
        ->type_name("PROGRAM");
    run_app->add_option("--repeat", run.repeat, "Runs per program, a positive whole number (default 1)")
        ->type_name("N");
    run_app->add_option("--cpu", run.cpu,
                        "Pin every run to CPU K, or \"none\" to leave placement to the scheduler "
                        "(default: a CPU this process may use that was idle over a short sample)")
        ->type_name("K|none");
    run_app->add_option("--memory", run.memory,
                        "Cap each run's address space at BYTES: a whole number of bytes, or with a suffix K, M or G "
                        "for KiB, MiB or GiB (200000K); the programs then report a memory-limited run")
        ->type_name("BYTES");
    run_app->add_option("--out", run.out, "Folder for the runs and result.json (default: results)")->type_name("DIR");
    run_app->add_option("--programs-dir", run.programs_dir,
                        "Take the programs from this folder (default: zorm's own folder, then PATH)")
        ->type_name("DIR");

    PlotRequest plot;
    CLI::App* plot_app = app.add_subcommand(
        "plot", "Draw the QUIPS curves of data files with gnuplot (Debian: gnuplot-nox). Exit status: 0 drawn, "
                "1 bad input, 2 bad command line, 3 gnuplot missing or the picture not written, 4 drawn but files "
                "holding only the header left out.");
    plot_app->add_option("-o", plot.output, "The picture: a name ending in .png or .svg (default quips.png)")
        ->type_name("PICTURE");
    plot_app->add_option("--size", plot.size, "The picture's size in pixels, WIDTHxHEIGHT (default 1024x768)")
        ->type_name("WIDTHxHEIGHT");
    plot_app->add_option("files", plot.paths, "RESULTS files")->type_name("RESULTS");

    std::vector<std::string> net_paths;
    CLI::App* net_app = app.add_subcommand(
        "net", "Print the net QUIPS of data files, recomputed from their lines, and how far the program's own "
               "figure can lie from it. Exit status as for plot.");
    net_app->add_option("files", net_paths, "RESULTS files")->type_name("RESULTS");

    std::vector<std::string> verify_paths;
    CLI::App* verify_app = app.add_subcommand(
        "verify", "Check result files without trusting them, and print one verdict per file, or every fault with "
                  "its line. A RESULTS file (either mode): which program wrote it, every line's Quality against the "
                  "program's own kernel, Memory against the type's bytes, the sweep's sizes, the order of the times, "
                  "Time x QUIPS against Quality and the net figure; sizes whose arrays this machine cannot hold are "
                  "reported as not checked. A result.json: every run's lines so, its printed net figure and final "
                  "line, its lines against the run's RESULTS where that is beside it, and the per-program figures "
                  "against the runs. Exit status: 0 every file valid, 1 any file not valid or unreadable, "
                  "2 bad command line.");
    verify_app->add_option("files", verify_paths, "RESULTS files, result.json files or the folders holding them")
        ->type_name("FILE")
        ->required();

    std::vector<std::string> compare_paths;
    CompareOptions compare;
    CLI::App* compare_app = app.add_subcommand(
        "compare", "Compare results: per program each result's median net QUIPS, its ratio to the first result and "
                   "a verdict (faster or slower only when both sides have at least three counted runs and their "
                   "ranges do not overlap, else \"within the runs' spread\" or \"too few runs to tell\"); then "
                   "the context that differs (host, processor, memory, kernel, compiler, flags, environment "
                   "findings). Exit status: 0 compared, 1 a result unreadable or the picture not drawn, 2 bad "
                   "command line (fewer than two results).");
    compare_app->add_option("results", compare_paths, "result.json files or the folders holding them; the first is A")
        ->type_name("RESULT")
        ->required();
    compare_app->add_option("-o", compare.picture_path,
                            "Also draw the QUIPS curves of each result's median run and, under them, the ratio "
                            "to A size by size (a name ending in .svg draws SVG, any other PNG; needs gnuplot)")
        ->type_name("PICTURE");
    compare_app->add_flag("--json", compare.json, "Print the same comparison as JSON");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "zorm: %s (see zorm --help)\n", error.what());
        return 2;
    }

    if (run_app->parsed())
        return run_command(run);
    // A gnuplot that dies early must not take zorm with it.
    std::signal(SIGPIPE, SIG_IGN);
    if (plot_app->parsed())
        return plot_command(plot);
    if (net_app->parsed())
        return net_command(net_paths);
    const CommandOutcome outcome =
        verify_app->parsed() ? verify_files(verify_paths, VerifyOptions{}) : compare_files(compare_paths, compare);
    std::fputs(outcome.text.c_str(), stdout);
    std::fputs(outcome.messages.c_str(), stderr);
    return outcome.exit_status;
}
