// The layout table kept by the tree's includes: today's tree, and a small
// tree of its own where each case plants one include (or row) that crosses
// its table.
#include "tests/style/include_layout.h"

#include "harness/files.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

// Where the project's layout table lies.
constexpr const char* layout_document = "ARCHITECTURE.md";

std::string joined_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A tree that keeps its table: a layer on another, a reader that may use one
// file of the lowest and all of the next, tests that use everything. The
// table of another section does not count.
void plant_tree(const std::filesystem::path& top)
{
    // The text ends inside the Layout table, so a row appended to README.md by a case joins that
    // table. The stray/ row under Elsewhere names a folder that Layout does not hold, which the
    // stray/loose.cpp case relies on.
    write_file(top / "README.md", "# Planted\n\n## Elsewhere\n\n| `stray/` | another section's table | `core` |\n\n"
                                  "## Layout\n\n| folder | what it holds | may use |\n|---|---|---|\n"
                                  "| `core/` | the bottom | nothing of ours |\n| `timing/` | above it | `core` |\n"
                                  "| `tools/` | readers | `core/table.h` (the table), `timing/` |\n"
                                  "| `tests/` | tests | everything |\n");
    write_file(top / "core/table.h", "#pragma once\n");
    write_file(top / "core/kernel.h", "#pragma once\n#include \"core/table.h\"\n#include <vector>\n");
    write_file(top / "timing/clock.h", "#pragma once\n#include \"core/kernel.h\"\n");
    write_file(top / "timing/clock.cpp", "#include \"timing/clock.h\"\n");
    // The spaces around the # still make a legal include, which a plain match at the start of the
    // line would miss.
    write_file(top / "tools/reader.h", "#pragma once\n#include \"core/table.h\"\n  #  include \"timing/clock.h\"\n");
    write_file(top / "tools/build_info.h.in", "#pragma once\n");
    // The tree holds build_info.h only as the template build_info.h.in, so this include passes
    // only if the template stands for its header.
    write_file(top / "tools/deep/part.cpp", "#include \"tools/reader.h\"\n#include \"tools/build_info.h\"\n");
    write_file(top / "tools/tests/fixture.h", "#pragma once\n");
    // The row of tools/ allows just table.h from core/, yet this file in its tests folder uses
    // kernel.h and must raise no violation.
    write_file(top / "tools/tests/reader_test.cpp", "#include \"tools/tests/fixture.h\"\n#include \"core/kernel.h\"\n");
    write_file(top / "tests/whole_test.cpp", "#include \"tools/reader.h\"\n#include \"tools/tests/fixture.h\"\n");
    // A build tree's sources are not the tree's.
    write_file(top / "build/release/CMakeCache.txt", "");
    // Neither nowhere.h nor a row for build/ exists, so reading this file would add violations to
    // a tree that must have none.
    write_file(top / "build/release/generated.cpp", "#include \"nowhere.h\"\n");
}

struct PlantedCase {
    const char* file;     // from the top
    const char* appended; // to the file
    // Compared as a whole, so the order counts and one violation too many fails the case.
    std::vector<std::string> violations;
};

} // namespace

TEST(IncludeLayout, TodaysTreeKeepsItsTable)
{
    // This checks the project's own sources, so an include added elsewhere in the project can fail
    // it.
    const std::vector<std::string> violations = layout_violations(ANALYZER_SOURCE_DIR, layout_document);
    EXPECT_TRUE(violations.empty()) << joined_lines(violations);
}

TEST(IncludeLayout, ReadsTheRowsOfItsSectionOnly)
{
    ScratchFolder folder;
    plant_tree(folder.path);
    const std::vector<LayoutRow> rows = layout_rows(read_file(folder.path / "README.md"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].folder, "core");
    // The words "nothing of ours" carry no backticked name and give an empty list, which must not
    // be taken for "everything".
    EXPECT_TRUE(rows[0].may_use.empty());
    EXPECT_FALSE(rows[0].everything);
    EXPECT_EQ(rows[2].folder, "tools");
    // The remark in brackets and the closing slash of timing/ are dropped; a file entry keeps its
    // full path.
    EXPECT_EQ(rows[2].may_use, (std::vector<std::string>{"core/table.h", "timing"}));
    EXPECT_TRUE(rows[3].everything);
    // The tree is free of violations before a case changes it, so whatever a planted case reports
    // comes from its own addition.
    EXPECT_TRUE(layout_violations(folder.path, "README.md").empty())
        << joined_lines(layout_violations(folder.path, "README.md"));
}

TEST(IncludeLayout, NamesTheFileTheIncludeAndTheRuleBroken)
{
    const PlantedCase cases[] = {
        {"core/kernel.h",
         "#include \"timing/clock.h\"\n",
         {"core/kernel.h:4: #include \"timing/clock.h\": core/ may use nothing beyond itself (README.md, Layout)"}},
        {"tools/reader.h",
         "#include \"core/kernel.h\"\n",
         {"tools/reader.h:4: #include \"core/kernel.h\": tools/ may use core/table.h, timing (README.md, Layout)"}},
        {"timing/clock.cpp",
         "#include \"tools/tests/fixture.h\"\n",
         {"timing/clock.cpp:2: #include \"tools/tests/fixture.h\": only tests include from a tests folder "
          "(README.md, Layout)"}},
        {"timing/clock.cpp",
         "#include \"clock.h\"\n",
         {"timing/clock.cpp:2: #include \"clock.h\": not a file of the tree (includes are written from its top) "
          "(README.md, Layout)"}},
        {"stray/loose.cpp", "", {"stray/loose.cpp: no row of the layout table (README.md) holds its folder"}},
        {"README.md",
         "| `gone/` | a folder since removed | `core` |\n",
         {"README.md: the table has a row for gone/, which is not in the tree"}},
        {"README.md",
         "| `core/kernel/` | renamed | `timing`, `timing/clock_old.h` |\n",
         {"README.md: the table has a row for core/kernel/, which is not in the tree",
          "README.md: the row of core/kernel/ names timing/clock_old.h, which is not in the tree"}},
    };
    for (const PlantedCase& planted : cases) {
        SCOPED_TRACE(std::string(planted.file) + " + " + planted.appended);
        // A fresh folder for each case keeps one case's addition out of the next.
        ScratchFolder folder;
        plant_tree(folder.path);
        // stray/loose.cpp is not planted, so its case relies on an absent file reading as empty
        // text and on the write making the folder.
        write_file(folder.path / planted.file, read_file(folder.path / planted.file) + planted.appended);
        EXPECT_EQ(layout_violations(folder.path, "README.md"), planted.violations);
    }
}

} // namespace zorm
