/*
 * Builds one JSON document holding the schema, the results, the summaries and the runs. Flat rows
 * become objects keyed by cell name, and the ordered JSON type keeps keys in the order they are
 * added.
 */
#include "tools/zorm/export/exporters.h"
#include "tools/zorm/result/json_text.h"

#include <nlohmann/json.hpp>

namespace zorm {

namespace {

using Json = nlohmann::ordered_json;

Json json_value(const CellValue& value)
{
    // The declared return type lets both branches yield Json: a cell without a value becomes null,
    // and the others keep their own type, so a list stays an array.
    return std::visit(
        [](const auto& held) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
                return nullptr;
            else
                return held;
        },
        value);
}

// Cells of one row need distinct names, as a repeated name would overwrite the earlier value.
Json json_rows(const std::vector<FlatRow>& rows)
{
    Json array = Json::array();
    for (const FlatRow& row : rows) {
        Json object = Json::object();
        for (const Cell& cell : row)
            object[cell.name] = json_value(cell.value);
        array.push_back(std::move(object));
    }
    return array;
}

} // namespace

std::string json_export(const ExportRows& rows)
{
    Json document = {{"schema", export_json_schema}, {"results", Json::array()}};
    for (const ExportedResult& result : rows.results)
        document["results"].push_back({{"result", result.name},
                                       {"path", result.path},
                                       {"side", result.side.empty() ? Json(nullptr) : Json(result.side)},
                                       {"host", result.host},
                                       {"date", result.date}});
    document["summaries"] = json_rows(flat_summaries(rows));
    // Null says that runs were not asked for; an empty array says that they were and there were
    // none.
    document["runs"] = rows.with_runs ? json_rows(flat_runs(rows)) : Json(nullptr);
    return json_document_text(document);
}

} // namespace zorm
