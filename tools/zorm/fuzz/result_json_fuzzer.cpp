// Fuzzing the result.json reader and what verify and compare make of a
// result it accepts. The path lies in a folder that does not exist, so no
// run's RESULTS is found beside it.
#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/compare/comparison_json.h"
#include "tools/zorm/compare/comparison_picture.h"
#include "tools/zorm/compare/comparison_text.h"
#include "tools/zorm/verify/verify.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorm;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Checked<LoadedResult> reading = read_result_json(text, "/nonexistent/result.json");
    if (!reading.value)
        return 0;
    KernelReference reference;
    reference.work_bytes_limit = 1 << 20;
    (void)verify_result(*reading.value, reference, {});
    const std::vector<LoadedResult> results = {*reading.value, *reading.value};
    const Comparison comparison = compare_results(results, {}, DifferentSettings::not_comparable);
    (void)comparison_text(results, comparison);
    (void)comparison_json(results, comparison);
    (void)comparison_picture_script(results, comparison, Picture{"compare.svg", PictureFormat::svg, 1024, 900});
    return 0;
}
