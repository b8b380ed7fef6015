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

} // namespace zorm
