/*
 * Pins fixed-point multiplication, the integer part and the sine and cosine tables to exact raw
 * values, where 65536 stands for 1.0. Hand-picked rows catch rounding in the wrong direction, and
 * a comparison with the C math library then covers every table entry. The tests share no state and
 * can run in any order.
 */
#include "effects/fixed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace effects {
namespace {

struct FmulCase {
    Fixed16 a, b, product;
};

TEST(Fmul, KeepsBits16To47RoundingTowardMinusInfinity) {
    const FmulCase cases[] = {
        {FIXED_ONE, 123456, 123456},              // times 1.0 is exact
        {-123457, FIXED_ONE, -123457},            //
        {1, 1, 0},                                // 1/65536 rounds down to 0
        {-1, 1, -1},                              // -1/65536 rounds down to -1
        {-FIXED_ONE / 2, 1, -1},                  // -0.5 raw unit: toward minus infinity
        {3 * FIXED_ONE, -FIXED_ONE / 2, -98304},  // 3 x -0.5 = -1.5
        {0x7FFFFFFF, 0x7FFFFFFF, -65536},         // bits 16..47 of 2^62 - 2^32 + 1
        {to_fixed(-30), 65376, -1961280},         // -30 x cos 4 degrees
    };
    for (const FmulCase& c : cases) EXPECT_EQ(fmul(c.a, c.b), c.product) << c.a << " x " << c.b;
}

// Truncation toward zero would turn -0.5 and -0.25 into 0; here both give -1, while 65535/65536
// still gives 0.
TEST(Fixed16, IntegerPartRoundsTowardMinusInfinity) {
    EXPECT_EQ(int_part(-FIXED_ONE / 2), -1);
    EXPECT_EQ(int_part(-FIXED_ONE / 4), -1);
    EXPECT_EQ(int_part(FIXED_ONE - 1), 0);
    EXPECT_EQ(int_part(to_fixed(-30)), -30);
}

TEST(DegreeTables, TellingRows) {
    EXPECT_EQ(SIN_DEG[1], 1144);
    EXPECT_EQ(SIN_DEG[2], 2287);
    EXPECT_EQ(SIN_DEG[4], 4572);
    EXPECT_EQ(SIN_DEG[89], 65526);
    EXPECT_EQ(SIN_DEG[90], 65536);
    EXPECT_EQ(SIN_DEG[180], 0);
    EXPECT_EQ(SIN_DEG[270], -65536);
    EXPECT_EQ(SIN_DEG[354], -6850);
    EXPECT_EQ(COS_DEG[0], 65536);
    EXPECT_EQ(COS_DEG[1], 65526);
    EXPECT_EQ(COS_DEG[4], 65376);
    EXPECT_EQ(COS_DEG[90], 0);
}

// For example, sin 1 degree is 1143.76 raw units and is stored as 1144.
TEST(DegreeTables, EveryEntryIsTheRoundedSineAndCosine) {
    for (int i = 0; i < 360; ++i) {
        const double angle = M_PI * i / 180.0;
        EXPECT_EQ(SIN_DEG[i], std::lround(std::sin(angle) * 65536.0)) << i;
        EXPECT_EQ(COS_DEG[i], std::lround(std::cos(angle) * 65536.0)) << i;
    }
}

TEST(StoredSineQuarter, TellingRowsAndFormula) {
    EXPECT_EQ(SINE_1024_STORED[0], 0);
    EXPECT_EQ(SINE_1024_STORED[1], 402);
    EXPECT_EQ(SINE_1024_STORED[128], 46341);
    EXPECT_EQ(SINE_1024_STORED[255], 65535);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(SINE_1024_STORED[i], std::lround(std::sin(2 * M_PI * i / 1024.0) * 65536.0)) << i;
}

}  // namespace
}  // namespace effects
