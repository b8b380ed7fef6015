// The SHA-256 of bytes and of files: what names exactly which executable ran
// (two runs of the same program compare as the same binary only when these
// agree) and which result.json the archive holds.
#pragma once

#include "tools/common/problem.h"

#include <string>
#include <string_view>

namespace zorm {

// 64 lower-case hex digits, as sha256sum prints them.
std::string sha256_of_bytes(std::string_view bytes);

// The same of a file's bytes, or why the file could not be read.
Checked<std::string> sha256_of_file(const std::string& path);

} // namespace zorm
