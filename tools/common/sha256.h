// The SHA-256 of a file, which names exactly which executable ran: two runs
// of the same program compare as the same binary only when these agree.
#pragma once

#include "tools/common/problem.h"

#include <string>

namespace zorm {

// 64 lower-case hex digits, as sha256sum prints them, or why the file could
// not be read.
Checked<std::string> sha256_of_file(const std::string& path);

} // namespace zorm
