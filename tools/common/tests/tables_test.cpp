/*
 * Checks the exact text of CSV fields, records, numbers and Markdown tables, byte for byte. Cases
 * pair an input with its output, and a failed case prints its input. The tests share no state.
 */
#include "tools/common/tables.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(CsvText, QuotesWhatWouldEndTheFieldAndDisarmsFormulas)
{
    // The apostrophe goes in before the quotes, so a formula holding quotes gets both. Line breaks
    // become visible escapes and need no quoting.
    const std::pair<std::string, std::string> cases[] = {
        {"analyzer-f64", "analyzer-f64"},
        {"", ""},
        {"lab 7, rack 2", "\"lab 7, rack 2\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" padded ", "\" padded \""},
        {"two\nlines\r\n", "two\\nlines\\r\\n"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-results", "'-results"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"größe", "größe"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csv_text(text), field) << text;
}

TEST(ExactNumber, EveryDigitThatTellsTheDoubleApartInFixedNotation)
{
    // 1e21 is here because shortest-form printing would switch to an exponent.
    const std::pair<double, std::string> cases[] = {
        {805000000.0, "805000000"},
        {1000906354.9628925, "1000906354.9628925"},
        {0.0062, "0.0062"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {1e21, "1000000000000000000000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(exact_number(value), text) << value;
}

TEST(CsvRecord, FieldsBetweenCommasEndedByCrLf)
{
    EXPECT_EQ(csv_record({"a", "\"b,c\"", "", "1.5"}), "a,\"b,c\",,1.5\r\n");
    EXPECT_EQ(csv_record({}), "\r\n");
}

TEST(MarkdownTable, HeaderRuleAndRowsWithEscapedCells)
{
    // The second row has one cell for two columns and is filled up with an empty one.
    EXPECT_EQ(markdown_table({"program", "median net QUIPS"}, {{"analyzer-f64", "805000000"}, {"a|b"}}),
              "| program | median net QUIPS |\n"
              "|---|---|\n"
              "| analyzer-f64 | 805000000 |\n"
              "| a\\|b |  |\n");
}

} // namespace zorm
