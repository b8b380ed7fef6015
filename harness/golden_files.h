// Golden files: what a test's text must be, byte for byte, kept beside the
// test. With ZORM_UPDATE_GOLDEN set in the environment the text is written
// as the new golden file first, to be read over and committed when a form
// changes on purpose.
#pragma once

#include "harness/files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorm {

// The golden file's text; empty when there is none.
inline std::string golden_text(const std::filesystem::path& path, const std::string& text)
{
    if (std::getenv("ZORM_UPDATE_GOLDEN") != nullptr)
        write_file(path, text);
    return read_file(path);
}

} // namespace zorm
