// The one way zorm writes JSON, for result.json and for every --json output
// alike.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace zorm {

// The document as text, indented by two spaces, with a line break at its end.
// ASCII only: every other character is a \u escape, so that no control
// character (C1 ones included) taken from a file or the system reaches a
// terminal that shows the text; bytes that are not UTF-8 are replaced rather
// than refused, so that the document is always written.
std::string json_document_text(const nlohmann::ordered_json& document);

} // namespace zorm
