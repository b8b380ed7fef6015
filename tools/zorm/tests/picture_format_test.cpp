// One rule for every picture zorm draws, whichever command draws it: a name
// ending in .png gives PNG, one ending in .svg gives SVG, and any other is
// refused as a bad command line before anything is read or drawn.
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorm {

namespace {

const std::string fixtures = ZORM_FIXTURES;

enum class Drawn { png, svg, refused };

struct PictureCase {
    const char* name;
    std::vector<std::string> arguments; // after "zorm"; "OUT" and "PROGRAMS" stand for the test's folders
    const char* picture;                // where the picture goes, under the test's folder
    Drawn drawn;
};

} // namespace

TEST(PictureFormat, OneRuleForPlotCompareAndRun)
{
    const std::string results = fixtures + "/analyzer-f64/RESULTS";
    const std::string a = fixtures + "/compare/a";
    const std::string b = fixtures + "/compare/b";
    // The refused cases name inputs that do not exist: reading one would add a line.
    const PictureCase cases[] = {
        {"plot, PNG", {"plot", "-o", "OUT/x.png", results}, "out/x.png", Drawn::png},
        {"plot, SVG", {"plot", "-o", "OUT/x.svg", results}, "out/x.svg", Drawn::svg},
        {"plot, JPEG", {"plot", "-o", "OUT/x.jpg", "OUT/none/RESULTS"}, "out/x.jpg", Drawn::refused},
        {"plot, no extension", {"plot", "-o", "OUT/x", "OUT/none/RESULTS"}, "out/x", Drawn::refused},
        {"compare, PNG", {"compare", a, b, "-o", "OUT/cmp.png"}, "out/cmp.png", Drawn::png},
        {"compare, SVG", {"compare", a, b, "-o", "OUT/cmp.svg"}, "out/cmp.svg", Drawn::svg},
        {"compare, JPEG", {"compare", "OUT/a", "OUT/b", "-o", "OUT/cmp.jpg"}, "out/cmp.jpg", Drawn::refused},
        {"compare, PNG in capitals", {"compare", "OUT/a", "OUT/b", "-o", "OUT/cmp.PNG"}, "out/cmp.PNG", Drawn::refused},
        {"run's picture",
         {"run", "analyzer-f64", "--cpu", "none", "--out", "OUT", "--programs-dir", "PROGRAMS"},
         "out/quips.png",
         Drawn::png},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const ProgramRun run = run_zorm_with_folders(folder, c.arguments, "");
        const std::filesystem::path out = folder.path / "out";
        const std::filesystem::path picture = folder.path / c.picture;
        if (c.drawn == Drawn::refused) {
            EXPECT_EQ(run.exit_status, 2);
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find("-o " + picture.string() + ": the picture's name must end in .png or .svg"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(std::filesystem::is_empty(out));
            continue;
        }
        EXPECT_EQ(run.exit_status, 0) << run.err;
        const std::string bytes = read_file(picture);
        if (c.drawn == Drawn::png)
            EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n")) << bytes.substr(0, 16);
        else
            EXPECT_TRUE(bytes.starts_with("<?xml")) << bytes.substr(0, 16);
    }
}

} // namespace zorm
