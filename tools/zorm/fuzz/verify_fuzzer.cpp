// Fuzzing what verify checks before it runs the kernel, on RESULTS files and
// result.json alike: every input goes through verify's own reading, and one
// that a check before the kernel refuses must not have reached it (the
// reference, which every kernel call fills, stays empty). The work arrays are
// capped so that the inputs that pass cost little. The path lies in a folder
// that does not exist, so no run folder is looked for beside it.
#include "tools/zorm/verify/verify.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorm;
    const std::string text(reinterpret_cast<const char*>(data), size);
    KernelReference reference;
    reference.work_bytes_limit = 1 << 16;
    const FileVerdict verdict = verify_text("/nonexistent/file", text, reference, {});
    if (!verdict.reached_kernel && !reference.known.empty())
        __builtin_trap();
    return 0;
}
