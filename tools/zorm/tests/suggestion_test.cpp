/*
 * Checks the spelling help against inputs with known answers: the distance between two words, then
 * which known words are near enough to offer, then the wording of the question. The comparisons
 * are EXPECT_EQ, so a failing row does not stop those after it, and the table loops print the
 * row's words to identify it.
 */
#include "tools/zorm/suggestion.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(EditDistance, CountsInsertionsDeletionsSubstitutionsAndSwaps)
{
    // A swap of neighbours counts once, so "i61" is 1 from "i16", not two substitutions. "ca" to
    // "abc" fixes the stricter rule that swapped letters are not edited again: swapping and then
    // inserting the b between them would give 2, not 3.
    const std::tuple<const char*, const char*, std::size_t> cases[] = {
        {"", "", 0},
        {"run", "run", 0},
        {"rnu", "run", 1},
        {"lsit", "list", 1},
        {"repat", "repeat", 1},
        {"repeat", "repat", 1},
        {"f99", "f64", 2},
        {"", "abc", 3},
        {"ca", "abc", 3},
        {"kitten", "sitting", 3},
        {"i61", "i16", 1},
        {"abcd", "badc", 2},
    };
    for (const auto& [a, b, distance] : cases)
        EXPECT_EQ(edit_distance(a, b), distance) << a << " " << b;
}

TEST(ClosestWords, OnlyThoseATypoExplains)
{
    const std::vector<std::string> subcommands = {"run", "plot", "net", "verify", "compare", "report", "archive"};
    const std::vector<std::string> options = {"--help", "--repeat", "--cpu", "--quiet", "-o"};
    struct Case {
        const char* word;
        // A reference, so the lists above must outlive the table.
        const std::vector<std::string>& known;
        std::vector<std::string> closest;
    };
    // "RUN" would be three substitutions from "run" if case counted. "ru" is only one edit away
    // and still gets no suggestion.
    const Case cases[] = {
        {"rnu", subcommands, {"run"}},
        {"RUN", subcommands, {"run"}},
        {"comapre", subcommands, {"compare"}},
        {"verfy", subcommands, {"verify"}},
        {"repot", subcommands, {"report"}},
        {"ru", subcommands, {}},    // too short to guess at
        {"bench", subcommands, {}}, // far from them all
        {"frobnicate", subcommands, {}},
        {"--repat", options, {"--repeat"}},
        {"-repeat", options, {"--repeat"}}, // one dash too few
        {"--x", options, {}},
        {"--hlep", options, {"--help"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closest_words(c.word, c.known), c.closest) << c.word;
}

TEST(DidYouMean, NamesTheNearestAsAQuestion)
{
    const std::vector<std::string> programs = {"analyzer-i64", "analyzer-f64", "analyzer-f32", "analyzer-i16",
                                               "analyzer-i32"};
    EXPECT_EQ(did_you_mean("analyzer-f6", programs), "did you mean analyzer-f64?");
    // Both are two substitutions away, and ties come in the order of the list.
    EXPECT_EQ(did_you_mean("analyzer-f99", programs), "did you mean analyzer-f64 or analyzer-f32?");
    EXPECT_EQ(did_you_mean("analyzer-i6", programs), "did you mean analyzer-i64 or analyzer-i16?");
    EXPECT_EQ(did_you_mean("analyzer", programs), "");
    // A name listed twice is offered once.
    EXPECT_EQ(did_you_mean("tux", {"run", "tux", "tux"}), "did you mean tux?");
    EXPECT_EQ(alternatives({}), "");
    EXPECT_EQ(alternatives({"csv"}), "csv");
    EXPECT_EQ(alternatives({"csv", "json"}), "csv or json");
    EXPECT_EQ(alternatives({"csv", "markdown", "json"}), "csv, markdown or json");
}

} // namespace zorm
