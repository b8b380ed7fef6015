/*
 * Finds the known words closest to a mistyped one and phrases them as a question. Both sides lose
 * their leading dashes and their case before the edit distance is taken, but the words come back
 * as the known list spells them.
 */
#include "tools/zorm/suggestion.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace zorm {

namespace {

// A word as it is compared: without the dashes that open an option, in lower case.
std::string comparable(std::string_view word)
{
    // A word of dashes alone finds no other character; the minimum then removes the whole word
    // instead of running past its end.
    word.remove_prefix(std::min(word.find_first_not_of('-'), word.size()));
    std::string lower;
    for (const char c : word)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

std::size_t edit_distance(std::string_view a, std::string_view b)
{
    // Three rows of the table: the one before the last, the last and this one.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    // From an empty prefix, j characters take j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, substitution});
            // For "rnu" and "run" at i = j = 3 the last two characters are crossed, so the cost is
            // that of "r" to "r" plus one swap: 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The rows rotate without copying, which leaves the finished row in last.
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::vector<std::string> closest_words(std::string_view word, const std::vector<std::string>& known)
{
    const std::string typed = comparable(word);
    // Rounded down: three characters allow one edit, two allow none.
    const std::size_t allowed = typed.size() / 3;
    std::size_t nearest = std::numeric_limits<std::size_t>::max();
    std::vector<std::string> closest;
    for (const std::string& candidate : known) {
        const std::size_t distance = edit_distance(typed, comparable(candidate));
        if (distance > allowed || distance > nearest ||
            std::find(closest.begin(), closest.end(), candidate) != closest.end())
            continue;
        // A strictly nearer word throws out those gathered so far; equally near ones are kept.
        if (distance < nearest)
            closest.clear();
        nearest = distance;
        closest.push_back(candidate);
    }
    return closest;
}

std::string alternatives(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

std::string did_you_mean(std::string_view word, const std::vector<std::string>& known)
{
    const std::vector<std::string> closest = closest_words(word, known);
    return closest.empty() ? std::string() : "did you mean " + alternatives(closest) + "?";
}

} // namespace zorm
