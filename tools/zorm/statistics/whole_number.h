// Whole numbers of any size and decimal fractions, so that a tail probability
// (a count of arrangements out of all of them) is compared with a level such
// as 0.05 exactly: no boundary of a verdict may depend on how 1 − 0.95 rounds
// in binary. Counts of arrangements outgrow every built-in type early (all
// splits of 49 runs against 49 are about 2^94), so they are kept as limbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorm {

struct WholeNumber {
    std::vector<std::uint32_t> limbs; // least significant first, no zero limb on top (0 has none)

    bool operator==(const WholeNumber&) const = default;
};

WholeNumber whole_number(std::uint64_t value);
// A count kept in a table of limbs of the given width.
WholeNumber whole_number(const std::uint32_t* limbs, std::size_t width);

// 2 to the power.
WholeNumber power_of_two(std::size_t exponent);

WholeNumber sum_of(const WholeNumber& a, const WholeNumber& b);
// a − b, for a no smaller than b.
WholeNumber difference_of(const WholeNumber& a, const WholeNumber& b);
WholeNumber product_of(const WholeNumber& a, const WholeNumber& b);
// a / divisor where the division leaves nothing over.
WholeNumber quotient_of(const WholeNumber& a, std::uint32_t divisor);

// Negative, zero or positive as a is smaller than, equal to or larger than b.
int compare(const WholeNumber& a, const WholeNumber& b);

// part / whole in floating point, to within a few units in the last place,
// however large both are; whole is not zero.
double ratio_of(const WholeNumber& part, const WholeNumber& whole);

// A number that is not negative, as numerator over denominator.
struct DecimalFraction {
    WholeNumber numerator;
    WholeNumber denominator;
};

// The decimal a double prints as, in its shortest form that reads back as
// the same double: 0.05 is 5/100, not the binary fraction nearest to it,
// which is a little larger. What is typed as --alpha 0.05 is meant as 1/20.
// Zero for a value that is not positive or not finite.
DecimalFraction decimal_fraction(double value);

// 1 − fraction; zero for a fraction of 1 or more.
DecimalFraction complement_of(const DecimalFraction& fraction);

// The sign of times · part / whole − fraction, exactly: negative, zero or
// positive.
int compare_share(std::uint32_t times, const WholeNumber& part, const WholeNumber& whole,
                  const DecimalFraction& fraction);

} // namespace zorm
