// The null distributions of the rank statistics, counted exactly as whole
// numbers of arrangements where that is cheap, and the normal approximation
// where it is not; the p-values and the cuts of the intervals taken from them.
#pragma once

#include "tools/zorm/statistics/whole_number.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorm {

// Counts of arrangements by the value of a statistic, 0, 1, 2, ...
struct CountTable {
    std::size_t width = 1;            // limbs per count: enough for the count of all arrangements
    std::vector<std::uint32_t> limbs; // count i in limbs [i · width, (i + 1) · width)

    std::size_t size() const;
    WholeNumber count(std::size_t i) const;
};

// Each count becomes the sum of it and those before it: the arrangements
// whose statistic is at most that value.
void accumulate(CountTable& table);

// What counting a distribution takes: additions of 32-bit limbs, and limbs
// held at once.
struct CountingCost {
    double additions = 0.0;
    double limbs = 0.0;
};

// The bound of exact counting: about 2^26 limb additions (a few tens of
// milliseconds) and 2^22 limbs (16 MiB). It is met by every count below 50
// runs a side and far beyond (docs/statistics.md says where it lies for each
// distribution); past it, the normal approximation.
inline constexpr double most_exact_additions = 67108864.0;
inline constexpr double most_exact_limbs = 4194304.0;
bool affordable(const CountingCost& cost);

// All arrangements of a multiset whose groups of equal items have these
// sizes: the multinomial coefficient.
WholeNumber arrangements(const std::vector<std::size_t>& group_sizes);

// The arrangements of such a multiset by their number of inversions (pairs
// of items out of order, equal items never), for 0 to `most` inversions: the
// coefficients of the q-multinomial coefficient. For two groups of m and n
// items it is the null distribution of Mann-Whitney's U for untied samples;
// for the groups of equal figures among n runs, that of the inversions of the
// figures against the runs' order (Kendall's statistic).
CountTable arrangements_by_inversions(const std::vector<std::size_t>& group_sizes, std::size_t most);
CountingCost cost_of_arrangements_by_inversions(const std::vector<std::size_t>& group_sizes, std::size_t most);

// The subsets of the scores by the sum of their scores, for sums 0 to `most`,
// out of all 2^n subsets: the null distribution of the signed-rank statistic.
CountTable subsets_by_sum(const std::vector<std::size_t>& scores, std::size_t most);
CountingCost cost_of_subsets_by_sum(std::size_t count, std::size_t most);

// The subsets of `size` scores by the sum of their scores, every sum: the
// null distribution of a rank sum, with mid-ranks where figures tie.
CountTable subsets_of_size_by_sum(const std::vector<std::size_t>& scores, std::size_t size);
// For n scores that are doubled mid-ranks (summing to n (n + 1)).
CountingCost cost_of_subsets_of_size_by_sum(std::size_t count, std::size_t size);

// A two-sided p-value, counted where it is exact: the arrangements at least
// as extreme as the one observed, out of all of them.
struct TailProbability {
    double p = 1.0;
    bool exact = true;
    WholeNumber extreme; // when exact
    WholeNumber all;     // when exact
};

TailProbability counted_tail(const WholeNumber& extreme, const WholeNumber& all);
TailProbability approximate_tail(double p);

// p < alpha, exactly where p is counted; alpha_value is alpha as a double.
bool below(const TailProbability& tail, const DecimalFraction& alpha, double alpha_value);

// The two-sided p of a statistic whose null distribution is symmetric about
// the middle of 0..largest: both tails as far out as the observed value, from
// the accumulated counts up to the nearer tail's end.
TailProbability symmetric_tail(const CountTable& cumulative, const WholeNumber& all, std::size_t observed,
                               std::size_t largest);

// How many order statistics to cut from each end of the ordered estimates
// (pairwise differences, Walsh averages) for an interval that covers with
// more than 1 − alpha: the largest c with 2 · P(X ≤ c − 1) < alpha, for the
// statistic X whose null distribution underlies them (the accumulated counts,
// up to the middle of its range). 0 when even c = 1 falls short.
struct OrderCut {
    std::uint64_t count = 0;
    double confidence = 0.0; // what the interval between the cuts reaches
    bool exact = true;
};

OrderCut exact_cut(const CountTable& cumulative, const WholeNumber& all, const DecimalFraction& alpha);
// The same for a statistic on 0, 1, 2, ... with the given mean and standard
// deviation, from the normal approximation with continuity correction.
OrderCut normal_cut(double mean, double deviation, double alpha);

// Twice the mid-ranks (1-based) of the values, in the order given, so that a
// tie's half ranks stay whole numbers.
std::vector<std::size_t> doubled_midranks(const std::vector<double>& values);
// The sum of t^3 − t over the groups of t equal ranks.
double tie_sum(const std::vector<std::size_t>& ranks);

double normal_cdf(double x);
double normal_quantile(double p);
// The two-sided p of a statistic `distance` from its mean, with the
// continuity correction given (half its step).
double normal_p(double distance, double deviation, double correction);

} // namespace zorm
