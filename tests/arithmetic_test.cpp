// Element arithmetic: the rules every build's kernel and probe compute by.
#include "core/element.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorm {

namespace {

TEST(Arithmetic, BytesPerSubintervalCountOneQueueEntry)
{
    // All five figures fit ten elements plus four bytes: 10 * 8 + 4 = 84, 10 * 4 + 4 = 44 and 10 *
    // 2 + 4 = 24.
    EXPECT_EQ(bytes_per_subinterval<std::int64_t>, 84);
    EXPECT_EQ(bytes_per_subinterval<double>, 84);
    EXPECT_EQ(bytes_per_subinterval<float>, 44);
    EXPECT_EQ(bytes_per_subinterval<std::int16_t>, 24);
    EXPECT_EQ(bytes_per_subinterval<std::int32_t>, 44);
    EXPECT_EQ(1000 * bytes_per_subinterval<double>, 84000);
}

TEST(Arithmetic, HalvingTruncatesIntegersAndKeepsTheHalfInFloatingTypes)
{
    EXPECT_EQ(arith::halve<std::int16_t>(7), 3);
    EXPECT_EQ(arith::halve<std::int32_t>(7), 3);
    EXPECT_EQ(arith::halve<std::int64_t>(7), 3);
    EXPECT_EQ(arith::halve<float>(7.0f), 3.5f);
    EXPECT_EQ(arith::halve<double>(7.0), 3.5);
}

TEST(Arithmetic, SixteenBitQuotientRoundsUpWhenInexact)
{
    // The curve at x = 1 on the 128 × 256 grid: 32512 / 129.
    const std::int16_t dividend = 32512;
    const std::int16_t divisor = 129;
    // 129 * 252 = 32508 leaves a remainder of 4, so the truncated quotient is 252 and must be
    // reported as inexact.
    const std::int16_t low = arith::truncated_quotient<std::int16_t>(dividend, divisor);
    EXPECT_EQ(low, 252);
    EXPECT_TRUE(arith::quotient_is_inexact(low, dividend, divisor));
}

TEST(Arithmetic, FloatingQuotientTruncatesAndKeepsAnExactOne)
{
    struct Case {
        double dividend;
        double divisor;
        double low;
        bool inexact;
    };
    // 25203 / 100 is 252.03, cut to 252 and inexact; 25200 / 100 is exactly 252 and must not be
    // flagged. These whole numbers lie below 2^24, so float holds them exactly and the comparisons
    // need no tolerance.
    for (const Case& c : {Case{25203.0, 100.0, 252.0, true}, Case{25200.0, 100.0, 252.0, false}}) {
        const float low_single = arith::truncated_quotient<float>(c.dividend, c.divisor);
        const double low_double = arith::truncated_quotient<double>(c.dividend, c.divisor);
        EXPECT_EQ(low_single, c.low);
        EXPECT_EQ(low_double, c.low);
        EXPECT_EQ(arith::quotient_is_inexact(low_single, c.dividend, c.divisor), c.inexact);
        EXPECT_EQ(arith::quotient_is_inexact(low_double, c.dividend, c.divisor), c.inexact);
    }
}

TEST(Arithmetic, IntegersWrapAroundInTwosComplement)
{
    // 16384 * 2 is 2^15, one past the 16-bit maximum, and wraps to the minimum.
    EXPECT_EQ(arith::mul<std::int16_t>(16384, 2), std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(arith::add<std::int16_t>(32767, 1), -32768);
    // The product is 2^30, whose low 16 bits are all zero.
    EXPECT_EQ(arith::mul<std::int16_t>(-32768, -32768), 0);
    EXPECT_EQ(arith::mul<std::int32_t>(1 << 30, 2), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(arith::sub<std::int32_t>(std::numeric_limits<std::int32_t>::min(), 1),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(arith::mul<std::int64_t>(std::int64_t{1} << 62, 2), std::numeric_limits<std::int64_t>::min());
}

TEST(Arithmetic, ConversionsToDouble)
{
    EXPECT_EQ(static_cast<double>(std::int16_t{-1}), -1.0);
    // The integer is 2^60 - 1, which needs 60 bits; a double keeps 53, so the conversion rounds up
    // to 2^60.
    EXPECT_EQ(static_cast<double>(std::int64_t{1152921504606846975}), 1152921504606846976.0);
}

TEST(Arithmetic, CountsCompareExactlyWithTheGridWidth)
{
    EXPECT_TRUE(arith::index_reaches<std::int16_t>(128, 128));
    EXPECT_FALSE(arith::index_reaches<std::int16_t>(127, 128));
    // Narrowed to 16 bits, 40000 would become -25536 and seem to lie below the width, so the count
    // must be compared unnarrowed.
    EXPECT_TRUE(arith::index_reaches<std::int16_t>(40000, 128)) << "a count beyond the 16-bit range";
    EXPECT_FALSE(arith::index_reaches<std::int64_t>(1073741823, 1073741824));
    EXPECT_TRUE(arith::index_reaches<float>(4096, 4096.0f));
    // 2^26 - 1 against 2^26: a double tells them apart, while a float would round the first up to
    // the second.
    EXPECT_FALSE(arith::index_reaches<double>(67108863, 67108864.0));
}

} // namespace

} // namespace zorm
