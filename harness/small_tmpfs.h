// A small tmpfs of its own for a test that needs a full file system: mounted
// on a scratch folder when the test runs as root, unmounted and removed with
// the folder whatever the test did. Elsewhere it says why there is none, for
// GTEST_SKIP.
#pragma once

#include <filesystem>
#include <string>

namespace zorm {

struct SmallTmpfs {
    std::filesystem::path path; // the mount point; empty when none could be mounted
    std::string why_not;        // why not, when path is empty

    explicit SmallTmpfs(const std::string& size); // "64k", "2m", as tmpfs reads it
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    // Writes a file until the file system has no room left.
    void fill() const;
};

} // namespace zorm
