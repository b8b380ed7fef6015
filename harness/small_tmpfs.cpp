/*
 * Mounts a size-limited tmpfs on a fresh scratch folder and fills it on request, so that a test
 * meets a file system that is really full. The constructor sets path only once the mount has
 * succeeded; each failure before that leaves path empty and a reason in why_not. The destructor
 * takes an empty path to mean there is nothing to undo.
 */
#include "harness/small_tmpfs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/mount.h>
#include <unistd.h>

namespace zorm {

SmallTmpfs::SmallTmpfs(const std::string& size)
{
    if (::geteuid() != 0) {
        why_not = "mounting a small tmpfs needs root";
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "analyzer-tmpfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_not = std::string("no scratch folder: ") + std::strerror(errno);
        return;
    }
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", pattern.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        // The reason is built before rmdir, which may overwrite errno.
        why_not = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        ::rmdir(pattern.c_str());
        return;
    }
    path = pattern;
}

SmallTmpfs::~SmallTmpfs()
{
    if (path.empty())
        return;
    // Lazily: a process a failed test left behind may still hold a file there.
    ::umount2(path.c_str(), MNT_DETACH);
    ::rmdir(path.c_str());
}

void SmallTmpfs::fill() const
{
    const int fd = ::open((path / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    // A short write still counts as progress; only 0 or -1 ends the loop. The file stays, so its
    // space stays taken.
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace zorm
