// zorm's command line, good and bad, as one table: a bad one is refused with
// one line on standard error, in zorm's own words, and exit status 2 before
// anything runs.
#include "tools/zorm/build_info.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/run/run_plan.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sched.h>
#include <span>

namespace zorm {

namespace {

// Runs zorm as a separate process with good and bad command lines, and checks the exit status,
// both output streams and the files left behind. Two table-driven tests cover the refusals: the
// first replaces placeholder words by scratch paths and looks for a part of the message, the
// second compares the whole line. Two more read the help, flattening its line breaks before they
// search it for phrases, and hold it against the exit-status tables of the header and the written
// reference. The last calls the count parser directly, with no process started. Each test that
// starts zorm makes its own scratch folders, so the tests share no state and may run in any order.
int first_allowed_cpu()
{
    // The lowest CPU of this process's own affinity mask. A child process inherits that mask, so
    // zorm may be pinned to the CPU found. Where a container or taskset leaves CPUs 2 and 3, this
    // gives 2, while a fixed 0 would be refused as not among the CPUs the process may use.
    cpu_set_t set;
    // Cleared first so that the set is defined even if the call below fails and writes nothing;
    // the loop then finds no CPU and the function returns 0.
    CPU_ZERO(&set);
    // Process id 0 asks about the caller itself.
    sched_getaffinity(0, sizeof set, &set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(static_cast<std::size_t>(cpu), &set))
            return cpu;
    return 0;
}

// One row of the table in GoodAndBadCases. The exit status decides how the row is judged: 0 asks
// for a result file, anything else for the message on standard error and no result file.
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments; // after "zorm"; "OUT" and "PROGRAMS" stand for the test's folders
    // A refused command line gives 2; 1 stands for a well-formed command whose work failed, as
    // when compare cannot open a result.
    int exit_status;
    // Searched for as a substring, so it may leave out the start or the end of the line: "zorm: "
    // alone is enough for the row of the subcommand bench.
    std::string message; // a part of the one line on standard error; empty for a good case
};

// The help with its line breaks and indents made single spaces, so that a
// phrase is found wherever the help's lines happen to break.
std::string as_one_line(const std::string& help)
{
    // Runs of spaces and newlines become one space, and those at the start are dropped: "\n  End
    // a\n     run" becomes "End a run". A run at the very end still leaves one space. Tabs are
    // copied as they are, so a phrase with a tab inside it would not be found.
    std::string line;
    for (const char c : help)
        if (c != ' ' && c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    return line;
}

// Read on an 80-column terminal, no line of help may wrap.
std::size_t longest_line(const std::string& text)
{
    // Lengths are counted in bytes without the newline, so a character of several bytes counts
    // more than the column it fills. For "ab\ncdef" the first round has start 0 and end 2, the
    // second start 3 and end 7, and the result is 4. Empty text gives 0.
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // On a last line without a newline find returns npos, the largest value of its type; min
        // brings it back to the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        longest = std::max(longest, end - start);
        // Steps over the newline. After a last line without one, start is one past the size, which
        // ends the loop as well.
        start = end + 1;
    }
    return longest;
}

} // namespace

// Takes each row through a real zorm process in a scratch folder of its own. The checks are
// EXPECTs, so one failing row does not keep the later ones from running.
TEST(ZormCommandLine, GoodAndBadCases)
{
    // Used by the row that gives all settings; a fixed number could be outside the mask of the
    // machine running the test.
    const std::string cpu = std::to_string(first_allowed_cpu());
    // Several rows sit at the edge of a rule. The memory floor of 16.0 MiB is 16384K, so 16383K is
    // refused and 16MiB is taken. 99999999999G is about 1.07e20 bytes, more than 64 bits hold, and
    // must be refused instead of wrapping round to a small limit. A --repeat of 99999999999 is
    // beyond a 32-bit int. "--repeat=-2" joins the value with an equals sign, so that -2 reaches
    // the check of the number and cannot be read as an option.
    const CommandCase cases[] = {
        {"one program", {"run", "analyzer-f64", "--out", "OUT", "--programs-dir", "PROGRAMS"}, 0, ""},
        {"all settings",
         {"run", "analyzer-f64", "analyzer-i16", "--repeat", "2", "--cpu", cpu, "--memory", "200000K", "--timeout",
          "600", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"unpinned, memory in bytes",
         {"run", "analyzer-i32", "--cpu", "none", "--memory", "300000000", "--out", "OUT", "--programs-dir",
          "PROGRAMS"},
         0,
         ""},
        {"all five by default", {"run", "--out", "OUT", "--programs-dir", "PROGRAMS"}, 0, ""},
        {"unknown program",
         {"run", "analyzer-f16", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: unknown program \"analyzer-f16\" (did you mean analyzer-i16?): the programs are analyzer-i64, "
         "analyzer-f64"},
        {"the fine clock",
         {"run", "analyzer-i16", "--clock", "fine", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"a fine-clock build by its name",
         {"run", "analyzer-i16-fine", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"a fine-clock build with the fine clock",
         {"run", "analyzer-i16-fine", "--clock", "fine", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"the standard clock",
         {"run", "analyzer-i16", "--clock", "standard", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"an unknown clock",
         {"run", "--clock", "coarse", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --clock coarse: not a clock kind (standard|fine)"},
        {"a fine-clock build with the standard clock",
         {"run", "analyzer-i16-fine", "--clock", "standard", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: analyzer-i16-fine is the fine-clock build, but --clock standard was given"},
        {"builds of two clocks",
         {"run", "analyzer-i16", "analyzer-f64-fine", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: analyzer-i16 and analyzer-f64-fine are builds with different clocks, whose figures are not "
         "compared: run them apart, or name the standard programs with --clock"},
        {"a fine-clock build of no program",
         {"run", "analyzer-f16-fine", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: unknown program \"analyzer-f16-fine\" (did you mean analyzer-i16-fine?): the programs are analyzer-i64, analyzer-f64, analyzer-f32, "
         "analyzer-i16, analyzer-i32, each also as its fine-clock build (analyzer-i64-fine, ...)"},
        {"a fine-clock build named twice",
         {"run", "analyzer-i16-fine", "analyzer-i16-fine", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: analyzer-i16-fine named twice"},
        {"program named twice",
         {"run", "analyzer-f64", "analyzer-i16", "analyzer-f64", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: analyzer-f64 named twice: --repeat gives a program more runs"},
        {"repeat zero",
         {"run", "--repeat", "0", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --repeat 0: not a positive whole number"},
        {"repeat negative",
         {"run", "--repeat=-2", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--repeat -2: not a positive whole number"},
        {"repeat fraction",
         {"run", "--repeat", "1.5", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--repeat 1.5: not a positive whole number"},
        {"repeat too large",
         {"run", "--repeat", "99999999999", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--repeat 99999999999: not a positive whole number"},
        {"cpu outside the mask",
         {"run", "--cpu", "100000", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--cpu 100000: not among the CPUs this process may use"},
        {"cpu not a number",
         {"run", "--cpu", "fast", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--cpu fast: not a CPU number nor \"none\""},
        {"interleaved with itself in a seeded order",
         {"run", "analyzer-f64", "--cpu", "none", "--against", "PROGRAMS", "--order", "random", "--seed", "12", "--out",
          "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"an order without --against",
         {"run", "--order", "random", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --order random: only with --against, which names side B"},
        {"an order of another name",
         {"run", "--against", "PROGRAMS", "--order", "shuffled", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --order \"shuffled\": not alternating or random (see zorm run --help)"},
        {"an order mistyped",
         {"run", "--against", "PROGRAMS", "--order", "randon", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --order \"randon\": not alternating or random; did you mean random? (see zorm run --help)"},
        {"a seed of the alternating order",
         {"run", "--against", "PROGRAMS", "--seed", "3", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --seed 3: only with --order random"},
        {"a seed that is no whole number",
         {"run", "--against", "PROGRAMS", "--order", "random", "--seed", "-1", "--out", "OUT", "--programs-dir",
          "PROGRAMS"},
         2,
         "zorm run: --seed -1: not a whole number from 0 to 9223372036854775807"},
        {"side B not a folder",
         {"run", "--against", "OUT/file", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --against OUT/file: not a folder"},
        {"side B without the program",
         {"run", "analyzer-f64", "--against", "OUT", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: analyzer-f64: not found in OUT (--against)"},
        {"memory with a bad suffix",
         {"run", "--memory", "200000KB", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--memory 200000KB: not a byte count"},
        {"memory zero",
         {"run", "--memory", "0", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--memory 0: not a byte count"},
        {"memory overflowing",
         {"run", "--memory", "99999999999G", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "--memory 99999999999G: not a byte count"},
        {"timeout zero",
         {"run", "--timeout", "0", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --timeout 0: not a positive whole number of seconds"},
        {"timeout with a unit",
         {"run", "--timeout", "10s", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --timeout 10s: not a positive whole number of seconds"},
        {"output folder not creatable",
         {"run", "--out", "/proc/zorm-test/out", "--programs-dir", "PROGRAMS"},
         2,
         "--out /proc/zorm-test/out: cannot create the folder"},
        {"output folder under a file",
         {"run", "--out", "OUT/file/out", "--programs-dir", "PROGRAMS"},
         2,
         "--out OUT/file/out: cannot create the folder"},
        {"programs missing",
         {"run", "analyzer-f64", "--out", "OUT", "--programs-dir", "OUT"},
         2,
         "analyzer-f64: not found in OUT"},
        {"memory below what a program needs",
         {"run", "--memory", "1K", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --memory 1K: less than the 16.0 MiB a program needs to load and time its first sizes"},
        {"memory just below the floor",
         {"run", "--memory", "16383K", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --memory 16383K: less than the 16.0 MiB"},
        {"memory at the floor",
         {"run", "analyzer-i16", "--memory", "16MiB", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         0,
         ""},
        {"memory in decimal units",
         {"run", "--memory", "300MB", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         2,
         "zorm run: --memory 300MB: not a byte count (a positive whole number, or with K or KiB, M or MiB, G or GiB, "
         "T or TiB)"},
        {"quiet", {"run", "analyzer-f64", "--quiet", "--out", "OUT", "--programs-dir", "PROGRAMS"}, 0, ""},
        {"unknown option",
         {"run", "--colour", "--out", "OUT"},
         2,
         "zorm run: unknown option --colour (see zorm run --help)"},
        {"unknown options",
         {"run", "--colour", "--fast=yes", "--out", "OUT"},
         2,
         "zorm run: unknown options --colour, --fast (see zorm run --help)"},
        {"option without value", {"run", "--repeat"}, 2, "zorm run: --repeat needs a value, N (see zorm run --help)"},
        {"option given twice",
         {"run", "--out", "OUT", "--out", "OUT"},
         2,
         "zorm run: --out takes one value, DIR (see zorm run --help)"},
        {"verify without a file", {"verify"}, 2, "zorm verify: no FILE given (see zorm verify --help)"},
        {"compare with one result that cannot be read", {"compare", "OUT"}, 1, "OUT/result.json: cannot open"},
        {"compare without a result", {"compare"}, 2, "zorm compare: no RESULT given (see zorm compare --help)"},
        {"compare with an unknown option",
         {"compare", "OUT", "OUT", "--colour"},
         2,
         "zorm compare: unknown option --colour (see zorm compare --help)"},
        {"compare's picture without a name",
         {"compare", "OUT", "OUT", "-o"},
         2,
         "zorm compare: -o needs a value, PICTURE (see zorm compare --help)"},
        {"a flag with a value",
         {"compare", "OUT", "OUT", "--json=maybe"},
         2,
         "zorm compare: --json takes no value (see zorm compare --help)"},
        {"no subcommand",
         {},
         2,
         "zorm: no subcommand given: the subcommands are run, plot, net, verify, compare, report, export, archive (see zorm --help)"},
        {"an option of zorm's unknown", {"--colour"}, 2, "zorm: unknown option --colour (see zorm --help)"},
        {"the completion with more",
         {"--bash-completion", "run"},
         2,
         "zorm: --bash-completion takes nothing after it (see zorm --help)"},
        {"unknown subcommand", {"bench"}, 2, "zorm: "},
        {"unknown subcommand named",
         {"frobnicate", "OUT"},
         2,
         "zorm: unknown subcommand \"frobnicate\": the subcommands are run, plot, net, verify, compare, report, export, archive"},
        {"report without a result", {"report"}, 2, "zorm report: no RESULT given (see zorm report --help)"},
        {"report's Markdown picture of another kind",
         {"report", "OUT", "--markdown", "-o", "OUT/q.jpg"},
         2,
         "zorm report: -o OUT/q.jpg: the picture's name must end in .png or .svg"},
    };
    for (const CommandCase& c : cases) {
        // The table's name for the row is added to a failure's report, which otherwise would show
        // the same source line for whichever row failed.
        SCOPED_TRACE(c.name);
        // Made anew in each round: a result.json left by a good row would otherwise make the next
        // bad row fail its check that none exists.
        ScratchFolder folder;
        const std::filesystem::path programs = make_standins(folder);
        const std::filesystem::path out = folder.path / "out";
        // A regular file inside the output folder. The rows with OUT/file and OUT/file/out need a
        // path that exists and is not a folder, to be refused as side B and as the parent of a new
        // folder.
        write_file(out / "file", "not a folder\n");
        std::vector<std::string> arguments;
        // A copy, since the placeholders are replaced in place and the table is const.
        std::string message = c.message;
        // Taken by value for the same reason: the text is changed before it is handed on.
        for (std::string argument : c.arguments) {
            // Replaces the first place of each word, in the argument and in the expected message,
            // so that "OUT/file" becomes the real path followed by "/file". The search minds case,
            // which leaves the "out" at the end of "OUT/file/out" alone. It relies on the scratch
            // paths containing neither word in capitals, as a path put in would otherwise be
            // searched again for the next word or in the next round.
            for (const auto& [token, value] :
                 {std::pair{std::string("OUT"), out.string()}, std::pair{std::string("PROGRAMS"), programs.string()}}) {
                if (const std::size_t at = argument.find(token); at != std::string::npos)
                    argument.replace(at, token.size(), value);
                // Done once per argument, although the message is one for the whole row: the first
                // round puts the path in and later rounds find no placeholder left. A row without
                // arguments skips this altogether, so its message must hold no placeholder; the
                // row without a subcommand holds none.
                if (const std::size_t at = message.find(token); at != std::string::npos)
                    message.replace(at, token.size(), value);
            }
            arguments.push_back(argument);
        }
        const ProgramRun run = run_program(zorm_command(arguments), folder.path, standin_environment(""));
        // Standard error is printed with a failure, because a good row that was refused explains
        // itself there.
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
        // A good row is judged by its status and its result file alone. What zorm prints on the
        // way is left open, so progress messages can change without touching this table.
        if (c.exit_status == 0) {
            EXPECT_TRUE(std::filesystem::exists(out / "result.json"));
            continue;
        }
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // Exactly one newline means one line: a usage text or a second complaint after the right
        // message would raise the count and fail.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Nothing may go to standard output, where a caller that pipes or stores zorm's output
        // would take the refusal for data.
        EXPECT_EQ(run.out, "");
        // The sign that no run was completed. It holds for the compare row with status 1 too,
        // where the missing file is the very cause of the failure.
        EXPECT_FALSE(std::filesystem::exists(out / "result.json"));
    }
}

// A bad command line at any depth of subcommand is refused with the one
// line that says what is wrong, naming the command as it was given and its
// help. Runs take their programs from an empty folder, so that a command
// line wrongly taken could start nothing.
TEST(ZormCommandLine, EachDepthRefusesWhatIsWrongNamingTheCommand)
{
    // Compared as part of the whole line, so the order of the names counts as well as the names. A
    // new subcommand must be added here and in the two rows of GoodAndBadCases that spell out the
    // same list.
    const std::string zorm_subcommands = "the subcommands are run, plot, net, verify, compare, report, export, archive";
    // The same for the subcommands of archive, which the refusals at that depth list in place of
    // zorm's own.
    const std::string archive_subcommands =
        "the subcommands are add, list, show, export, trend, check, hosts, check-store, floor";
    // Follows a program name that is not known, with or without a suggestion before it. The rows
    // fix when one is made: "analyzer-f6" leads to analyzer-f64, "analyzer-f99" to two names,
    // analyzer-f64 first, while "f64" and "fast" get the list alone.
    const std::string programs = "the programs are analyzer-i64, analyzer-f64, analyzer-f32, analyzer-i16, "
                                 "analyzer-i32, each also as its fine-clock build (analyzer-i64-fine, ...)";
    // For text that starts like a date but has parts outside their range: month 13, 29 February in
    // 2026, which is no leap year, hour 24, minute 60. Text with no likeness to a date, such as
    // "yesterday", is answered with the expected form instead, so the two wordings must be kept
    // apart.
    const std::string not_a_date = "no date and time of the calendar (months 01 to 12, days as the month has them, "
                                   "hours below 24, minutes and seconds below 60)";
    // Arguments, and the whole of standard error without its last newline. Numbers are refused in
    // two ways: "abc" is not a whole number, while 99999999999999999999 is one but lies beyond
    // 9223372036854775807, and 3000000000 lies beyond 2147483647; both of these name the range. In
    // the row with "1\nforged: line" the newline must come back as a backslash and an n, or an
    // argument could add a line of its own to standard error. A short word such as "sh" gets no
    // suggestion, though "show" begins with it.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "zorm: no subcommand given: " + zorm_subcommands + " (see zorm --help)"},
        {{"--colour"}, "zorm: unknown option --colour (see zorm --help)"},
        {{"frobnicate", "--colour"},
         "zorm: unknown subcommand \"frobnicate\": " + zorm_subcommands + " (see zorm --help)"},
        {{"--", "run"}, "zorm: unexpected argument \"--\" (see zorm --help)"},
        {{"again", "verify", "r.json"},
         "zorm: unknown subcommand \"again\": " + zorm_subcommands + " (see zorm --help)"},
        {{"run", "--colour", "--fast=yes", "--programs-dir", "EMPTY"},
         "zorm run: unknown options --colour, --fast (see zorm run --help)"},
        {{"run", "--programs-dir", "EMPTY", "--repeat"}, "zorm run: --repeat needs a value, N (see zorm run --help)"},
        {{
             "run",
             "--programs-dir",
             "EMPTY",
             "--out=",
         },
         "zorm run: --out needs a value, DIR (see zorm run --help)"},
        {{"run", "--programs-dir", "EMPTY", "--programs-dir", "EMPTY"},
         "zorm run: --programs-dir takes one value, DIR (see zorm run --help)"},
        {{"run", "--quiet=maybe", "--programs-dir", "EMPTY"}, "zorm run: --quiet takes no value (see zorm run --help)"},
        {{"plot", "r.json", "--size"}, "zorm plot: --size needs a value, WIDTHxHEIGHT (see zorm plot --help)"},
        {{"net", "--bad", "r.json"}, "zorm net: unknown option --bad (see zorm net --help)"},
        {{"verify", "--require-all"}, "zorm verify: no FILE given (see zorm verify --help)"},
        {{"verify", "--require-all=maybe", "r.json"},
         "zorm verify: --require-all takes no value (see zorm verify --help)"},
        {{"compare", "a.json", "b.json", "-o"}, "zorm compare: -o needs a value, PICTURE (see zorm compare --help)"},
        {{"report", "--colour", "r.json"}, "zorm report: unknown option --colour (see zorm report --help)"},
        {{"archive"}, "zorm archive: no subcommand given: " + archive_subcommands + " (see zorm archive --help)"},
        {{"archive", "--colour"}, "zorm archive: unknown option --colour (see zorm archive --help)"},
        {{"archive", "--archive"}, "zorm archive: --archive needs a value, FILE (see zorm archive --help)"},
        {{"archive", "frob", "1"},
         "zorm archive: unknown subcommand \"frob\": " + archive_subcommands + " (see zorm archive --help)"},
        {{"archive", "list", "--since", "yesterday"},
         "zorm archive list: --since: expected a date as 2026-12-01 or 2026-12-01T10:00:00Z, not \"yesterday\" (see "
         "zorm archive list --help)"},
        {{"archive", "list", "--colour"}, "zorm archive list: unknown option --colour (see zorm archive list --help)"},
        {{"archive", "list", "extra", "more"},
         "zorm archive list: unexpected arguments \"extra\", \"more\" (see zorm archive list --help)"},
        {{"archive", "list", "--host"}, "zorm archive list: --host needs a value, HOST (see zorm archive list --help)"},
        {{"archive", "list", "--tag", "a", "--tag", "b"},
         "zorm archive list: --tag takes one value, TAG (see zorm archive list --help)"},
        // --archive is archive's, and said of the subcommand it was given to.
        {{"archive", "list", "--archive"},
         "zorm archive list: --archive needs a value, FILE (see zorm archive list --help)"},
        {{"archive", "show"}, "zorm archive show: no ID given (see zorm archive show --help)"},
        {{"archive", "show", "abc"},
         "zorm archive show: ID \"abc\" is not a whole number (see zorm archive show --help)"},
        {{"archive", "show", "99999999999999999999"},
         "zorm archive show: ID \"99999999999999999999\" is out of range: a whole number from -9223372036854775808 to "
         "9223372036854775807 (see zorm archive show --help)"},
        {{"archive", "show", "1\nforged: line"},
         "zorm archive show: ID \"1\\nforged: line\" is not a whole number (see zorm archive show --help)"},
        {{"archive", "check", "--history", "3000000000"},
         "zorm archive check: --history \"3000000000\" is out of range: a positive whole number from 1 to 2147483647 "
         "(see zorm archive check --help)"},
        {{"archive", "show", "1", "2"}, "zorm archive show: unexpected argument \"2\" (see zorm archive show --help)"},
        {{"archive", "export", "1", "-o"},
         "zorm archive export: -o needs a value, FILE (see zorm archive export --help)"},
        {{"archive", "trend"}, "zorm archive trend: no PROGRAM given (see zorm archive trend --help)"},
        {{"archive", "add"}, "zorm archive add: no RESULT given (see zorm archive add --help)"},
        // An empty value is a variable a script left unset: refused by every option.
        {{"archive", "add", "r.json", "--tag", ""},
         "zorm archive add: --tag: an empty value; give one, or leave it out (see zorm archive add --help)"},
        {{"run", "analyzer-f64", "--programs-dir", "EMPTY", "--memory", ""},
         "zorm run: --memory: an empty value; give one, or leave it out (see zorm run --help)"},
        {{"run", "analyzer-f64", "--programs-dir", "EMPTY", "--timeout", ""},
         "zorm run: --timeout: an empty value; give one, or leave it out (see zorm run --help)"},
        {{"run", "analyzer-f64", "--programs-dir", ""},
         "zorm run: --programs-dir: an empty value; give one, or leave it out (see zorm run --help)"},
        {{"run", "", "--programs-dir", "EMPTY"}, "zorm run: PROGRAM: an empty value; give one (see zorm run --help)"},
        {{"verify", ""}, "zorm verify: FILE: an empty value; give one (see zorm verify --help)"},
        {{"plot", "r.json", "-o", ""},
         "zorm plot: -o: an empty value; give one, or leave it out (see zorm plot --help)"},
        {{"compare", "a.json", "b.json", "--alpha", ""},
         "zorm compare: --alpha: an empty value; give one, or leave it out (see zorm compare --help)"},
        {{"report", "r.json", "-o", ""},
         "zorm report: -o: an empty value; give one, or leave it out (see zorm report --help)"},
        {{"archive", "--archive", "", "list"},
         "zorm archive list: --archive: an empty value; give one, or leave it out (see zorm archive list --help)"},
        {{"archive", "check", "--history", ""},
         "zorm archive check: --history: an empty value; give one, or leave it out (see zorm archive check --help)"},
        {{"archive", "add", "--no-verify=maybe", "r.json"},
         "zorm archive add: --no-verify takes no value (see zorm archive add --help)"},
        {{"archive", "add", "--since", "2026-12-01", "r.json"},
         "zorm archive add: unknown option --since (see zorm archive add --help)"},
        {{"archive", "check", "--history", "0"},
         "zorm archive check: --history \"0\" is not a positive whole number (see zorm archive check --help)"},
        {{"archive", "check", "--history", "2.5"},
         "zorm archive check: --history \"2.5\" is not a positive whole number (see zorm archive check --help)"},
        {{"archive", "check", "--json=maybe"},
         "zorm archive check: --json takes no value (see zorm archive check --help)"},
        {{"archive", "hosts", "--program"},
         "zorm archive hosts: --program needs a value, PROGRAM (see zorm archive hosts --help)"},
        // Typos, at every depth, and the words meant.
        {{"rnu"}, "zorm: unknown subcommand \"rnu\" (did you mean run?): " + zorm_subcommands + " (see zorm --help)"},
        {{"REPORT", "r.json"},
         "zorm: unknown subcommand \"REPORT\" (did you mean report?): " + zorm_subcommands + " (see zorm --help)"},
        {{"run", "--repat", "4", "--programs-dir", "EMPTY"},
         "zorm run: unknown option --repat; did you mean --repeat? (see zorm run --help)"},
        {{"run", "-repeat", "4", "--programs-dir", "EMPTY"},
         "zorm run: unknown option -repeat; did you mean --repeat? (see zorm run --help)"},
        {{"run", "--repat", "4", "--quite", "--colour", "--programs-dir", "EMPTY"},
         "zorm run: unknown options --repat, --quite, --colour; did you mean --repeat for --repat, --quiet for --quite? "
         "(see zorm run --help)"},
        {{"run", "analyzer-f6", "--programs-dir", "EMPTY"},
         "zorm run: unknown program \"analyzer-f6\" (did you mean analyzer-f64?): " + programs +
             " (see zorm run --help)"},
        {{"run", "analyzer-f64", "f64", "--programs-dir", "EMPTY"},
         "zorm run: unknown program \"f64\": " + programs + " (see zorm run --help)"},
        {{"verify", "--requireall", "r.json"},
         "zorm verify: unknown option --requireall; did you mean --require-all? (see zorm verify --help)"},
        {{"archive", "lsit"},
         "zorm archive: unknown subcommand \"lsit\" (did you mean list?): " + archive_subcommands +
             " (see zorm archive --help)"},
        {{"archive", "sh", "1"},
         "zorm archive: unknown subcommand \"sh\": " + archive_subcommands + " (see zorm archive --help)"},
        {{"archive", "list", "--archiv", "a.sqlite"},
         "zorm archive list: unknown option --archiv; did you mean --archive? (see zorm archive list --help)"},
        {{"archive", "trend", "analyzer-f99"},
         "zorm archive trend: unknown program \"analyzer-f99\" (did you mean analyzer-f64 or analyzer-f32?): " +
             programs + " (see zorm archive trend --help)"},
        {{"archive", "list", "--program", "analyzer-i61"},
         "zorm archive list: unknown program \"analyzer-i61\" (did you mean analyzer-i64 or analyzer-i16?): " +
             programs + " (see zorm archive list --help)"},
        {{"archive", "check", "--program", "fast"},
         "zorm archive check: unknown program \"fast\": " + programs + " (see zorm archive check --help)"},
        {{"archive", "hosts", "--program", "analyzer-f3"},
         "zorm archive hosts: unknown program \"analyzer-f3\" (did you mean analyzer-f32?): " + programs +
             " (see zorm archive hosts --help)"},
        {{"archive", "flor"},
         "zorm archive: unknown subcommand \"flor\" (did you mean floor?): " + archive_subcommands +
             " (see zorm archive --help)"},
        {{"archive", "check-stor"},
         "zorm archive: unknown subcommand \"check-stor\" (did you mean check-store?): " + archive_subcommands +
             " (see zorm archive --help)"},
        {{"archive", "floor", "--program", "analyzer-f99"},
         "zorm archive floor: unknown program \"analyzer-f99\" (did you mean analyzer-f64 or analyzer-f32?): " +
             programs + " (see zorm archive floor --help)"},
        {{"archive", "floor", "--hots", "n1"},
         "zorm archive floor: unknown option --hots; did you mean --host? (see zorm archive floor --help)"},
        {{"archive", "check-store", "extra"},
         "zorm archive check-store: unexpected argument \"extra\" (see zorm archive check-store --help)"},
        {{"run", "--agains", "b", "--programs-dir", "EMPTY"},
         "zorm run: unknown option --agains; did you mean --against? (see zorm run --help)"},
        {{"run", "--contian", "--programs-dir", "EMPTY"},
         "zorm run: unknown option --contian; did you mean --contain? (see zorm run --help)"},
        {{"compare", "a.json", "--archiv", "f.sqlite"},
         "zorm compare: unknown option --archiv; did you mean --archive? (see zorm compare --help)"},
        {{"export", "r.json"}, "zorm export: no --format given (see zorm export --help)"},
        {{"export", "--format", "csv"}, "zorm export: no RESULT given (see zorm export --help)"},
        {{"export", "r.json", "--format", "mardown"},
         "zorm export: --format \"mardown\": not csv, markdown, bmf or json; did you mean markdown? (see zorm export "
         "--help)"},
        {{"export", "r.json", "--format", "bmf", "--runs"},
         "zorm export: --runs: the Bencher Metric Format holds one figure per program, so no runs (see zorm export "
         "--help)"},
        {{"export", "r.json", "--format", "csv", "-o"}, "zorm export: -o needs a value, FILE (see zorm export --help)"},
        {{"export", "r.json", "--fromat", "csv"},
         "zorm export: unknown option --fromat; did you mean --format? (see zorm export --help)"},
        {{"compare", "a.json", "b.json", "--format", "html"},
         "zorm compare: --format \"html\": not text, json, markdown or csv (see zorm compare --help)"},
        {{"compare", "a.json", "b.json", "--format", "CSV"},
         "zorm compare: --format \"CSV\": not text, json, markdown or csv; did you mean csv? (see zorm compare --help)"},
        // Dates that no calendar has.
        {{"archive", "list", "--since", "2026-13-45"},
         "zorm archive list: --since: \"2026-13-45\" is " + not_a_date + " (see zorm archive list --help)"},
        {{"archive", "list", "--since", "2026-02-29"},
         "zorm archive list: --since: \"2026-02-29\" is " + not_a_date + " (see zorm archive list --help)"},
        {{"archive", "list", "--since", "2026-12-01T24:00"},
         "zorm archive list: --since: \"2026-12-01T24:00\" is " + not_a_date + " (see zorm archive list --help)"},
        {{"archive", "list", "--since", "2026-12-01T10:60"},
         "zorm archive list: --since: \"2026-12-01T10:60\" is " + not_a_date + " (see zorm archive list --help)"},
        {{"archive", "list", "--since", "2026-12-01T3"},
         "zorm archive list: --since: \"2026-12-01T3\" is " + not_a_date + " (see zorm archive list --help)"},
    };
    // One folder serves all rows here, unlike in the test above. A refused command is to leave
    // nothing behind, so no row can disturb the next, and the two checks after the loop cover all
    // of them at once.
    ScratchFolder folder;
    const std::filesystem::path empty = folder.path / "empty";
    // The folder must exist and hold nothing: zorm is pointed at a real place for its programs,
    // yet finds none there to start.
    std::filesystem::create_directories(empty);
    // A path where nothing is created beforehand, so that its existence after the loop would mean
    // that some row got as far as opening an archive.
    const std::string archive = (folder.path / "archive.sqlite").string();
    std::vector<std::string> environment = standin_environment("");
    // This and HOME point into the scratch folder, so that a command wrongly taken finds neither
    // the archive nor the home folder of whoever runs the test through these variables.
    environment.push_back("ZORM_ARCHIVE=" + archive);
    environment.push_back("HOME=" + folder.path.string());
    for (const auto& [arguments, refusal] : cases) {
        // Only the words of the row follow the program. Rows such as {} and {"archive"} test the
        // absence of further words, so nothing may be added for convenience.
        std::vector<std::string> command = {ZORM};
        // EMPTY is replaced only where it is the whole argument, unlike the placeholders of the
        // test above. An empty string stays an argument of its own; were it dropped, the option
        // before it would lack a value and be refused with another message than the one for an
        // empty value.
        for (const std::string& argument : arguments)
            command.push_back(argument == "EMPTY" ? empty.string() : argument);
        // The rows have no names; the expected line tells them apart in a failure's report.
        SCOPED_TRACE(refusal);
        const ProgramRun run = run_program(command, folder.path, environment);
        EXPECT_EQ(run.exit_status, 2);
        // Equality, not a search: a word too many, a second line or a missing newline at the end
        // fails. This is what pins the help hint that closes each refusal, which many messages of
        // the first table leave out.
        EXPECT_EQ(run.err, refusal + "\n");
        EXPECT_EQ(run.out, "");
    }
    // Looked at once, after the last row. A failure shows that some command touched the archive
    // but not which one; to find it, move the check into the loop.
    EXPECT_FALSE(std::filesystem::exists(archive));
    // No row gives --out a folder, so a run begun by mistake would have to choose its own place;
    // this looks for one named results in the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "results"));
}

// Beyond the status, the usage line and the width, just single phrases of the help are fixed here,
// so the text around them can be reworded freely.
TEST(ZormCommandLine, EverySubcommandHasHelpAndTheVersionNamesTheRevision)
{
    ScratchFolder folder;
    // Lists of words and not strings with spaces, because a nested subcommand reaches zorm as
    // separate arguments: {"archive", "add"} is run as archive add --help.
    const std::vector<std::vector<std::string>> subcommands = {
        {"run"},
        {"plot"},
        {"net"},
        {"verify"},
        {"compare"},
        {"export"},
        {"archive"},
        {"archive", "add"},
        {"archive", "list"},
        {"archive", "show"},
        {"archive", "export"},
        {"archive", "trend"},
        {"archive", "check"},
        {"archive", "hosts"},
        {"archive", "floor"},
        {"report"},
    };
    for (const std::vector<std::string>& words : subcommands) {
        // The expected usage and the command grow from the same words in one loop, so the two
        // cannot drift apart when a row is added.
        std::string usage = "Usage: zorm";
        std::vector<std::string> command = {ZORM};
        for (const std::string& word : words) {
            usage += " " + word;
            command.push_back(word);
        }
        SCOPED_TRACE(usage);
        // Comes after the last word, so that the help asked for is that of the deepest subcommand
        // and not of archive or zorm.
        command.push_back("--help");
        const ProgramRun help = run_program(command, folder.path);
        EXPECT_EQ(help.exit_status, 0);
        // Searched in the help as printed, not flattened, so the usage and the subcommand's words
        // must stand on one line with single spaces. Being a substring, "Usage: zorm archive"
        // would also be found in a longer usage such as that of archive add; the longer rows are
        // the stricter ones.
        EXPECT_NE(help.out.find(usage), std::string::npos) << help.out;
        // Two columns below the 80 of the terminal. The unsigned literal matches the std::size_t
        // it is compared with, which avoids a warning about signs.
        EXPECT_LE(longest_line(help.out), 78u) << help.out;
    }
    const ProgramRun main_help = run_program({ZORM, "--help"}, folder.path);
    EXPECT_EQ(main_help.exit_status, 0);
    EXPECT_LE(longest_line(main_help.out), 78u) << main_help.out;
    // Asked for once and searched for several phrases. Each search flattens the text first, since
    // a phrase may be broken over two lines, but a failure prints the help as it came.
    const ProgramRun run_help = run_program({ZORM, "run", "--help"}, folder.path);
    // The one unit system of byte counts, said where bytes go in.
    EXPECT_NE(as_one_line(run_help.out).find("K or KiB, M or MiB, G or GiB"), std::string::npos) << run_help.out;
    EXPECT_NE(as_one_line(run_help.out).find("Byte counts, in and out, are in binary units (KiB, MiB, GiB)"),
              std::string::npos)
        << run_help.out;
    // Flattening also closes the gap between the column of options and that of their descriptions,
    // which is why the option, its value's name and the sentence can be looked for as one phrase.
    EXPECT_NE(as_one_line(run_help.out).find("--timeout SECONDS End a run that lasts longer than SECONDS"),
              std::string::npos)
        << run_help.out;
    // The limit is part of the phrase, so a change of the 64 MiB in the help has to be made here
    // too.
    EXPECT_NE(as_one_line(run_help.out).find("A console beyond 64 MiB is shown and read only that far"),
              std::string::npos)
        << run_help.out;
    // These five are held to one identical sentence about the files they read, so rewording it in
    // one subcommand's help alone fails here.
    for (const char* reading : {"plot", "net", "verify", "compare", "export"}) {
        const ProgramRun help = run_program({ZORM, reading, "--help"}, folder.path);
        EXPECT_NE(as_one_line(help.out).find("Only regular files are read, of at most 64 MiB each"), std::string::npos)
            << help.out;
    }
    // The exit statuses are written out here on purpose of comparison: the next test builds its
    // text from the header and so follows a change there, while this phrase stays as it is and
    // fails.
    const ProgramRun verify_help = run_program({ZORM, "verify", "--help"}, folder.path);
    EXPECT_NE(as_one_line(verify_help.out)
                  .find("Exit status: 0 every file valid, 1 any file not valid or unreadable, 2 bad command"),
              std::string::npos)
        << verify_help.out;
    // As with verify, the phrase is cut off early, here after "2 bad", so the rest of the sentence
    // is left to the test against the header.
    const ProgramRun compare_help = run_program({ZORM, "compare", "--help"}, folder.path);
    EXPECT_NE(as_one_line(compare_help.out)
                  .find("Exit status: 0 compared, 1 a result unreadable or not verified, the archive unusable or the "
                        "picture not drawn, 2 bad"),
              std::string::npos)
        << compare_help.out;
    const ProgramRun version = run_program({ZORM, "--version"}, folder.path);
    EXPECT_EQ(version.exit_status, 0);
    // The version must equal the build_version this test was compiled with. The text stops at the
    // opening of the revision, whose value changes with the sources and cannot be written down
    // here.
    EXPECT_TRUE(version.out.starts_with(std::string("zorm ") + build_version + " (revision ")) << version.out;
}

namespace {

// "Exit status: 0 ..., 1 ..." as the help says it, from the header's table.
std::string exit_statuses(std::span<const ExitMeaning> meanings)
{
    // Two entries, 0 "compared" and 2 "bad command line", would give "Exit status: 0 compared, 2
    // bad command line." The text must match the flattened help character for character,
    // separators included.
    std::string text = "Exit status:";
    // The colon is the last character just before the first entry, which therefore gets a space
    // and the later ones a comma. A meaning that itself ended in a colon would upset this.
    for (const ExitMeaning& meaning : meanings)
        text += (text.back() == ':' ? " " : ", ") + std::to_string(meaning.status) + " " + std::string(meaning.meaning);
    // The full stop closes the list. Without it, a help that names one more status after the
    // header's last would still contain the text and pass.
    return text + ".";
}

} // namespace

// Every subcommand's help and zorm's reference (docs/zorm.md) say what each
// exit status means, in the words of tools/zorm/exit_status.h.
TEST(ZormCommandLine, ExitStatusesAreTheHeadersInHelpAndTheReference)
{
    ScratchFolder folder;
    // Read from the source tree the test was built from and flattened like the help, so that line
    // breaks in the reference do not matter. Once is enough, as the loop only searches it.
    const std::string readme = as_one_line(read_file(std::string(ZORM_SOURCE_DIR) + "/docs/zorm.md"));
    // Pairs each command with the table its help must repeat. A subcommand given a table of its
    // own in the header is checked neither in the help nor in the reference until it has a row
    // here.
    const std::pair<std::vector<std::string>, std::span<const ExitMeaning>> commands[] = {
        {{"run"}, run_exit_meanings},
        {{"plot"}, plot_exit_meanings},
        {{"net"}, net_exit_meanings},
        {{"verify"}, verify_exit_meanings},
        {{"compare"}, compare_exit_meanings},
        {{"export"}, export_exit_meanings},
        {{"archive"}, archive_exit_meanings},
        {{"archive", "add"}, archive_add_exit_meanings},
        {{"archive", "trend"}, archive_query_exit_meanings},
        {{"archive", "check"}, archive_check_exit_meanings},
        {{"archive", "check-store"}, archive_check_store_exit_meanings},
        {{"report"}, report_exit_meanings},
    };
    for (const auto& [words, meanings] : commands) {
        // Names the last word alone, so a failure under archive check reads "check"; the expected
        // sentence printed with it tells the rest.
        SCOPED_TRACE(words.back());
        const std::string expected = exit_statuses(meanings);
        std::vector<std::string> command = {ZORM};
        command.insert(command.end(), words.begin(), words.end());
        command.push_back("--help");
        const ProgramRun help = run_program(command, folder.path);
        // The expected sentence is printed before the help, so that the two can be compared by
        // eye.
        EXPECT_NE(as_one_line(help.out).find(expected), std::string::npos) << expected << "\n" << help.out;
        // Looks through the whole document, not under the command's heading. Two commands with the
        // same table are thus both satisfied by one sentence; that it stands in the right section
        // has to be seen to by hand.
        EXPECT_NE(readme.find(expected), std::string::npos) << expected;
    }
}

// Tests the parser by itself, which reaches inputs that are awkward to tell apart through a
// process, where different faults end in the same exit status.
TEST(ZormCommandLine, Repeats)
{
    // 0 and -1 are whole numbers but not positive. "2x" shows that the text must be a number to
    // its end and not just start with one, and the empty text is no number at all.
    const std::pair<const char*, std::optional<int>> counts[] = {
        {"1", 1}, {"25", 25}, {"0", std::nullopt}, {"-1", std::nullopt}, {"2x", std::nullopt}, {"", std::nullopt},
    };
    // Compares optionals, so a refusal must be nullopt: a parser that returned 0 for bad text
    // would fail here, since an optional holding 0 is not equal to an empty one.
    for (const auto& [text, expected] : counts)
        EXPECT_EQ(parse_positive_count(text), expected) << text;
}

} // namespace zorm
