#include "tools/common/text.h"

#include <algorithm>
#include <cstdio>

namespace zorm {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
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

std::string format_bytes(double bytes)
{
    const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : bytes < 10.0 ? "%.2f %s" : bytes < 100.0 ? "%.1f %s" : "%.0f %s",
                  bytes, units[unit]);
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

} // namespace zorm
