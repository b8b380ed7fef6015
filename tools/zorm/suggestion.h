// Help with a mistyped word: the words zorm knows that lie closest to it
// ("rnu" to "run", "--repat" to "--repeat", "analyzer-f6" to
// "analyzer-f64"), for the refusals that name the word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// The optimal string alignment distance: the fewest insertions, deletions,
// substitutions and swaps of two neighbouring characters that turn one word
// into the other ("rnu" and "run" are one swap apart).
std::size_t edit_distance(std::string_view a, std::string_view b);

// The known words nearest to the word, in their order, when a typo could
// explain the difference: at most one edit for every three characters of
// the word (leading dashes and case not counted), so that a short word is
// matched only closely and a word far from all of them gets no suggestion.
std::vector<std::string> closest_words(std::string_view word, const std::vector<std::string>& known);

// The words as alternatives: "csv", "csv or json", "csv, markdown or json".
std::string alternatives(const std::vector<std::string>& words);

// "did you mean run?", "did you mean analyzer-f64 or analyzer-f32?"; empty
// when no known word is near.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& known);

} // namespace zorm
