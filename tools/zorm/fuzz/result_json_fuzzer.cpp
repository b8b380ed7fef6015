// Fuzzing the result.json reader and what verify and compare make of a
// record it accepts. The path lies in a folder that does not exist, so no
// run's RESULTS is found beside it.
#include "tools/zorm/compare.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ResultRecord record;
    if (!read_result_record("/nonexistent/result.json", text, record).empty())
        return 0;
    KernelReference reference;
    reference.work_bytes_limit = 1 << 20;
    (void)verify_result_record(record, reference);
    const std::vector<ResultRecord> records = {record, record};
    const Comparison comparison = compare_records(records);
    (void)comparison_text(records, comparison);
    (void)comparison_json(records, comparison);
    (void)comparison_picture_script(records, comparison, true);
    return 0;
}
