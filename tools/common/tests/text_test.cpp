/*
 * Pins down how text is wrapped, how figures and byte counts are printed and read, and how foreign
 * text is made harmless for a terminal or a Markdown table. The tests share no state and walk
 * through tables of inputs and exact expected strings. In the two tests of figures the functions
 * run while the table is built, so a failure there shows the two strings but not the input; the
 * other loops add the input to the message.
 */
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
    // A line may be filled exactly: "exactly ten" is 7 + 1 + 3 = 11 characters, so it fits a width
    // of 11 and breaks at 10. A word longer than the width is never cut, as the 18 characters of
    // the DIR path show at width 8. Runs of spaces collapse because empty words are skipped, while
    // line breaks in the text are kept.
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
    // The default of six significant digits prints 525384 in full but turns the seven digits of
    // 1234567 into an exponent. The last case joins the first four digits, 1000, and the length,
    // 309.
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

// One form per kind of measured figure: net QUIPS to four significant
// digits with an SI prefix, percentages to two, p to two with a floor, and
// an interval's confidence beside the level asked for.
TEST(Figures, MeasuredFiguresReadOneWayEach)
{
    // Rounding comes before the choice of prefix: 999960 becomes 1.000e+06 at four digits, hence M
    // and not k. Likewise 9.96 rounds to 10 and loses its decimal, yet 105 stays 105 because whole
    // percentages are printed from the unrounded value. Confidence levels are compared as printed,
    // so 0.9500004 counts as the 95 % asked for. 25270329344 bytes divide evenly only down to
    // 24678056 KiB, more than four digits, so the rounded 23.5 GiB is told instead.
    const std::pair<std::string, std::string> cases[] = {
        {prefixed_figure(1840238812.136888), "1.840 G"},
        {prefixed_figure(805000000.0), "805.0 M"},
        {prefixed_figure(999960.0), "1.000 M"},
        {prefixed_figure(2750.4), "2.750 k"},
        {prefixed_figure(700.0), "700.0"},
        {prefixed_figure(1.0), "1.000"},
        {prefixed_figure(0.0), "0"},
        {prefixed_figure(-1234567.0), "-1.235 M"},
        {prefixed_figure(1165223102.0, 3), "1.17 G"},
        {prefixed_figure_in(1.8e9, 3, 1), "1.8 G"},
        {prefixed_figure_in(5e8, 3, 1), "0.5 G"},
        {prefixed_figure_in(0.0, 2, 0), "0 M"},
        {std::to_string(prefix_thousands(999.0)) + std::to_string(prefix_thousands(1000.0)) +
             std::to_string(prefix_thousands(2.5e9)),
         "013"},
        {percent_figure(5.66), "5.7 %"},
        {percent_figure(0.1532), "0.15 %"},
        {percent_figure(12.34), "12 %"},
        {percent_figure(9.96), "10 %"},
        {percent_figure(105.0), "105 %"},
        {percent_figure(0.0), "0.0 %"},
        {percent_text(0.01), "1 %"},
        {percent_text(0.025), "2.5 %"},
        {percent_text(0.95), "95 %"},
        {p_value_text(0.0285714), "p = 0.029"},
        {p_value_text(0.0079365), "p = 0.0079"},
        {p_value_text(1.0), "p = 1"},
        {p_value_text(0.00001), "p < 0.0001"},
        {p_figure(0.00002), "< 0.0001"},
        {level_text(0.96875), "96.9 %"},
        {confidence_text(0.95, 0.95), "95 % confidence"},
        {confidence_text(0.9500004, 0.95), "95 % confidence"},
        {confidence_text(0.9714286, 0.95), "97.1 % confidence, 95 % asked for"},
        {byte_count_text(536870912), "512 MiB"},
        {byte_count_text(49152), "48 KiB"},
        {byte_count_text(25270329344), "23.5 GiB"},
        {byte_count_text(96), "96 B"},
    };
    for (const auto& [printed, expected] : cases)
        EXPECT_EQ(printed, expected);
}

TEST(FormatBytes, ThreeSignificantDigitsInBinaryUnits)
{
    // The unit changes at 1000, not 1024, so 1000 bytes read 0.98 KiB. 11796480 bytes are exactly
    // 11.25 MiB, a tie that printf rounds to the even digit, 11.2. TiB is the last unit, so larger
    // counts just grow: 3820 TiB.
    const std::pair<double, const char*> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "0.98 KiB"},
        {1024, "1.00 KiB"},
        {3040000, "2.90 MiB"},
        {11796480, "11.2 MiB"},
        {300.0 * (1 << 20), "300 MiB"},
        {187392000, "179 MiB"},
        {5500000000, "5.12 GiB"},
        {90194313216, "84.0 GiB"},
        {2.5e12, "2.27 TiB"},
        {4.2e15, "3820 TiB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(format_bytes(bytes), expected) << bytes;
}

// What a file says reaches a terminal as text only: nothing in it can end the
// output, break its lines or move the cursor; printable UTF-8 stays.
TEST(ShownText, EscapesWhatATerminalWouldObey)
{
    // The zero byte needs the explicit length 9, or the string would end at "cut". Literals are
    // split before "2J" because a hex escape takes in every hex digit that follows it.
    const std::pair<std::string, std::string> cases[] = {
        {"analyzer-f64 on host-1", "analyzer-f64 on host-1"},
        {std::string("cut\0short", 9), "cut\\x00short"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"two\nlines\r\tand a tab", "two\\nlines\\r\\tand a tab"},
        {"bell\a delete\x7f", "bell\\x07 delete\\x7f"},
        {"1.099 \xc3\x97 A, caf\xc3\xa9, \xf0\x9f\x93\x88", "1.099 \xc3\x97 A, caf\xc3\xa9, \xf0\x9f\x93\x88"},
        // A C1 control (CSI, U+009B) in UTF-8 and on its own, which some terminals obey.
        {"\xc2\x9b"
         "2J \x9b"
         "2J",
         "\\xc2\\x9b"
         "2J \\x9b"
         "2J"},
        // Not UTF-8: a stray byte, a sequence cut short, an overlong form, a surrogate.
        {"\xff \xe2\x82 \xc0\xaf \xed\xa0\x80", "\\xff \\xe2\\x82 \\xc0\\xaf \\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80 beyond U+10FFFF", "\\xf4\\x90\\x80\\x80 beyond U+10FFFF"},
        // The two noncharacters XML refuses, beside the characters next to them.
        {"\xef\xbf\xbd \xef\xbf\xbe \xef\xbf\xbf \xf0\x90\x80\x80",
         "\xef\xbf\xbd \\xef\\xbf\\xbe \\xef\\xbf\\xbf \xf0\x90\x80\x80"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(shown_text(text), shown) << text;
        // This holds because a backslash is passed through unescaped; escaping it would double it
        // on each pass.
        EXPECT_EQ(shown_text(shown), shown) << "escaping twice changes nothing";
    }
    EXPECT_EQ(shown_lines("one\x1b[2J\ntwo\n"), "one\\x1b[2J\ntwo\n");
}

TEST(WholeBytesText, AWholeNumberOfItsLargestUnit)
{
    // Only exact multiples move up a unit, so 1536 stays in bytes instead of becoming 1.5 KiB.
    // Zero is divisible too, and only the check for at least 1024 keeps it from ending as 0 TiB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},       {96, "96 B"},         {1024, "1 KiB"},     {32768, "32 KiB"},
        {1536, "1536 B"}, {1u << 25, "32 MiB"}, {1u << 30, "1 GiB"}, {std::uint64_t{1} << 50, "1024 TiB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(whole_bytes_text(bytes), expected) << bytes;
}

// What format_bytes prints, parse_byte_count reads back in the same units.
TEST(ParseByteCount, WholeNumbersWithBinaryUnits)
{
    // One suffix is removed and the rest must be digits to the end, which is why "5Mi", "5 M" and
    // "5B" fail. Zero is refused like a negative count. 8589934592G is 2^33 times 2^30, one more
    // than INT64_MAX, and must be caught before the shift.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1", 1},
        {"200000K", 204800000},
        {"200000KiB", 204800000},
        {"512M", 536870912},
        {"300MiB", 314572800},
        {"2G", 2147483648},
        {"2GiB", 2147483648},
        {"1T", std::int64_t{1} << 40},
        {"9223372036854775807", INT64_MAX},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"KiB", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"5k", std::nullopt},
        {"5 M", std::nullopt},
        {"5MB", std::nullopt},
        {"5Mi", std::nullopt},
        {"5B", std::nullopt},
        {"0K", std::nullopt},
        {"8589934592G", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_byte_count(text), expected) << text;
    // This wording is built from the same unit table that the parser searches, so a new unit
    // changes both.
    EXPECT_EQ(byte_suffixes_text(), "K or KiB, M or MiB, G or GiB, T or TiB");
}

TEST(MarkdownCell, NothingEndsTheCellOrStartsMarkup)
{
    // Characters that start something only in certain places are handled before the general
    // backslash escapes. A dash is escaped in "- item" but not in "-5 %", and the dot in "1. item"
    // but not in "1.099". Only the first of four leading spaces becomes an entity, enough to
    // prevent a code block. The entity for w is lower case, so WWW comes out as wWW when rendered.
    const std::pair<std::string, std::string> cases[] = {
        {"analyzer-f64", "analyzer-f64"},
        {"1.099 × A", "1.099 × A"},
        {"a|b", "a\\|b"},
        {"<script>alert(1)</script>", "\\<script\\>alert(1)\\</script\\>"},
        {"*bold* _it_ `code` [link](x) ![p](y)", "\\*bold\\* \\_it\\_ \\`code\\` \\[link\\](x) \\!\\[p\\](y)"},
        {"back\\slash", "back\\\\slash"},
        {"one\ntwo\rthree\tfour", "one two three four"},
        {"&amp; ~~x~~ # !", "\\&amp; \\~\\~x\\~\\~ \\# \\!"},
        // Addresses and mentions that GitHub would link.
        {"see https://example.org or WWW.example.org", "see https&#58;//example.org or &#119;WW.example.org"},
        {"@user and root@example.org", "@&#8203;user and root@&#8203;example.org"},
        {"Example CPU @ 3.0GHz", "Example CPU @ 3.0GHz"},
        // Where a text begins a line: no list item, no code block.
        {"- item", "\\- item"},
        {"-", "\\-"},
        {"--- rule", "\\--- rule"},
        {"-5 %", "-5 %"},
        {"1. item", "1\\. item"},
        {"12) item", "12\\) item"},
        {"1.099", "1.099"},
        {"    code", "&#32;   code"},
        {"\tcode", "&#32;code"},
    };
    for (const auto& [text, cell] : cases)
        EXPECT_EQ(markdown_cell(text), cell) << text;
}

} // namespace zorm
