// Fuzzing what verify checks before it runs the kernel, on RESULTS files and
// result.json alike: every input goes through verify's own reading, and one
// that a check before the kernel refuses must not have reached it (the
// reference, which every kernel call fills, stays empty). The reference's
// memory is capped so that the inputs that pass cost little. The path lies in
// a folder that does not exist, so no run folder is looked for beside it.
//
// The same input also picks sizes at which verify's one pass must give the
// programs' kernel's widths bit for bit: its first byte the element type,
// each further pair of bytes, up to four, a size below that type's grid width
// and below 2^12 (so that the kernel's calls stay quick, and verify still
// sees many inputs).
#include "tools/zorm/verify/kernel_calls.h"
#include "tools/zorm/verify/sweep_widths.h"
#include "tools/zorm/verify/verify.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zorm {

namespace {

template <ElementType Element>
void compare_with_kernel(const std::uint8_t* data, std::size_t size)
{
    const std::int64_t bound =
        std::min(static_cast<std::int64_t>(element_row<Element>.grid_width), std::int64_t{1} << 12);
    std::vector<Index> sizes;
    for (std::size_t i = 1; i + 1 < size && sizes.size() < 4; i += 2)
        sizes.push_back(static_cast<Index>(1 + (data[i] | data[i + 1] << 8) % (bound - 1)));
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.empty())
        return;
    const std::optional<std::vector<Element>> widths = sweep_bracket_widths<Element>(sizes);
    const std::vector<std::optional<Element>> kernel = kernel_widths<Element>(sizes);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!widths || !kernel[i] || std::memcmp(&(*widths)[i], &*kernel[i], sizeof(Element)) != 0)
            __builtin_trap();
}

} // namespace

} // namespace zorm

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorm;
    const std::string text(reinterpret_cast<const char*>(data), size);
    KernelReference reference;
    reference.work_bytes_limit = 1 << 16;
    const FileVerdict verdict = verify_text("/nonexistent/file", text, reference, {});
    if (!verdict.reached_kernel && !reference.known.empty())
        __builtin_trap();

    if (size > 0) {
        std::size_t type = 0;
        for_each_element_type([&]<typename Element>() {
            if (type++ == data[0] % element_type_count)
                compare_with_kernel<Element>(data, size);
        });
    }
    return 0;
}
