#include "tools/common/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace zorm {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string whole_figure(double value)
{
    return decimal_figure(value, 0);
}

std::string six_decimal_figure(double value)
{
    return decimal_figure(value, 6);
}

std::string decimal_figure(double value, int decimals)
{
    // Room for the largest double in full, "%.0f" of 1e308 has 309 digits.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string significant_figure(double value, int digits)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

namespace {

constexpr const char* si_prefixes[] = {"", "k", "M", "G", "T", "P", "E"};
constexpr int largest_prefix = static_cast<int>(std::size(si_prefixes)) - 1;

// The value rounded to the significant digits given, as printf rounds it.
double rounded_to_digits(double value, int digits)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", std::max(digits - 1, 0), value);
    return std::strtod(text, nullptr);
}

// The decimals that give a figure of this magnitude the significant digits
// asked for, none where its whole digits are more.
int decimals_for(double magnitude, int digits)
{
    if (magnitude == 0.0)
        return std::max(digits - 1, 0);
    return std::max(digits - 1 - static_cast<int>(std::floor(std::log10(magnitude))), 0);
}

} // namespace

int prefix_thousands(double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1000.0) || !std::isfinite(magnitude))
        return 0;
    return std::min(static_cast<int>(std::floor(std::log10(magnitude) / 3.0)), largest_prefix);
}

std::string prefixed_figure_in(double value, int thousands, int decimals)
{
    const int prefix = std::clamp(thousands, 0, largest_prefix);
    const std::string figure = decimal_figure(value / std::pow(1000.0, prefix), decimals);
    return prefix == 0 ? figure : figure + " " + si_prefixes[prefix];
}

std::string prefixed_figure(double value, int digits)
{
    if (!std::isfinite(value))
        return significant_figure(value, digits);
    if (value == 0.0)
        return "0";
    // Rounded first, so that 999.96 k is told as 1.000 M.
    const double rounded = rounded_to_digits(value, digits);
    const int thousands = prefix_thousands(rounded);
    const double scaled = std::fabs(rounded) / std::pow(1000.0, thousands);
    return prefixed_figure_in(rounded, thousands, decimals_for(scaled, digits));
}

std::string percent_figure(double percent)
{
    if (!std::isfinite(percent))
        return significant_figure(percent) + " %";
    const double rounded = rounded_to_digits(percent, 2);
    if (std::fabs(rounded) >= 10.0)
        return decimal_figure(percent, 0) + " %";
    return decimal_figure(rounded, decimals_for(std::fabs(rounded), 2)) + " %";
}

std::string percent_text(double fraction)
{
    return significant_figure(fraction * 100.0) + " %";
}

namespace {

// Below this a p-value tells nothing that a smaller one would not.
constexpr double smallest_p_told = 0.0001;

} // namespace

std::string p_figure(double p)
{
    if (p < smallest_p_told)
        return "< " + significant_figure(smallest_p_told);
    return significant_figure(p, 2);
}

std::string p_value_text(double p)
{
    return p < smallest_p_told ? "p " + p_figure(p) : "p = " + p_figure(p);
}

std::string level_text(double fraction)
{
    return significant_figure(fraction * 100.0, 3) + " %";
}

std::string confidence_text(double reached, double asked)
{
    const std::string reached_text = level_text(reached);
    const std::string asked_text = level_text(asked);
    if (reached_text == asked_text)
        return reached_text + " confidence";
    return reached_text + " confidence, " + asked_text + " asked for";
}

namespace {

// The units of byte counts, each 1024 times the one before.
struct ByteUnit {
    std::string_view name;
    char initial; // also taken as the unit's suffix; none for bytes
};
constexpr ByteUnit byte_units[] = {{"B", 0}, {"KiB", 'K'}, {"MiB", 'M'}, {"GiB", 'G'}, {"TiB", 'T'}};
constexpr int unit_count = static_cast<int>(std::size(byte_units));

} // namespace

std::string format_bytes(double bytes)
{
    // A unit is left once its figure would need four digits: "0.98 KiB" for
    // 1000 bytes, so that every figure keeps three significant digits.
    int unit = 0;
    while (bytes >= 1000.0 && unit < unit_count - 1) {
        bytes /= 1024.0;
        ++unit;
    }
    const std::string name(byte_units[unit].name);
    char text[400]; // room for the largest double in TiB
    std::snprintf(text, sizeof text,
                  unit == 0       ? "%.0f %s"
                  : bytes < 10.0  ? "%.2f %s"
                  : bytes < 100.0 ? "%.1f %s"
                                  : "%.0f %s",
                  bytes, name.c_str());
    return text;
}

std::string whole_bytes_text(std::uint64_t bytes)
{
    int unit = 0;
    while (bytes >= 1024 && bytes % 1024 == 0 && unit < unit_count - 1) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + std::string(byte_units[unit].name);
}

std::string byte_count_text(std::uint64_t bytes)
{
    constexpr std::uint64_t most_whole_digits = 9999;
    std::uint64_t whole = bytes;
    for (int unit = 0; unit < unit_count - 1 && whole >= 1024 && whole % 1024 == 0; ++unit)
        whole /= 1024;
    if (whole <= most_whole_digits)
        return whole_bytes_text(bytes);
    return format_bytes(static_cast<double>(bytes));
}

std::optional<std::int64_t> parse_byte_count(std::string_view text)
{
    int shift = 0;
    for (int unit = 1; unit < unit_count; ++unit) {
        const ByteUnit& suffix = byte_units[unit];
        if (text.ends_with(suffix.name))
            text.remove_suffix(suffix.name.size());
        else if (!text.empty() && text.back() == suffix.initial)
            text.remove_suffix(1);
        else
            continue;
        shift = 10 * unit;
        break;
    }
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size() || count <= 0 ||
        count > (INT64_MAX >> shift))
        return std::nullopt;
    return count << shift;
}

std::string byte_suffixes_text()
{
    std::string text;
    for (int unit = 1; unit < unit_count; ++unit)
        text +=
            std::string(unit == 1 ? "" : ", ") + byte_units[unit].initial + " or " + std::string(byte_units[unit].name);
    return text;
}

std::string wrapped_text(std::string_view text, std::size_t width)
{
    std::string result;
    std::size_t line_length = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (!word.empty()) {
            if (line_length > 0 && line_length + 1 + word.size() > width) {
                result += '\n';
                line_length = 0;
            }
            if (line_length > 0) {
                result += ' ';
                ++line_length;
            }
            result += word;
            line_length += word.size();
        }
        if (end < text.size() && text[end] == '\n') {
            result += '\n';
            line_length = 0;
        }
        start = end + 1;
    }
    return result;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (RFC
// 3629: no overlong forms, no surrogates, nothing above U+10FFFF), 0 when it
// is none, encodes a C1 control (U+0080 to U+009F), which a terminal may
// obey, or U+FFFE or U+FFFF, which are no characters and which XML (an SVG
// picture) does not allow.
std::size_t printable_sequence_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2)
            second_low = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            second_low = 0xA0;
        if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            second_low = 0x90;
        if (lead == 0xF4)
            second_high = 0x8F;
    }
    if (length == 0 || text.size() < length || byte(1) < second_low || byte(1) > second_high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE)
        return 0;
    return length;
}

std::string escaped_text(std::string_view text, bool keep_line_breaks)
{
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += text[i++];
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t length = printable_sequence_length(text.substr(i)); length > 0) {
                shown.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        if (c == '\n' && keep_line_breaks)
            shown += '\n';
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
            shown += escape;
        }
        ++i;
    }
    return shown;
}

// What a text's character at i would start in GitHub's Markdown beyond the
// markup markdown_cell escapes everywhere, written so that it stays text;
// none when it starts nothing. Where the text begins a line: a list item
// ("- ", "1. ", "1) ") or, by its first space, a code block. Anywhere: a link
// made of an address ("https://", "www.") or a mention or mail address ("@").
// Entities are read as the characters they stand for, but only once the
// rules that make links, mentions and blocks have passed them by.
std::optional<std::string> markdown_start_defused(std::string_view text, std::size_t i)
{
    const char c = text[i];
    const bool ends_marker = i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t';
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (i == 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
        return "&#32;";
    if (i == 0 && c == '-' && (ends_marker || text.substr(1).starts_with('-')))
        return "\\-";
    if (i > 0 && i == digits && (c == '.' || c == ')') && ends_marker)
        return std::string{'\\', c};
    if (text.substr(i).starts_with("://"))
        return "&#58;";
    const auto lower = [&](std::size_t at) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
    };
    if (i + 4 <= text.size() && lower(i) == 'w' && lower(i + 1) == 'w' && lower(i + 2) == 'w' && text[i + 3] == '.')
        return "&#119;";
    if (c == '@' && i + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[i + 1])))
        return "@&#8203;"; // a zero-width space: no name follows the @
    return std::nullopt;
}

} // namespace

std::string shown_text(std::string_view text)
{
    return escaped_text(text, false);
}

std::string shown_lines(std::string_view text)
{
    return escaped_text(text, true);
}

std::string markdown_cell(std::string_view text)
{
    // Backslash escapes are honoured before any other rule of a cell, so
    // that an escaped character is only text.
    // Parentheses stay as they are: without an unescaped "]" before them they
    // make no link.
    constexpr std::string_view escaped = "\\`*_{}[]<>#+!|~&$";
    std::string cell;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const std::optional<std::string> defused = markdown_start_defused(text, i))
            cell += *defused;
        else if (c == '\n' || c == '\r' || c == '\t')
            cell += ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            cell += '?';
        else if (escaped.find(c) != std::string_view::npos)
            cell += std::string{'\\', c};
        else
            cell += c;
    }
    return cell;
}

} // namespace zorm
