// The order statistics of the estimates the rank methods rest on, found
// without listing the estimates: two samples of 45,000 runs have 2·10^9
// pairwise differences, which would take 16 GB. Each is found by selection
// in a grid whose values grow along its rows and columns, counting the values
// below a pivot with two pointers and keeping only the candidates on the
// side where the one sought lies (the pivot the weighted median of the rows'
// middle candidates, so that each pass drops at least a quarter of them):
// O((m + n) log(m + n)) per pass, O(log(m · n)) passes, O(m + n) memory.
// Rounding is monotone, so a computed b − a grows with b and falls with a
// like the exact one: the value found is the very double that sorting every
// computed value would put in that place.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zorm {

// The k-th smallest (from 1) of b − a over every a of `firsts` and b of
// `seconds`, both sorted ascending and not empty; k at most their product.
double pairwise_difference_at(const std::vector<double>& firsts, const std::vector<double>& seconds, std::uint64_t k);

// The k-th smallest (from 1) of the Walsh averages (x_i + x_j) / 2, i <= j,
// of `values` sorted ascending and not empty; k at most n (n + 1) / 2.
double walsh_average_at(const std::vector<double>& values, std::uint64_t k);

// The median of `count` values given by their order statistics: the middle
// one, or the mean of the two middle ones.
double median_of_order_statistics(std::uint64_t count, const std::function<double(std::uint64_t)>& at);

} // namespace zorm
