#include "tools/zorm/export/exporters.h"
#include "tools/zorm/result/json_text.h"

#include <nlohmann/json.hpp>

namespace zorm {

namespace {

using Json = nlohmann::ordered_json;

// The measure every benchmark reports, as the service's project names it.
constexpr const char* measure = "net-quips";

// A benchmark is a program; of several results, a program of one of them,
// its file named (and its side, of an interleaved one), so that no two are one.
std::string benchmark_name(const ExportRows& rows, const SummaryRow& row)
{
    if (rows.results.size() == 1)
        return row.summary.program;
    const ExportedResult& result = rows.results[row.result];
    return row.summary.program + " (" + result.path + (result.side.empty() ? "" : ", side " + result.side) + ")";
}

} // namespace

std::string bmf_export(const ExportRows& rows)
{
    Json document = Json::object();
    for (const SummaryRow& row : rows.summaries) {
        const SampleSummary& sample = row.summary.sample;
        // A program without a counted run has no figure to report.
        if (!sample.median)
            continue;
        Json metric = {{"value", *sample.median}};
        if (sample.median_interval) {
            metric["lower_value"] = sample.median_interval->low;
            metric["upper_value"] = sample.median_interval->high;
        }
        document[benchmark_name(rows, row)][measure] = std::move(metric);
    }
    return json_document_text(document);
}

} // namespace zorm
