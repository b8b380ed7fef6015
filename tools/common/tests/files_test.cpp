// Files read whole and replaced whole: a replacement is seen complete or not
// at all, and leaves no temporary file behind either way.
#include "tests/support/files.h"
#include "tools/common/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace zorm {

namespace {

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ReadWholeFile, GivesTheBytesOrSaysWhy)
{
    ScratchFolder folder;
    const std::string bytes("one\r\ntwo\0three", 14);
    write_file(folder.path / "file", bytes);
    const Checked<std::string> read = read_whole_file((folder.path / "file").string());
    ASSERT_TRUE(read.value) << read.problem;
    EXPECT_EQ(*read.value, bytes);
    EXPECT_EQ(read.problem, "");

    const std::string missing = (folder.path / "missing").string();
    const Checked<std::string> absent = read_whole_file(missing);
    EXPECT_FALSE(absent.value);
    EXPECT_EQ(absent.problem, missing + ": cannot open: No such file or directory");
    const Checked<std::string> directory = read_whole_file(folder.path.string());
    EXPECT_FALSE(directory.value);
    EXPECT_EQ(directory.problem, folder.path.string() + ": cannot read");
}

struct ReplaceCase {
    const char* name;
    Problem fill_problem; // what the filling step says
    bool replaced;
};

TEST(ReplaceFile, TheOldFileStaysUntilTheNewOneIsComplete)
{
    const ReplaceCase cases[] = {
        {"filled", "", true},
        {"the filling step failed", "picture: gnuplot did not draw the picture", false},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = (folder.path / "picture").string();
        write_file(path, "old");
        const Problem problem = replace_file(path, [&](int fd) -> Problem {
            write_all(fd, "new");
            EXPECT_EQ(read_file(path), "old") << "replaced before it was complete";
            return c.fill_problem;
        });
        EXPECT_EQ(problem, c.fill_problem);
        EXPECT_EQ(read_file(path), c.replaced ? "new" : "old");
        EXPECT_EQ(entries(folder.path), std::vector<std::string>{"picture"});
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        if (c.replaced) {
            EXPECT_EQ(status.st_mode & 0777, 0644u);
        }
    }
}

TEST(ReplaceFile, AFolderThatCannotHoldItIsNamed)
{
    ScratchFolder folder;
    const std::string path = (folder.path / "no-folder" / "result.json").string();
    EXPECT_EQ(write_file_atomically(path, "{}"), path + ": cannot create: No such file or directory");
    const std::string written = (folder.path / "result.json").string();
    EXPECT_EQ(write_file_atomically(written, "{}\n"), "");
    EXPECT_EQ(read_file(written), "{}\n");
}

} // namespace zorm
