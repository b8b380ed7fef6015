/*
 * Turns a JSON tree into text, its keys in insertion order.
 */
#include "tools/zorm/result/json_text.h"

namespace zorm {

std::string json_document_text(const nlohmann::ordered_json& document)
{
    return document.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace zorm
