// Files as the tools read and write them: a file read whole, a text written
// whole to a descriptor, and a file replaced only once its new text is complete.
#pragma once

#include "tools/common/problem.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorm {

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

Problem read_text_file(const std::string& path, std::string& text);

// False when the descriptor takes less than the whole text.
bool write_all(int fd, std::string_view text);

// Writes text to path through a temporary name in the same folder, renamed
// into place once complete. Empty when done, else what went wrong.
std::string write_file_atomically(const std::string& path, const std::string& text);

} // namespace zorm
