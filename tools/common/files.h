// Files as the tools read and write them: a file read whole, a text written
// whole to a descriptor, and a file replaced only once its new content is
// complete.
#pragma once

#include "tools/common/problem.h"

#include <functional>
#include <string>
#include <string_view>

namespace zorm {

// The file's bytes as they are, or "PATH: cannot open: REASON" / "PATH: cannot read".
Checked<std::string> read_whole_file(const std::string& path);

// False when the descriptor takes less than the whole text.
bool write_all(int fd, std::string_view text);

// Replaces path by what fill writes to the descriptor it is given: a
// temporary file in the same folder, renamed into place only when fill
// returns no problem, so that a reader sees the old file or the new one,
// never half of one. Otherwise the temporary file is removed and fill's
// problem (or why the file could not be created or renamed) returned.
Problem replace_file(const std::string& path, const std::function<Problem(int fd)>& fill);

// replace_file with the text as the file's content.
Problem write_file_atomically(const std::string& path, std::string_view text);

} // namespace zorm
