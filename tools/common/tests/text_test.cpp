#include "tools/common/text.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(WrappedText, BreaksAtSpacesWithinTheWidth)
{
    struct Case {
        const char* text;
        std::size_t width;
        const char* expected;
    };
    const Case cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"exactly ten", 11, "exactly ten"},
        {"exactly ten", 10, "exactly\nten"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"a  doubled   gap", 20, "a doubled gap"},
        {"DIR/<program>/<i>/ is long", 8, "DIR/<program>/<i>/\nis long"},
        {"first paragraph\n\nsecond one", 9, "first\nparagraph\n\nsecond\none"},
        {"kept\nbreak", 40, "kept\nbreak"},
        {"trailing space ", 8, "trailing\nspace"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapped_text(c.text, c.width), c.expected) << '"' << c.text << "\" at " << c.width;
}

TEST(Figures, EachFormPrintsAsNamed)
{
    const std::pair<std::string, std::string> cases[] = {
        {whole_figure(824249249.774225), "824249250"},
        {whole_figure(0.4), "0"},
        {six_decimal_figure(2760.0), "2760.000000"},
        {six_decimal_figure(824249249.774225), "824249249.774225"},
        {decimal_figure(1.0987, 3), "1.099"},
        {decimal_figure(0.0000000219, 10), "0.0000000219"},
        {significant_figure(525384.0), "525384"},
        {significant_figure(1234567.0), "1.23457e+06"},
        {significant_figure(0.000001), "1e-06"},
        // A double's largest value in full, not cut short.
        {whole_figure(1e308).substr(0, 4) + std::to_string(whole_figure(1e308).size()), "1000309"},
    };
    for (const auto& [printed, expected] : cases)
        EXPECT_EQ(printed, expected);
}

TEST(FormatBytes, ThreeSignificantDigitsInDecimalUnits)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0 B"},           {999, "999 B"},           {1000, "1.00 kB"},          {3040000, "3.04 MB"},
        {11796480, "11.8 MB"}, {187392000, "187 MB"},    {5500000000, "5.50 GB"},    {90194313216, "90.2 GB"},
        {2.5e12, "2.50 TB"},   {4.2e15, "4200 TB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(format_bytes(bytes), expected) << bytes;
}

} // namespace zorm
