/*
 * Does long arithmetic on whole numbers kept as 32-bit limbs, widening each step to 64 bits so
 * that carries, borrows and remainders are not lost. Results carry no zero limb on top, and
 * compare relies on that when it takes the number with more limbs for the larger. decimal_fraction
 * goes by the printed digits of a double to a numerator and a denominator, and compare_share sets
 * a count's share against such a fraction by cross-multiplying, so that nothing is rounded on the
 * way.
 */
#include "tools/zorm/statistics/whole_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace zorm {

namespace {

constexpr int limb_bits = 32;

// Restores the one form each value has: with a zero limb left on top, equality of the limbs and
// compare by length would both go wrong.
void trim(WholeNumber& number)
{
    while (!number.limbs.empty() && number.limbs.back() == 0)
        number.limbs.pop_back();
}

std::uint32_t low_limb(std::uint64_t value)
{
    return static_cast<std::uint32_t>(value & 0xffffffffU);
}

// The value with every limb below `dropped` left out, scaled down by 2^(32 ·
// dropped), as a double.
double scaled_value(const WholeNumber& number, std::size_t dropped)
{
    // From the top limb down, each step shifts by 2^32: the limbs {1, 2} give 2 · 4294967296 + 1.
    double value = 0.0;
    for (std::size_t i = number.limbs.size(); i > dropped; --i)
        value = value * 4294967296.0 + number.limbs[i - 1];
    return value;
}

WholeNumber power_of_ten(std::size_t exponent)
{
    WholeNumber power = whole_number(1);
    const WholeNumber ten = whole_number(10);
    for (std::size_t i = 0; i < exponent; ++i)
        power = product_of(power, ten);
    return power;
}

} // namespace

WholeNumber whole_number(std::uint64_t value)
{
    WholeNumber number;
    // Zero never enters the loop and so gets no limbs.
    for (; value != 0; value >>= limb_bits)
        number.limbs.push_back(low_limb(value));
    return number;
}

WholeNumber whole_number(const std::uint32_t* limbs, std::size_t width)
{
    WholeNumber number{std::vector<std::uint32_t>(limbs, limbs + width)};
    trim(number);
    return number;
}

WholeNumber power_of_two(std::size_t exponent)
{
    WholeNumber power;
    // The top limb holds the single bit, so there is nothing to trim: exponent 40 gives two limbs,
    // 0 and 1 << 8.
    power.limbs.assign(exponent / limb_bits + 1, 0);
    power.limbs.back() = std::uint32_t{1} << (exponent % limb_bits);
    return power;
}

WholeNumber sum_of(const WholeNumber& a, const WholeNumber& b)
{
    const WholeNumber& longer = a.limbs.size() >= b.limbs.size() ? a : b;
    const WholeNumber& shorter = a.limbs.size() >= b.limbs.size() ? b : a;
    WholeNumber sum;
    // One limb more than the longer number, for a carry out of its top; trim drops it when there
    // is none.
    sum.limbs.resize(longer.limbs.size() + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < longer.limbs.size(); ++i) {
        carry += longer.limbs[i];
        if (i < shorter.limbs.size())
            carry += shorter.limbs[i];
        sum.limbs[i] = low_limb(carry);
        carry >>= limb_bits;
    }
    sum.limbs.back() = low_limb(carry);
    trim(sum);
    return sum;
}

WholeNumber difference_of(const WholeNumber& a, const WholeNumber& b)
{
    WholeNumber difference = a;
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < difference.limbs.size(); ++i) {
        // In 64 bits, since a borrow of 1 plus a limb of 0xffffffff is 2^32.
        const std::uint64_t taken = borrow + (i < b.limbs.size() ? b.limbs[i] : 0U);
        const std::uint64_t limb = difference.limbs[i];
        // The subtraction may wrap, but its low 32 bits are still the right limb: 0 − 1 leaves
        // 0xffffffff and a borrow of 1. No borrow is left after the top limb as long as a is no
        // smaller than b.
        difference.limbs[i] = low_limb(limb - taken);
        borrow = limb < taken ? 1 : 0;
    }
    trim(difference);
    return difference;
}

WholeNumber product_of(const WholeNumber& a, const WholeNumber& b)
{
    WholeNumber product;
    if (a.limbs.empty() || b.limbs.empty())
        return product;
    product.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        // (2^32 − 1)^2 plus two limbs still fits in 64 bits.
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            carry += product.limbs[i + j] + static_cast<std::uint64_t>(a.limbs[i]) * b.limbs[j];
            product.limbs[i + j] = low_limb(carry);
            carry >>= limb_bits;
        }
        // Earlier rows ended one limb below this one, so the carry is assigned and not added.
        product.limbs[i + b.limbs.size()] = low_limb(carry);
    }
    trim(product);
    return product;
}

WholeNumber quotient_of(const WholeNumber& a, std::uint32_t divisor)
{
    WholeNumber quotient = a;
    std::uint64_t remainder = 0;
    // Long division from the top limb. The remainder stays below the divisor, so each partial
    // quotient fits in one limb: 2^32 / 2 takes 1 / 2 = 0, remainder 1, then 2^32 / 2 = 2^31.
    for (std::size_t i = quotient.limbs.size(); i > 0; --i) {
        const std::uint64_t part = (remainder << limb_bits) | quotient.limbs[i - 1];
        quotient.limbs[i - 1] = low_limb(part / divisor);
        remainder = part % divisor;
    }
    trim(quotient);
    return quotient;
}

int compare(const WholeNumber& a, const WholeNumber& b)
{
    if (a.limbs.size() != b.limbs.size())
        return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i > 0; --i)
        if (a.limbs[i - 1] != b.limbs[i - 1])
            return a.limbs[i - 1] < b.limbs[i - 1] ? -1 : 1;
    return 0;
}

double ratio_of(const WholeNumber& part, const WholeNumber& whole)
{
    // 30 limbs are 960 bits: within a double's range, and far more than its precision.
    const std::size_t kept = 30;
    const std::size_t longest = std::max(part.limbs.size(), whole.limbs.size());
    // Both numbers lose the same low limbs, so the scale cancels in the division. With a whole of
    // 40 limbs 10 are dropped, and a part of 10 limbs or fewer comes out as 0.
    const std::size_t dropped = longest > kept ? longest - kept : 0;
    return scaled_value(part, dropped) / scaled_value(whole, dropped);
}

DecimalFraction decimal_fraction(double value)
{
    // Written as a negation so that NaN, which compares false with everything, is caught too.
    if (!(value > 0.0) || !std::isfinite(value))
        return {WholeNumber{}, whole_number(1)};
    // Scientific notation: one digit, maybe a point and more digits, then the exponent.
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string_view shown(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t mark = shown.find('e');
    // The shortest form has at most 17 significant digits, which fit in 64 bits.
    std::uint64_t digits = 0;
    int places = 0; // digits after the point
    bool after_point = false;
    for (char c : shown.substr(0, mark)) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        places += after_point ? 1 : 0;
    }
    int exponent = 0;
    const std::string_view exponent_text = shown.substr(mark + 1);
    const bool negative = exponent_text.front() == '-';
    for (char c : exponent_text.substr(exponent_text.front() == '-' || exponent_text.front() == '+' ? 1 : 0))
        exponent = exponent * 10 + (c - '0');
    // 0.125 prints as 1.25e-01: digits 125, places 2, exponent −1, so the scale is −3 and the
    // fraction 125/1000. It is not reduced, which cross-multiplying does not need.
    const int scale = (negative ? -exponent : exponent) - places; // value = digits · 10^scale
    if (scale >= 0)
        return {product_of(whole_number(digits), power_of_ten(static_cast<std::size_t>(scale))), whole_number(1)};
    return {whole_number(digits), power_of_ten(static_cast<std::size_t>(-scale))};
}

DecimalFraction complement_of(const DecimalFraction& fraction)
{
    if (compare(fraction.numerator, fraction.denominator) >= 0)
        return {WholeNumber{}, whole_number(1)};
    return {difference_of(fraction.denominator, fraction.numerator), fraction.denominator};
}

int compare_share(std::uint32_t times, const WholeNumber& part, const WholeNumber& whole,
                  const DecimalFraction& fraction)
{
    // Both sides are multiplied by whole and by the denominator, neither of them negative, so the
    // sign holds: twice 1 of 5 against 4/10 compares 2 · 1 · 10 with 4 · 5 and gives 0.
    return compare(product_of(product_of(whole_number(times), part), fraction.denominator),
                   product_of(fraction.numerator, whole));
}

} // namespace zorm
