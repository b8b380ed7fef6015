// Small helpers the zorm commands share: reading a system file whole,
// trimming, showing figures and byte counts to people, and fitting help to a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

std::string_view trimmed(std::string_view text);

// value printed with one printf conversion for a double ("%.0f" unless given).
std::string figure(double value, const char* format = "%.0f");

// "5.50 GB", "812 MB": decimal units, three significant digits.
std::string format_bytes(double bytes);

// The text broken at spaces into lines of at most width characters. The
// text's own line breaks stay (an empty line parts paragraphs), runs of
// spaces become one, and a word longer than width has a line to itself.
std::string wrapped_text(std::string_view text, std::size_t width);

// Writes text to path through a temporary name in the same folder, renamed
// into place once complete. Empty when done, else what went wrong.
std::string write_file_atomically(const std::string& path, const std::string& text);
