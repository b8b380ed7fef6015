// The data file's format as the programs write it and the tools read it.
#include "driver/results_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zorm {

namespace {

TEST(ResultsFormat, HeadersOfBothModes)
{
    EXPECT_STREQ(results_name, "RESULTS");
    EXPECT_STREQ(results_header(OutputMode::column), "Time               QUIPS        Quality      Integ    Memory\n");
    EXPECT_STREQ(results_header(OutputMode::csv), "Time,QUIPS,Quality,Integ,Memory\n");
}

// The header names the columns in order, each mode with its own separator.
TEST(ResultsFormat, HeaderListsTheColumns)
{
    for (const OutputMode mode : {OutputMode::column, OutputMode::csv}) {
        std::string joined;
        for (const auto& column : results_columns) {
            if (!joined.empty())
                joined += field_separator(mode);
            joined += column;
        }
        std::string header = results_header(mode);
        if (mode == OutputMode::column) {
            // Column mode pads the names to the fields' widths.
            std::string single_spaced;
            for (const char c : header)
                if (c != ' ' || (!single_spaced.empty() && single_spaced.back() != ' '))
                    single_spaced += c;
            header = single_spaced;
        }
        EXPECT_EQ(header, joined + "\n");
    }
}

TEST(ResultsFormat, DataLinesDifferOnlyInTheSeparator)
{
    EXPECT_STREQ(data_line_format(OutputMode::column), "%12.10lf %10.0lf %12.0lf %12.0lf %10lld\n");
    EXPECT_STREQ(data_line_format(OutputMode::csv), "%12.10lf,%10.0lf,%12.0lf,%12.0lf,%10lld\n");
    EXPECT_EQ(results_decimals, (std::array<int, 5>{10, 0, 0, 0, 0}));
}

} // namespace

} // namespace zorm
