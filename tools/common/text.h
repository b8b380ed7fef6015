// Text for people, shared by the tools: trimming, figures and byte counts,
// and fitting help to a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorm {

std::string_view trimmed(std::string_view text);

// value printed with one printf conversion for a double ("%.0f" unless given).
std::string figure(double value, const char* format = "%.0f");

// "5.50 GB", "812 MB": decimal units, three significant digits.
std::string format_bytes(double bytes);

// The text broken at spaces into lines of at most width characters. The
// text's own line breaks stay (an empty line parts paragraphs), runs of
// spaces become one, and a word longer than width has a line to itself.
std::string wrapped_text(std::string_view text, std::size_t width);

} // namespace zorm
