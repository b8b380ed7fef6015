/*
 * Registers the compare subcommand: its help, its options and the handler that passes them to
 * compare_files. CLI11 writes the parsed values straight into a CompareRequest on the heap, which
 * the handler shares, so the values are still there when it runs after the parse. Apart from empty
 * values, just the word given to --format is checked during the parse; the numbers, the picture's
 * name and clashes between options are left to compare_files. The criteria and settings options
 * are added by functions of their own that take the variables to fill.
 */
#include "tools/zorm/compare/compare_command_line.h"

#include "tools/zorm/compare/compare.h"
#include "tools/zorm/compare/comparison.h"

#include "tools/common/text.h"

#include <memory>

namespace zorm {

namespace {

// What one command line asks for. Options that are not given leave their member untouched, so the
// defaults of CompareOptions hold.
struct CompareRequest {
    std::vector<std::string> paths;
    CompareOptions options;
};

} // namespace

// Binds the texts as typed; "--alpha abc" passes the parse and is refused later by
// comparison_criteria. CLI11 keeps references to both strings, so they must live until the parse
// is done. The defaults named in the help are plain words and have to be kept equal to the initial
// values of the caller's strings.
void add_criteria_options(CLI::App* command, std::string& alpha, std::string& threshold)
{
    add_described_option(command, "--alpha", alpha, "P",
                         "Significance level, strictly between 0 and 1; the ratio's interval is at 1 - P "
                         "(default 0.05)");
    add_described_option(command, "--threshold", threshold, "PERCENT",
                         "Noise threshold in percent of A's figure, 0 or more: a smaller difference is none "
                         "(default 1)");
}

void add_different_settings_flag(CLI::App* command, bool& allow)
{
    add_described_flag(command, allow_different_settings_option, allow,
                       "Judge results whose memory caps, pinning or clocks differ, saying so in the verdict "
                       "(default: not comparable, as such settings alone change the figures)");
}

Command register_compare(CLI::App& parent)
{
    // Shared because this function returns before the parse: the options refer to its members, and
    // the handler's copy of the pointer keeps them alive for as long as the returned Command
    // exists.
    const auto compare = std::make_shared<CompareRequest>();
    CLI::App* command = add_command(
        parent, "compare", "Compare results, saying how sure each verdict is",
        "Compares results: per program each result's median net QUIPS and its ratio to the first result (A), "
        "the Hodges-Lehmann ratio with its distribution-free confidence interval, the two-sided Mann-Whitney U "
        "p-value and a verdict: faster or slower only when p < alpha and the whole interval lies beyond the noise "
        "threshold, \"no difference larger than T %\" when it lies within it, else inconclusive, with the runs per "
        "side the test needs at all and about how many would resolve a difference of the observed size. Results "
        "whose memory caps, pinning or clocks differ are not comparable, as those settings alone change the "
        "figures, unless --allow-different-settings is given. Then "
        "everything that differs, most likely cause first: settings, binaries, build, where the sweeps stopped, "
        "the machine, the environment findings, the machine's state (a drift across a result's runs, runs "
        "disturbed by other work, when results of one host were made) and incidental facts such as the CPU the "
        "runs were pinned to.\n\n"
        "An interleaved result (zorm run --against) stands as its two sides, A and B; given alone, its side B is "
        "compared with side A block by block: the Wilcoxon signed-rank test and the Hodges-Lehmann paired ratio "
        "of the blocks' ratios, with the same verdict rule (at least 6 blocks reach p < 0.05). Every verdict says "
        "which design it rests on: \"interleaved, paired by block\" or \"separate results, independent "
        "samples\".\n\n"
        "Each result is first checked as zorm verify checks it, all but its lines against the real kernel "
        "(--verify adds those): its runs' story, their folders, their lines' sizes and figures, runs copied from "
        "another run of the results given, and its figures per program. A result with a fault is named as not "
        "verified with its first fault, its verdicts are withheld (every verdict, when it is A), and compare "
        "exits with 1.\n\n" +
            reading_limits(),
        compare_exit_meanings);
    // Being required, the list holds at least one path after a parse; whether one is enough
    // depends on its being interleaved, which compare_files finds out on reading.
    add_described_option(command, "results", compare->paths, "RESULT",
                         "result.json files or the folders holding them, or one interleaved result; the first "
                         "is A")
        ->required();
    add_criteria_options(command, compare->options.alpha, compare->options.threshold);
    add_different_settings_flag(command, compare->options.allow_different_settings);
    add_described_option(command, "-o", compare->options.picture_path, "PICTURE",
                         "Also draw the QUIPS curves of each result's median run and, under them, the "
                         "ratio to A size by size (a name ending in .png or .svg; "
                         "needs gnuplot)");
    add_described_flag(command, "--verify", compare->options.verify,
                       "Also check each result's lines against the real kernel, as zorm verify does (as long as "
                       "verify takes)");
    // Taken from compare_format_names, so that the help, the check here and compare_format's
    // lookup accept the same words.
    std::vector<std::string> formats;
    formats.reserve(compare_format_names.size());
    for (const auto& [format, name] : compare_format_names)
        formats.push_back(name);
    // The joined text, "text|json|markdown|csv", is a temporary that lasts until this statement
    // ends, which is enough because CLI11 keeps its own copy of the type name.
    check_value(*command,
                add_described_option(command, "--format", compare->options.format, joined(formats, "|").c_str(),
                                     "Print the same as text (the default), JSON (docs/compare-format.md), "
                                     "Markdown tables or CSV, a row per program and result"),
                one_of(formats));
    // Kept apart from --format rather than writing to it, so that compare_format can see both and
    // refuse a contradiction such as --json --format csv.
    add_described_flag(command, "--json", compare->options.json, "The same as --format json");
    add_described_option(command, "--archive", compare->options.archive, "FILE",
                         "Judge each program with the larger of the threshold and the noise floor of the results' "
                         "host and settings in this archive (zorm archive floor), and say which");
    // The members are read when the handler is called, not here, where they still hold their
    // defaults.
    return {command, [compare](const CommandWords&) { return compare_files(compare->paths, compare->options); }};
}

} // namespace zorm
