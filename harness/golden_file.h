// Golden files: what a test produces held against a file of the tree that
// shows what it must be, byte for byte. With ZORM_UPDATE_GOLDEN=1 in the
// environment the test writes the file instead, for a change that means to
// change what is shown; the difference is then read in review before it is
// committed.
#pragma once

#include "harness/files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorm {

// Empty when the text is the golden file's (or was written to it); else
// what differs: the first line that does, from each.
inline std::string golden_mismatch(const std::string& text, const std::filesystem::path& golden)
{
    if (const char* update = std::getenv("ZORM_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        write_file(golden, text);
        return {};
    }
    if (!std::filesystem::exists(golden))
        return golden.string() + ": no such golden file (ZORM_UPDATE_GOLDEN=1 writes it)";
    const std::string expected = read_file(golden);
    if (expected == text)
        return {};
    const std::vector<std::string> expected_lines = lines_of(expected);
    const std::vector<std::string> lines = lines_of(text);
    std::size_t line = 0;
    while (line < expected_lines.size() && line < lines.size() && expected_lines[line] == lines[line])
        ++line;
    return golden.string() + ":" + std::to_string(line + 1) + ": expected \"" +
           (line < expected_lines.size() ? expected_lines[line] : std::string("(the end)")) + "\", got \"" +
           (line < lines.size() ? lines[line] : std::string("(the end)")) + "\"";
}

} // namespace zorm
