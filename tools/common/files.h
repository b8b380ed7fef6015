// Files as the tools read and write them: a file read whole, a text written
// whole to a descriptor, and a file replaced only once its new content is
// complete. Both ends distrust what they find at a path: the reader takes
// regular files of a bounded size only, the writer replaces regular files
// only, so that no name given to zorm makes it block on a FIFO, read a device
// without end or overwrite what a link or device node points at.
#pragma once

#include "tools/common/problem.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zorm {

// The most a file zorm reads may hold: far above any RESULTS or result.json
// a run writes (a few kB to a few MB), low enough that a hostile file cannot
// take the machine's memory.
inline constexpr std::size_t read_limit_bytes = std::size_t{64} << 20;

// Why a file above read_limit_bytes is not read: "larger than 64 MiB, ...".
std::string beyond_read_limit();

// "a directory", "a FIFO", "a symbolic link", ... for a message.
std::string file_kind(mode_t mode);

// The file's bytes as they are, or why not: "PATH: cannot open: REASON",
// "PATH: cannot read: a FIFO, not a regular file", or, for a file above
// read_limit_bytes, "PATH: cannot read: larger than 64 MiB, ...". Nothing but
// a regular file is opened.
Checked<std::string> read_whole_file(const std::string& path);

// False when the descriptor takes less than the whole text; errno says why.
bool write_all(int fd, std::string_view text);

// Empty when path is free or a regular file; otherwise why it must not be
// replaced ("PATH: not replaced: a symbolic link, not a regular file").
Problem check_replaceable(const std::string& path);

// Empty when the output is none of the files a command reads; otherwise why
// it must not be written ("OUTPUT: not replaced: it is INPUT, which the
// command reads"), so that a command never destroys what it was given. Files
// are told apart by device and inode, whatever names or links lead to them; an
// output that does not exist yet is none of them.
Problem check_not_an_input(const std::string& output, const std::vector<std::string>& inputs);

// Replaces path by what fill writes to the descriptor it is given: a
// temporary file in the same folder, flushed to the disk and renamed into
// place only when fill returns no problem, so that a reader sees the old file
// or the new one, never half of one. A path that is anything but a regular
// file is refused (check_replaceable); a write, flush, close or rename that
// fails is a problem, and the temporary file is then removed.
Problem replace_file(const std::string& path, const std::function<Problem(int fd)>& fill);

// replace_file with the text as the file's content.
Problem write_file_atomically(const std::string& path, std::string_view text);

} // namespace zorm
