// Fuzzing the RESULTS reader and verify's checks of what it reads. The work
// arrays are capped so that an input naming huge sizes costs little.
#include "tools/zorm/check/verify.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorm;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Checked<ResultsFile> results = parse_results("RESULTS", text);
    if (results.value)
        (void)check_results(*results.value);
    KernelReference reference;
    reference.work_bytes_limit = 1 << 20;
    (void)verify_results_text("RESULTS", text, reference, {});
    return 0;
}
