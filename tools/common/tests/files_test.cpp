// Files read whole and replaced whole: only regular files are read, within a
// bound; a replacement is seen complete or not at all, leaves no temporary
// file behind either way, and never replaces what is not a regular file.
#include "harness/files.h"
#include "harness/small_tmpfs.h"
#include "tools/common/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

struct ReadCase {
    const char* name;
    std::string path;
    std::optional<std::string> bytes; // what is read, or
    std::string problem;              // what follows "PATH: "
};

// Only regular files are read, and only up to the limit: nothing given to
// zorm blocks it (a FIFO) or feeds it without end (a device).
TEST(ReadWholeFile, GivesTheBytesOfARegularFileOrSaysWhy)
{
    ScratchFolder folder;
    const std::string bytes("one\r\ntwo\0three", 14);
    write_file(folder.path / "file", bytes);
    std::filesystem::create_symlink(folder.path / "file", folder.path / "link");
    ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0644), 0);
    write_file(folder.path / "large", "");
    std::filesystem::resize_file(folder.path / "large", read_limit_bytes + 1); // sparse: takes no room
    const std::string at = folder.path.string() + "/";
    const ReadCase cases[] = {
        {"a regular file", at + "file", bytes, ""},
        {"a link to one", at + "link", bytes, ""},
        {"missing", at + "missing", std::nullopt, "cannot open: No such file or directory"},
        {"a folder", folder.path.string(), std::nullopt, "cannot read: a directory, not a regular file"},
        {"a FIFO", at + "fifo", std::nullopt, "cannot read: a FIFO, not a regular file"},
        {"a device without end", "/dev/zero", std::nullopt, "cannot read: a character device, not a regular file"},
        {"above the limit", at + "large", std::nullopt,
         "cannot read: larger than 64 MiB, more than any file zorm reads may hold"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Checked<std::string> read = read_whole_file(c.path);
        EXPECT_EQ(read.value, c.bytes);
        EXPECT_EQ(read.problem, c.bytes ? "" : c.path + ": " + c.problem);
    }
    // A file of /proc says it is empty and is read all the same.
    const Checked<std::string> status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status.value) << status.problem;
    EXPECT_TRUE(status.value->starts_with("Name:")) << *status.value;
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

struct TargetCase {
    const char* name;
    std::string target;
    std::string kind;
};

// A name that is anything but a regular file is left as it is: a link is not
// followed nor replaced, a device or FIFO not replaced (as root, -o /dev/null
// would otherwise replace /dev/null).
TEST(ReplaceFile, RefusesATargetThatIsNotARegularFile)
{
    ScratchFolder folder;
    const std::filesystem::path kept = folder.path / "kept";
    write_file(kept, "not zorm's");
    std::filesystem::create_symlink(kept, folder.path / "link");
    std::filesystem::create_symlink(folder.path / "nowhere", folder.path / "dangling");
    ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(folder.path / "folder");
    const bool device = ::mknod((folder.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    std::vector<TargetCase> cases = {
        {"a link to a file", "link", "a symbolic link"},
        {"a dangling link", "dangling", "a symbolic link"},
        {"a FIFO", "fifo", "a FIFO"},
        {"a folder", "folder", "a directory"},
    };
    if (device)
        cases.push_back({"a device node (made as root)", "null", "a character device"});
    const std::vector<std::string> before = entries(folder.path);
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = (folder.path / c.target).string();
        EXPECT_EQ(write_file_atomically(target, "new"), target + ": not replaced: " + c.kind + ", not a regular file");
        EXPECT_EQ(check_replaceable(target), target + ": not replaced: " + c.kind + ", not a regular file");
    }
    EXPECT_EQ(entries(folder.path), before);
    EXPECT_EQ(read_file(kept), "not zorm's");
    EXPECT_EQ(std::filesystem::read_symlink(folder.path / "link"), kept);
    EXPECT_TRUE(std::filesystem::is_fifo(folder.path / "fifo"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path / "folder"));
    EXPECT_EQ(check_replaceable(kept.string()), "");
    EXPECT_EQ(check_replaceable((folder.path / "absent").string()), "");
}

// A write that does not reach the disk is a problem, and the old file stays.
TEST(ReplaceFile, AFullFileSystemIsAProblemAndLeavesTheOldFile)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    errno = 0;
    EXPECT_FALSE(write_all(full, "anything"));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);

    const SmallTmpfs tmpfs("64k");
    if (tmpfs.path.empty())
        GTEST_SKIP() << tmpfs.why_not;
    const std::string path = (tmpfs.path / "result.json").string();
    ASSERT_EQ(write_file_atomically(path, "old"), "");
    tmpfs.fill();
    EXPECT_EQ(write_file_atomically(path, std::string(100000, 'x')), path + ": cannot write: No space left on device");
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(entries(tmpfs.path), (std::vector<std::string>{"filler", "result.json"}));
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

// An output is refused when it is one of the inputs, under whatever name
// leads to that file; another file, or one not there yet, is free.
TEST(CheckNotAnInput, RefusesTheSameFileByWhateverNameLeadsToIt)
{
    ScratchFolder folder;
    const std::string input = (folder.path / "result.json").string();
    write_file(input, "{}\n");
    write_file(folder.path / "other.json", "{}\n");
    std::filesystem::create_symlink(input, folder.path / "link.json");
    std::filesystem::create_hard_link(input, folder.path / "second-name.json");
    std::filesystem::create_directories(folder.path / "sub");
    const std::string at = folder.path.string() + "/";
    const std::pair<std::string, bool> cases[] = {
        {input, true},
        {at + "sub/../result.json", true},
        {at + "link.json", true},
        {at + "second-name.json", true},
        {at + "other.json", false},
        {at + "missing.json", false},
    };
    for (const auto& [output, refused] : cases) {
        SCOPED_TRACE(output);
        const Problem problem = check_not_an_input(output, {at + "other-input", input});
        EXPECT_EQ(problem, refused ? output + ": not replaced: it is " + input + ", which the command reads" : "");
        EXPECT_EQ(read_file(input), "{}\n");
    }
}

} // namespace zorm
