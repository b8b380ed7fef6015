// Fuzzing the RESULTS reader and verify's checks of what it reads. The work
// arrays are capped so that an input naming huge sizes costs little. The
// same bytes, shown as zorm shows texts from files, must come out as text a
// terminal does not obey, and stay so when shown again.
#include "tools/common/text.h"
#include "tools/zorm/verify/verify.h"

#include <algorithm>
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

    const std::string shown = shown_text(text);
    const bool controls = std::any_of(shown.begin(), shown.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (controls || shown_text(shown) != shown)
        __builtin_trap();
    return 0;
}
