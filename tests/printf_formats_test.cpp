// The programs' console and RESULTS text must read the same on every platform.
// These are the conversions they print with, each with the text that C99
// prescribes. The Win32 build gets it only from MinGW's own printf family
// (__USE_MINGW_ANSI_STDIO): the system's msvcrt one pads with zeros after 17
// significant digits and rounds exact halves away from zero.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zorm {

namespace {

template <typename Value>
struct Conversion {
    const char* format;
    Value value;
    const char* text;
};

template <typename Value>
std::string formatted(const Conversion<Value>& conversion)
{
    char text[128];
    const int length = std::snprintf(text, sizeof text, conversion.format, conversion.value);
    return length < 0 ? std::string("<error>") : std::string(text, static_cast<std::size_t>(length));
}

const Conversion<double> real_conversions[] = {
    // Probe lines: whole numbers up to 2^63, every digit exact.
    {"%.0lf", 9223372036854775808.0, "9223372036854775808"},
    {"%.0lf", 1152921504606846976.0, "1152921504606846976"},
    {"%.0lf", 9007199254740991.0, "9007199254740991"},
    {"%.0lf", 1073741824.0, "1073741824"},
    // Data lines: time, QUIPS, quality and subintervals.
    {"%12.10lf", 0.0000123456789, "0.0000123457"},
    {"%12.10lf", 1.5, "1.5000000000"},
    {"%10.0lf", 2.5, "         2"},
    {"%10.0lf", 3.5, "         4"},
    {"%12.0lf", 1180591620717411303424.0, "1180591620717411303424"},
    {"%12.0lf", 42.0, "          42"},
    // Net QUIPS and the calibration's warnings.
    {"%lf", 1180591620717411303424.0, "1180591620717411303424.000000"},
    {"%lf", 1234.5, "1234.500000"},
    {"%3.1lf", 0.5, "0.5"},
};

const Conversion<long long> integer_conversions[] = {
    // The Memory column and the memory-limited line: beyond 32 bits.
    {"%10lld", 1234LL, "      1234"},
    {"%10lld", 90194313216LL, "90194313216"},
    {"%lld", 9223372036854775807LL, "9223372036854775807"},
};

TEST(PrintfFormats, RealConversionsPrintC99Digits)
{
    for (const auto& conversion : real_conversions)
        EXPECT_EQ(formatted(conversion), conversion.text) << conversion.format << " of " << conversion.text;
}

TEST(PrintfFormats, LongLongConversionsPrintEveryDigit)
{
    for (const auto& conversion : integer_conversions)
        EXPECT_EQ(formatted(conversion), conversion.text) << conversion.format << " of " << conversion.text;
}

} // namespace

} // namespace zorm
