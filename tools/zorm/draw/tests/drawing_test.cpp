/*
 * Checks the drawing code on two levels. The first tests call the quoting, escaping, naming and
 * script functions directly and compare their text; the ZormPlot and ZormNetAndPlot tests run the
 * program through run_plot in a scratch folder and judge its exit status, its output and the files
 * left behind. The statuses they expect are 0 for success, 1 for input that cannot be used, 2 for
 * a bad command line, 3 for a missing gnuplot and 4 when something was left out but the rest was
 * shown.
 */
#include "harness/files.h"
#include "harness/run_program.h"
#include "tests/support/emulation.h"
#include "tools/zorm/draw/quips_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace zorm {

namespace {

// The two paths below are built from this one, so it must stay first: these constants are
// initialised in the order they are defined.
const std::string fixtures = RESULTS_FIXTURES;
const std::string column_fixture = fixtures + "/analyzer-f64/RESULTS";
const std::string csv_fixture = fixtures + "/analyzer-f64-csv/RESULTS";
// zorm run's results: a result.json with its run folders beside it, and
// two result.json files from the hosts alpha and beta.
const std::string result_fixture = std::string(ZORM_FIXTURES) + "/result";
const std::string alpha_fixture = std::string(ZORM_FIXTURES) + "/compare/a/result.json";
const std::string beta_fixture = std::string(ZORM_FIXTURES) + "/compare/b/result.json";

// The curves' names in zorm net's lines, "analyzer-f64 run 1" of
// "analyzer-f64 run 1: 1000552486.755593 net QUIPS (...)".
std::vector<std::string> net_labels(const std::string& out)
{
    // Cutting at the first ": " keeps a host or path in parentheses as part of the label. A line
    // without one is kept whole, because substr then takes everything, and so shows up as a wrong
    // label in the comparison.
    std::vector<std::string> labels;
    for (const std::string& line : lines_of(out))
        labels.push_back(line.substr(0, line.find(": ")));
    return labels;
}

// zorm plot, or zorm net when the first argument is "--net".
ProgramRun run_plot(std::vector<std::string> arguments, const ScratchFolder& folder,
                    const std::vector<std::string>& environment = {})
{
    // The "--net" mark counts only in first place and is taken off before the program sees the
    // arguments. The vector is a copy, so the caller's list stays as it was. The program runs in
    // the scratch folder, which is where relative names such as quips.png end up.
    const bool net = !arguments.empty() && arguments.front() == "--net";
    if (net)
        arguments.erase(arguments.begin());
    std::vector<std::string> command = {ZORM, net ? "net" : "plot"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, folder.path, environment);
}

std::uint32_t big_endian_at(const std::string& bytes, std::size_t offset)
{
    // PNG stores its integers with the highest byte first, so the bytes 00 00 04 00 read as 1024.
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher bits. The caller makes sure that four bytes follow the offset.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// Everything in the folder but what the test put there itself.
std::vector<std::string> folder_entries(const ScratchFolder& folder)
{
    // Sorted because directory_iterator gives no fixed order. Subfolders are not entered and count
    // as one name, as "in" and "runs" do below.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(GnuplotQuoted, LeavesNothingSpecialButTheQuote)
{
    // Inside gnuplot's single quotes the quote itself is doubled: two quotes become four, and the
    // enclosing pair makes six. Control bytes must come out as visible backslash codes. The string
    // with the nul byte states its length, 12, as it would otherwise end at the nul.
    const std::pair<std::string, std::string> cases[] = {
        {"analyzer-f64", "'analyzer-f64'"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"$HOME `id` \\n \"x\" @^_{}", "'$HOME `id` \\n \"x\" @^_{}'"},
        {"one\ntwo\rthree\tfour", "'one\\ntwo\\rthree\\tfour'"},
        {std::string("nul\0esc\x1b[31m", 12), "'nul\\x00esc\\x1b[31m'"},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(gnuplot_quoted(text), quoted);
}

// gnuplot leaves '>' in an SVG's texts; only there does it become "&gt;".
TEST(SvgWithTextsEscaped, EscapesTheTextsOnly)
{
    // The first case matters because XML forbids a bare ]]> in text. Others hold a '>' where it
    // must stay as it is: in the prolog, in attribute values with either kind of quote, in CDATA
    // and in a comment. The last input ends inside an element and must come back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"<text>host]]>x &lt; &amp;</text>", "<text>host]]&gt;x &lt; &amp;</text>"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg a='1>2'>",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg a='1>2'>"},
        {"<g title=\"it's > that\"><title>a > b</title></g>", "<g title=\"it's > that\"><title>a &gt; b</title></g>"},
        {"<script><![CDATA[ if (a > b) ]]></script>", "<script><![CDATA[ if (a > b) ]]></script>"},
        {"<!-- a > b --><text>></text>", "<!-- a > b --><text>&gt;</text>"},
        {"<text>cut short", "<text>cut short"},
    };
    for (const auto& [svg, escaped] : cases)
        EXPECT_EQ(svg_with_texts_escaped(svg), escaped) << svg;
}

TEST(PictureFormat, OnlyPngAndSvgNamesAreDrawn)
{
    // The last ending decides, so a.svg/b.png is a PNG and quips.png.bak is refused. Case counts,
    // and a bare "svg" without a dot is a name and not an ending.
    const std::pair<const char*, std::optional<PictureFormat>> cases[] = {
        {"quips.png", PictureFormat::png},
        {"out/compare.svg", PictureFormat::svg},
        {"a.svg/b.png", PictureFormat::png},
        {"cmp.jpg", std::nullopt},
        {"quips.png.bak", std::nullopt},
        {"quips.PNG", std::nullopt},
        {"svg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        const Checked<PictureFormat> found = picture_format_of(name);
        EXPECT_EQ(found.value, format);
        EXPECT_EQ(found.problem, format ? "" : std::string(name) + ": the picture's name must end in .png or .svg");
    }
}

TEST(PlotScript, OneCurvePerFileTitledWithNameAndNetQuips)
{
    // A data line holds its QUIPS second and its bytes last, so the first curve's points must read
    // 8400 2000 and 168 1000. The second label tries to close its quoted title and start a command
    // of its own.
    const std::vector<Curve> curves = {
        {"analyzer-f64",
         2750.4,
         {{0.004, 2000.0, 8.0, 100, 8400}, {0.001, 1000.0, 1.0, 2, 168}},
         NetFigure::recomputed,
         false,
         {}},
        {"x'\nsystem('id')", 1.0, {{0.5, 1.0, 0.5, 2, 88}}, NetFigure::recomputed, false, {}},
    };
    // The empty list of sources leaves no machine for the title and no caches to mark, which
    // checks further down rely on.
    const std::string script = plot_script(curves, Picture{"q.svg", PictureFormat::svg, 640, 480}, {});
    EXPECT_NE(script.find("set terminal svg size 640,480 noenhanced"), std::string::npos);
    EXPECT_NE(script.find("set logscale x 2\n"), std::string::npos);
    // Memory in the binary units zorm prints bytes in.
    EXPECT_NE(script.find("set xtics ('64 B' 64, '128 B' 128, '256 B' 256, '512 B' 512, '1 KiB' 1024, "),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("$curve0 << EOD\n8400 2000\n168 1000\nEOD\n"), std::string::npos);
    EXPECT_NE(script.find("$curve1 << EOD\n88 1\nEOD\n"), std::string::npos);
    EXPECT_NE(script.find("title 'analyzer-f64: 2.750 k net QUIPS (recomputed from the data lines)'"),
              std::string::npos);
    // The newline after the closing quote shows that this title ends the plot command: neither
    // curve is memory limited, so no $limits item follows.
    EXPECT_NE(script.find("title 'x''\\nsystem(''id''): 1.000 net QUIPS (recomputed from the data lines)'\n"),
              std::string::npos);
    EXPECT_NE(script.find("set title 'QUIPS against memory'\n"), std::string::npos) << "no machine to name";
    EXPECT_EQ(script.find("set arrow"), std::string::npos) << "no caches to mark";
    EXPECT_EQ(script.find("set output"), std::string::npos);
}

struct PictureCase {
    const char* output;
    std::vector<std::string> size_option;
    std::uint32_t width;
    std::uint32_t height;
};

TEST(ZormPlot, DrawsPngAndSvgOfTheRequestedSize)
{
    const PictureCase cases[] = {
        {"quips.png", {}, 1024, 768},
        {"small.png", {"--size", "320x200"}, 320, 200},
        {"quips.svg", {"--size", "800x500"}, 800, 500},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.output);
        // A new folder for each case lets the check of its entries demand the picture and nothing
        // else, such as a leftover working file.
        ScratchFolder folder;
        std::vector<std::string> arguments = {"-o", c.output};
        arguments.insert(arguments.end(), c.size_option.begin(), c.size_option.end());
        arguments.insert(arguments.end(), {column_fixture, csv_fixture});
        const ProgramRun run = run_plot(arguments, folder);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{c.output});
        const std::string picture = read_file(folder.path / c.output);
        if (std::string(c.output).ends_with(".png")) {
            // The offsets follow the PNG layout: 8 bytes of signature, 4 of chunk length, the name
            // IHDR at 12, the width at 16 and the height at 20. That takes 24 bytes, so a shorter
            // file must stop the test before they are read.
            ASSERT_GE(picture.size(), 24u);
            EXPECT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(picture.substr(12, 4), "IHDR");
            EXPECT_EQ(big_endian_at(picture, 16), c.width);
            EXPECT_EQ(big_endian_at(picture, 20), c.height);
        } else {
            EXPECT_TRUE(picture.starts_with("<?xml"));
            const std::string size =
                "width=\"" + std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) + "\"";
            EXPECT_NE(picture.find(size), std::string::npos);
            EXPECT_NE(picture.find("analyzer-f64: "), std::string::npos);
            EXPECT_NE(picture.find("analyzer-f64-csv: "), std::string::npos);
            EXPECT_NE(picture.find("</svg>"), std::string::npos);
        }
    }
}

// File names reach gnuplot only as curve titles, inside quoted strings.
TEST(ZormPlot, FileNamesCannotBreakOrInjectIntoTheScript)
{
    ScratchFolder folder;
    // The names hold both kinds of quote, text that would close a quoted string and call system,
    // and a line break. Each becomes the folder of a RESULTS file and from there a curve's name.
    const std::string names[] = {"it's a \"run\"", "x'); system('touch injected'); print('", "line\nbreak"};
    std::vector<std::string> arguments = {"-o", "names.svg"};
    for (const std::string& name : names) {
        write_file(folder.path / "runs" / name / "RESULTS", read_file(column_fixture));
        arguments.push_back("runs/" + name + "/RESULTS");
    }
    const ProgramRun run = run_plot(arguments, folder);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Had the system call run, its file "injected" would appear here, since the program works in
    // this folder.
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"names.svg", "runs"}));
    const std::string svg = read_file(folder.path / "names.svg");
    EXPECT_NE(svg.find("line\\nbreak: "), std::string::npos);
    EXPECT_NE(svg.find("touch injected"), std::string::npos);
}

// Files where zorm run left them, beside the result.json that holds their
// runs, are drawn with that result's machine, as the result.json's own runs
// are; a file from elsewhere among them leaves the picture without it.
TEST(ZormPlot, TakesTheMachineFromTheResultBesideItsFiles)
{
    ScratchFolder folder;
    const std::string result = std::string(ZORM_FIXTURES) + "/result";
    const std::vector<std::string> beside = {result + "/analyzer-f64/1/RESULTS", result + "/analyzer-f64/2/RESULTS"};
    // The angle brackets tie a match to the whole content of an SVG text element, so a longer
    // label that merely contains "L2 1 MiB" does not count.
    const char* machine[] = {"bench-host, Example CPU @ 3.0GHz, 2026-12-22T22:17:00Z", ">L1d 32 KiB<", ">L2 1 MiB<",
                             ">memory limited: the sweep ended here<"};

    std::vector<std::string> arguments = {"-o", "beside.svg"};
    arguments.insert(arguments.end(), beside.begin(), beside.end());
    ProgramRun run = run_plot(arguments, folder);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string drawn = read_file(folder.path / "beside.svg");
    for (const char* text : machine)
        EXPECT_NE(drawn.find(text), std::string::npos) << text;

    run = run_plot({"-o", "result.svg", result + "/result.json"}, folder);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string from_result = read_file(folder.path / "result.svg");
    for (const char* text : machine)
        EXPECT_NE(from_result.find(text), std::string::npos) << text;

    // The picture has one title and one set of cache marks for its curves, so a single file from
    // elsewhere takes both away. The memory limit belongs to a run and not to the machine, and so
    // remains.
    arguments = {"-o", "mixed.svg", beside.front(), column_fixture};
    run = run_plot(arguments, folder);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string mixed = read_file(folder.path / "mixed.svg");
    EXPECT_EQ(mixed.find("bench-host"), std::string::npos);
    EXPECT_EQ(mixed.find("L1d"), std::string::npos);
    EXPECT_NE(mixed.find(">memory limited: the sweep ended here<"), std::string::npos) << "the run's own mark stays";
}

TEST(ZormPlot, NetPrintsOneLinePerFile)
{
    ScratchFolder folder;
    const ProgramRun run = run_plot({"--net", column_fixture, csv_fixture}, folder);
    ASSERT_EQ(run.exit_status, 0) << run.err;

    std::string expected;
    // The expected figures come from net_quips and its rounding bound on the parsed fixtures, not
    // from fixed numbers, so the test checks wording, order and printed digits rather than the
    // arithmetic.
    for (const std::string& path : {column_fixture, csv_fixture}) {
        const Checked<ResultsFile> results = parse_results(path, read_file(path));
        ASSERT_TRUE(results.value) << results.problem;
        char line[160];
        std::snprintf(line, sizeof line, "%s: %lf net QUIPS (+/- %.0lf from the file's rounding)\n",
                      results.value->label.c_str(), net_quips(results.value->lines),
                      net_quips_rounding_bound(results.value->lines));
        expected += line;
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.out.starts_with("analyzer-f64: ")) << run.out;
}

struct FailingRun {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    std::string message;
};

TEST(ZormPlot, BadInputDrawsNothing)
{
    ScratchFolder folder;
    write_file(folder.path / "in/bad-header/RESULTS", "Zeit QUIPS Qualitaet Integ Memory\n");
    write_file(folder.path / "in/bad-field/RESULTS", read_file(column_fixture) + "0.00000001 x 1 2 168\n");
    write_file(folder.path / "in/empty/RESULTS", "");
    // Good files stand before or after the bad one, so neither order may lead to a partial
    // picture. The sizes fail in three ways: 0 is under the smallest side of 16, 99999999999 is
    // over 20000 and too big for a 32-bit int, and 320x200px has text left over.
    const FailingRun cases[] = {
        {"missing file", {"in/none/RESULTS", column_fixture}, 1, "in/none/RESULTS: cannot open: No such file"},
        {"empty file", {column_fixture, "in/empty/RESULTS"}, 1, "in/empty/RESULTS: empty file"},
        {"bad header", {"in/bad-header/RESULTS", column_fixture}, 1, "in/bad-header/RESULTS:1: header is neither"},
        {"bad field",
         {column_fixture, "in/bad-field/RESULTS"},
         1,
         "in/bad-field/RESULTS:9: QUIPS \"x\" is not a number"},
        {"no file", {}, 2, "no data file given"},
        {"unknown picture type", {"-o", "quips.jpg", column_fixture}, 2, "the picture's name must end in .png or .svg"},
        {"size too small", {"--size", "0x10", column_fixture}, 2, "--size wants WIDTHxHEIGHT"},
        {"size out of range", {"--size", "99999999999x10", column_fixture}, 2, "--size wants WIDTHxHEIGHT"},
        {"size with more after it", {"--size", "320x200px", column_fixture}, 2, "--size wants WIDTHxHEIGHT"},
        {"unknown option",
         {"--colour", column_fixture},
         2,
         "zorm plot: unknown option --colour (see zorm plot --help)"},
    };
    for (const FailingRun& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_plot(c.arguments, folder);
        EXPECT_EQ(run.exit_status, c.exit_status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.starts_with("zorm")) << run.err;
        if (c.exit_status == 2) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(run.out, "");
        // The cases share one folder, which must still hold nothing but the inputs after each of
        // them; a stray picture would fail this case and the later ones too.
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"in"});
    }
}

TEST(ZormPlot, RunThatEndedEarlyIsLeftOutAndTheOthersDrawn)
{
    ScratchFolder folder;
    // A header with no data line after it is not treated as bad input, unlike the empty file in
    // the test above: the file is left out, the rest is drawn and the status is 4.
    write_file(folder.path / "analyzer-i16/RESULTS", results_header(OutputMode::csv));
    const std::string note = "analyzer-i16/RESULTS: holds the header and no data line: the run ended early; left out\n";

    const ProgramRun drawn = run_plot({"-o", "quips.svg", "analyzer-i16/RESULTS", column_fixture}, folder);
    EXPECT_EQ(drawn.exit_status, 4);
    EXPECT_EQ(drawn.err, "zorm plot: " + note);
    const std::string svg = read_file(folder.path / "quips.svg");
    EXPECT_NE(svg.find("analyzer-f64: "), std::string::npos);
    EXPECT_EQ(svg.find("analyzer-i16"), std::string::npos);

    const ProgramRun net = run_plot({"--net", "analyzer-i16/RESULTS", column_fixture}, folder);
    EXPECT_EQ(net.exit_status, 4);
    EXPECT_EQ(net.err, "zorm net: " + note);
    EXPECT_TRUE(net.out.starts_with("analyzer-f64: ")) << net.out;

    // With its one file left out the command has nothing to draw, so the same note is followed by
    // an error, the status is 1 instead of 4 and no picture appears.
    const ProgramRun alone = run_plot({"-o", "alone.png", "analyzer-i16/RESULTS"}, folder);
    EXPECT_EQ(alone.exit_status, 1);
    EXPECT_EQ(alone.err, "zorm plot: " + note + "zorm plot: no file holds a data line: nothing to show\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path / "alone.png"));
}

TEST(ZormPlot, MissingGnuplotNamesItsPackage)
{
    if (under_emulation)
        GTEST_SKIP() << emulation_hides_missing_programs;
    ScratchFolder folder;
    // PATH names just the scratch folder, which is empty, so gnuplot cannot be found there even if
    // the machine has it installed.
    const ProgramRun run = run_plot({"-o", "quips.png", column_fixture}, folder, {"PATH=" + folder.path.string()});
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_NE(run.err.find("gnuplot not found: install the Debian package gnuplot-nox"), std::string::npos) << run.err;
    EXPECT_TRUE(folder_entries(folder).empty());
}

// zorm net and zorm plot read what zorm run wrote: a result.json, its
// folder, or a run's RESULTS in its layout, each curve named after its
// program and run, and after its host where results of several hosts meet.
TEST(ZormNetAndPlot, ReadZormRunsResultsAndNameTheRuns)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exit_status;
        std::vector<std::string> labels;
        std::string message; // on standard error
    };
    const std::vector<std::string> result_runs = {"analyzer-f64 run 1", "analyzer-f64 run 2", "analyzer-i64 run 1"};
    // Of two hosts, alpha gives 8 labels and beta 9, as alpha's third analyzer-i32 run has no data
    // line; hence the status 4. Where one host comes twice its name cannot tell the results apart,
    // so the result's path stands in the parentheses, while the single RESULTS file keeps its bare
    // name. Repeated runs are listed again and not merged: 3 + 1 + 3 labels.
    const Case cases[] = {
        {"a result.json", {result_fixture + "/result.json"}, 0, result_runs, ""},
        {"its folder", {result_fixture}, 0, result_runs, ""},
        {"a run's RESULTS", {result_fixture + "/analyzer-f64/2/RESULTS"}, 0, {"analyzer-f64 run 2"}, ""},
        {"two hosts",
         {alpha_fixture, beta_fixture},
         4,
         {"analyzer-f64 run 1 (alpha)", "analyzer-f64 run 2 (alpha)", "analyzer-f64 run 3 (alpha)",
          "analyzer-i64 run 1 (alpha)", "analyzer-i64 run 2 (alpha)", "analyzer-i64 run 3 (alpha)",
          "analyzer-i32 run 1 (alpha)", "analyzer-i32 run 2 (alpha)", "analyzer-f64 run 1 (beta)",
          "analyzer-f64 run 2 (beta)", "analyzer-f64 run 3 (beta)", "analyzer-i64 run 1 (beta)",
          "analyzer-i64 run 2 (beta)", "analyzer-i64 run 3 (beta)", "analyzer-i32 run 1 (beta)",
          "analyzer-i32 run 2 (beta)", "analyzer-i32 run 3 (beta)"},
         "zorm net: " + alpha_fixture + ": analyzer-i32 run 3 holds no data line: the run ended early; left out\n"},
        {"one host twice",
         {result_fixture, result_fixture + "/analyzer-i64/1/RESULTS", result_fixture + "/result.json"},
         0,
         {"analyzer-f64 run 1 (" + result_fixture + "/result.json)",
          "analyzer-f64 run 2 (" + result_fixture + "/result.json)",
          "analyzer-i64 run 1 (" + result_fixture + "/result.json)", "analyzer-i64 run 1",
          "analyzer-f64 run 1 (" + result_fixture + "/result.json)",
          "analyzer-f64 run 2 (" + result_fixture + "/result.json)",
          "analyzer-i64 run 1 (" + result_fixture + "/result.json)"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--net"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun net = run_plot(arguments, folder);
        EXPECT_EQ(net.exit_status, c.exit_status) << net.err;
        EXPECT_EQ(net_labels(net.out), c.labels) << net.out;
        EXPECT_EQ(net.err, c.message);
    }

    // A run's curve is the same read from result.json as from its RESULTS.
    const ProgramRun from_json = run_plot({"--net", result_fixture}, folder);
    const ProgramRun from_results = run_plot({"--net", result_fixture + "/analyzer-f64/1/RESULTS"}, folder);
    ASSERT_FALSE(lines_of(from_json.out).empty());
    // Run 1 comes first in the result, so the two first lines must agree in full, the figure and
    // the words after it included. The check before this one keeps front() from being called on an
    // empty list.
    EXPECT_EQ(lines_of(from_json.out).front(), lines_of(from_results.out).front());

    const ProgramRun drawn = run_plot({"-o", "hosts.svg", alpha_fixture, beta_fixture}, folder);
    EXPECT_EQ(drawn.exit_status, 4) << drawn.err;
    const std::string svg = read_file(folder.path / "hosts.svg");
    // Seventeen runs fold into a legend entry per program and host.
    EXPECT_NE(svg.find("analyzer-f64 (alpha): 3 runs, "), std::string::npos);
    EXPECT_NE(svg.find("analyzer-i32 (beta): 3 runs, "), std::string::npos);
    EXPECT_EQ(svg.find("analyzer-f64 run 1 (alpha): "), std::string::npos);

    // The word oops stands on the third line of the text, which is the 3 expected in the message.
    // The good result named after the broken one must not be printed either: standard output stays
    // empty.
    write_file(folder.path / "broken/result.json", "{\n  \"schema\": 1,\n  oops\n}\n");
    const ProgramRun broken = run_plot({"--net", "broken", result_fixture}, folder);
    EXPECT_EQ(broken.exit_status, 1);
    EXPECT_TRUE(broken.err.starts_with("zorm net: broken/result.json:3: not a result.json: not JSON: ")) << broken.err;
    EXPECT_EQ(broken.out, "");
}

} // namespace zorm
