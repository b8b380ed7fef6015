/*
 * Checks the gnuplot text that marks cache sizes on the memory axis, names the machine in the
 * title, flags memory-limited runs and lays out the legend. Kernel size texts are read first, then
 * turned into marks, then looked for as arrows and labels in the generated commands. The tests
 * share one curve builder, one cache list and a helper that pulls arrow positions out of a script.
 * Only the last test hands a script to gnuplot and searches the picture that comes back.
 */
#include "harness/files.h"
#include "tools/zorm/draw/picture_marks.h"
#include "tools/zorm/draw/quips_plot.h"
#include "tools/zorm/result/result_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

namespace zorm {

namespace {

// Every "set arrow from X," of a script: where it marks the memory axis.
std::vector<double> arrow_positions(const std::string& script)
{
    std::vector<double> positions;
    // Matches plain and positive-exponent numbers such as 32768 or 1e+06. An arrow written in
    // another form is skipped rather than reported, so callers compare the whole list of
    // positions.
    const std::regex arrow("set arrow from ([0-9.e+]+), graph 0 to ([0-9.e+]+), graph 1");
    for (auto match = std::sregex_iterator(script.begin(), script.end(), arrow); match != std::sregex_iterator();
         ++match) {
        // The two ends are compared as text, so one position written in two ways fails as well.
        EXPECT_EQ((*match)[1], (*match)[2]) << "a cache mark is vertical";
        positions.push_back(std::stod((*match)[1]));
    }
    return positions;
}

// A curve of three sizes, the largest at 168000 bytes.
Curve three_sizes(const std::string& label, bool memory_limited)
{
    // The points run from the largest memory down to 168 bytes. Tests rely on these figures:
    // 168000 for a limited run's mark, 168 for the start of the axis and 2750 for the legend's
    // "2.750 k".
    return {label,
            2750.0,
            {{0.004, 2000.0, 8.0, 2000, 168000}, {0.002, 3000.0, 6.0, 200, 16800}, {0.001, 1000.0, 1.0, 2, 168}},
            NetFigure::final_line,
            memory_limited,
            {}};
}

// The instruction cache has the same level and size as the data cache, so only its type can keep
// it from being marked.
const std::vector<CacheInfo> epyc_caches = {
    {1, "Data", "32K"}, {1, "Instruction", "32K"}, {2, "Unified", "512K"}, {3, "Unified", "16384K"}};

} // namespace

TEST(CacheMarks, SizesReadAsTheKernelShowsThem)
{
    // Suffixes are powers of 1024: "8M" is 8 * 1048576 = 8388608, and bare digits are bytes. A
    // missing number, a sign, a space, a zero size or anything after the suffix gives no size at
    // all.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"32K", 32768.0},      {"1024K", 1048576.0}, {"8M", 8388608.0},      {"1G", 1073741824.0},
        {"512", 512.0},        {"", std::nullopt},   {"K", std::nullopt},    {"32KB", std::nullopt},
        {"-1K", std::nullopt}, {"0K", std::nullopt}, {"32 K", std::nullopt},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cache_size_bytes(text), bytes);
    }
}

TEST(CacheMarks, DataAndUnifiedLevelsNamedWithTheirSizes)
{
    std::vector<CacheInfo> caches = epyc_caches;
    // A size that cannot be read gives no mark, although the level and type would qualify.
    caches.push_back({4, "Unified", "unknown"});
    // A second L2 after the L3 shows that marks keep the order of the list. 1536K is no whole
    // number of MiB, so its label stays in KiB, while 16384K becomes 16 MiB.
    caches.push_back({2, "Unified", "1536K"});
    const std::vector<CacheMark> marks = cache_marks(caches);
    // Six entries give four marks, without the instruction cache and the unknown size. The test
    // must stop here on another count, because the loop indexes expected by the number of marks
    // and a fifth would read past its end.
    ASSERT_EQ(marks.size(), 4u);
    const std::pair<const char*, double> expected[] = {
        {"L1d 32 KiB", 32768.0}, {"L2 512 KiB", 524288.0}, {"L3 16 MiB", 16777216.0}, {"L2 1536 KiB", 1572864.0}};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].label, expected[i].first);
        EXPECT_EQ(marks[i].bytes, expected[i].second);
    }
}

// The fixture's context: L1 data 32K and L2 1024K, host bench-host.
TEST(PlotScript, MarksTheContextsCachesAndNamesTheMachine)
{
    const Checked<LoadedResult> loaded = read_result_file(std::string(ZORM_FIXTURES) + "/result/result.json");
    ASSERT_TRUE(loaded.value) << loaded.problem;
    // The curve spans 168 to 168000 bytes, so the upper end of the axis has to come from the L2
    // mark: 1048576 * 1.6 = 1677721.6, with 168 / 1.6 = 105 at the lower end.
    const std::string script =
        plot_script({three_sizes("analyzer-f64 run 1", false)}, Picture{"q.svg", PictureFormat::svg, 640, 480},
                    {picture_source(loaded.value->result)});
    EXPECT_EQ(arrow_positions(script), (std::vector<double>{32768.0, 1048576.0}));
    EXPECT_NE(script.find("set label 'L1d 32 KiB' at 32768, graph 0.03"), std::string::npos) << script;
    EXPECT_NE(script.find("set label 'L2 1 MiB' at 1048576, graph 0.03"), std::string::npos) << script;
    // The line break stands in double quotes because gnuplot leaves backslash escapes alone in
    // single-quoted strings.
    EXPECT_NE(script.find("set title 'QUIPS against memory' . \"\\n\" . 'bench-host, Example CPU @ 3.0GHz, "
                          "2026-12-22T22:17:00Z; memory capped at 191 MiB'\n"),
              std::string::npos)
        << script;
    // The axis reaches past the largest cache though the curve ends below it.
    EXPECT_NE(script.find("set xrange [105:1677721.6000000001]\n"), std::string::npos) << script;
    EXPECT_NE(script.find("title 'analyzer-f64 run 1: 2.750 k net QUIPS'"), std::string::npos);
}

TEST(PlotScript, MarksEachMemoryLimitedRunsLastPoint)
{
    // Both curves end at the same point, so a row for the complete one would show up as a second
    // line in the data block.
    const std::string script = plot_script({three_sizes("limited", true), three_sizes("complete", false)},
                                           Picture{"q.png", PictureFormat::png, 640, 480}, {});
    // The search text runs from the block's opening to its EOD, which proves that it holds exactly
    // one row.
    EXPECT_NE(script.find("$limits << EOD\n168000 2000\nEOD\n"), std::string::npos) << script;
    EXPECT_NE(script.find("$limits using 1:2 with points pointtype 6"), std::string::npos) << script;
    EXPECT_NE(script.find("title 'memory limited: the sweep ended here'"), std::string::npos);

    // Without a limited run the name must be absent altogether: neither the block nor a plot
    // element that refers to it.
    const std::string unlimited = plot_script({three_sizes("complete", false)}, Picture{}, {});
    EXPECT_EQ(unlimited.find("$limits"), std::string::npos);
}

// One set of sources with the marks expected of it; labels and positions pair up by index, in the
// order the commands are written.
struct SourcesCase {
    const char* name;
    std::vector<std::vector<CacheInfo>> caches; // one list per source, named A, B, ...
    // The gnuplot quotes are part of each text, as the label pattern captures them too.
    std::vector<std::string> labels;
    std::vector<double> positions;
};

TEST(PlotScript, CachesEverySourceSharesAreMarkedOnceTheOthersNamed)
{
    // In the third case L1d and L3 agree and are marked once without a name, while each L2 carries
    // its source's name. B's own mark follows all of A's, so 1048576 comes after 16777216.
    const SourcesCase cases[] = {
        {"one source", {epyc_caches}, {"'L1d 32 KiB'", "'L2 512 KiB'", "'L3 16 MiB'"}, {32768, 524288, 16777216}},
        {"the same caches",
         {epyc_caches, epyc_caches},
         {"'L1d 32 KiB'", "'L2 512 KiB'", "'L3 16 MiB'"},
         {32768, 524288, 16777216}},
        {"an L2 of its own",
         {epyc_caches, {{1, "Data", "32K"}, {2, "Unified", "1024K"}, {3, "Unified", "16384K"}}},
         {"'L1d 32 KiB'", "'A: L2 512 KiB'", "'L3 16 MiB'", "'B: L2 1 MiB'"},
         {32768, 524288, 16777216, 1048576}},
        {"no caches known", {{}, {}}, {}, {}},
    };
    for (const SourcesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PictureSource> sources;
        // A lone source gets an empty name; several are named by position, index 1 becoming B.
        for (std::size_t i = 0; i < c.caches.size(); ++i)
            sources.push_back({c.caches.size() == 1 ? "" : std::string(1, static_cast<char>('A' + i)),
                               "host",
                               "cpu",
                               "date",
                               cache_marks(c.caches[i]),
                               {}});
        const std::string commands = cache_mark_commands(sources);
        EXPECT_EQ(arrow_positions(commands), c.positions);
        std::vector<std::string> labels;
        const std::regex label("set label ('[^']*') at");
        for (auto m = std::sregex_iterator(commands.begin(), commands.end(), label); m != std::sregex_iterator(); ++m)
            labels.push_back((*m)[1]);
        EXPECT_EQ(labels, c.labels);
    }
}

// The legend stands under the plot, or inside a narrow one, and folds to an
// entry per family where an entry per curve would take a fifth of the plot.
TEST(Legend, FoldsWhereItWouldTakeAFifthOfThePlot)
{
    struct Case {
        const char* name;
        Picture picture;
        std::size_t curves;
        std::size_t families;
        const char* command;
        bool folded;
    };
    const Picture wide{"q.png", PictureFormat::png, 1024, 768};
    const Picture narrow{"q.png", PictureFormat::png, 480, 360};
    // Twenty runs fold into five families, but not into twenty, where folding would save no entry.
    // In the narrow picture six runs already fold and two do not.
    const Case cases[] = {
        {"8 runs of two results", wide, 8, 2, "set key below box height 1\n", false},
        {"20 runs of five programs", wide, 20, 5, "set key below box height 1\n", true},
        {"20 runs of twenty families", wide, 20, 20, "set key below box height 1\n", false},
        {"two programs in a narrow picture", narrow, 2, 2, "set key top right box opaque\n", false},
        {"six runs in a narrow picture", narrow, 6, 2, "set key top right box opaque\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All titles are alike, so the cases differ only in the picture and in the numbers of
        // curves and families.
        const std::vector<std::string> titles(c.curves, "analyzer-f64 run 1 (alpha): 1.840 G net QUIPS");
        const Legend legend = legend_layout(c.picture, c.picture.height, titles, c.families);
        EXPECT_EQ(legend.command, c.command);
        EXPECT_EQ(legend.folded, c.folded);
    }
}

// A host or processor name is text in the title, whatever it holds.
TEST(PlotScript, TitleQuotesWhatTheMachineSaid)
{
    const PictureSource source{"", "it's\nme", "<b>cpu</b>", "unknown", {}, {}};
    // The apostrophe is doubled for gnuplot's single quotes, the line break becomes a visible
    // backslash and n, and the angle brackets stay. The date "unknown" is left out.
    EXPECT_EQ(title_command("QUIPS", {source}), "set title 'QUIPS' . \"\\n\" . 'it''s\\nme, <b>cpu</b>'\n");
    // With nothing known of the host, processor, date or limits, the source gets no line, not even
    // its name.
    EXPECT_EQ(title_command("QUIPS", {PictureSource{"A", "unknown", "", "", {}, {}}}), "set title 'QUIPS'\n");
    // What held the runs follows the machine, also where nothing else is known of it.
    EXPECT_EQ(title_command("QUIPS", {PictureSource{"A", "alpha", "", "", {}, {"memory capped at 512 MiB"}},
                                      PictureSource{"B", "", "", "", {}, {"memory capped at 1 GiB"}}}),
              "set title 'QUIPS' . \"\\n\" . 'A: alpha; memory capped at 512 MiB' . \"\\n\" . 'B: memory capped at 1 "
              "GiB'\n");
}

// gnuplot draws the marks: the SVG holds each cache's label, and every
// line of the mark lies at one horizontal position.
TEST(PlotScript, DrawnSvgHoldsTheCacheMarks)
{
    PictureSource source{"", "bench-host", "Example CPU", "2026-12-22T22:17:00Z", cache_marks(epyc_caches), {}};
    // This test depends on a gnuplot that can write SVG.
    const Checked<std::string> svg = picture_from_gnuplot(
        plot_script({three_sizes("analyzer-f64 run 1", true)}, Picture{"", PictureFormat::svg, 800, 500}, {source}));
    ASSERT_TRUE(svg.value) << svg.problem;
    // The angle brackets around each text require it to be the whole content of an SVG element, so
    // a label that was split or extended is not found.
    for (const char* text :
         {">L1d 32 KiB<", ">L2 512 KiB<", ">L3 16 MiB<", ">bench-host, Example CPU, 2026-12-22T22:17:00Z<",
          ">memory limited: the sweep ended here<", ">analyzer-f64 run 1: 2.750 k net QUIPS<"})
        EXPECT_NE(svg.value->find(text), std::string::npos) << text;
}

} // namespace zorm
