// A problem's kind, which code acts on instead of its wording.
#include "tools/common/problem.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(Problem, KeepsItsKindWhenHandedOnAndTextMadeOfItHasNone)
{
    EXPECT_TRUE(Problem().empty());
    const Problem plain = std::string("results: cannot open");
    EXPECT_EQ(plain.kind, ProblemKind::other);

    // The kind is named here and must survive both a copy and a place inside Checked, since either
    // may stand between the failure and the code that acts on it.
    const Problem missing{"gnuplot not found", ProblemKind::gnuplot_missing};
    Problem handed_on = missing;
    EXPECT_EQ(handed_on.kind, ProblemKind::gnuplot_missing);
    EXPECT_EQ(handed_on, "gnuplot not found");
    const Checked<int> checked{.problem = missing};
    EXPECT_EQ(checked.problem.kind, ProblemKind::gnuplot_missing);

    // Joining gives new text, so its kind is other although the old wording is still inside.
    const Problem said = "no picture drawn: " + missing;
    EXPECT_EQ(said, "no picture drawn: gnuplot not found");
    EXPECT_EQ(said.kind, ProblemKind::other);
    // Assigning text replaces the kind too: handed_on held gnuplot_missing until here.
    handed_on = "quips.png: cannot write";
    EXPECT_EQ(handed_on.kind, ProblemKind::other);

    EXPECT_EQ(testing::PrintToString(missing), "\"gnuplot not found\"");
}

} // namespace zorm
