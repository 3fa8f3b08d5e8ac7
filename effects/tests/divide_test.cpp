#include "effects/divide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace effects {
namespace {

constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();
constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();

// Every count the table serves and a few beyond it, against the divide, on the dividends
// where rounding goes wrong first: the extremes, multiples of the count and their
// neighbours, and a spread of others.
TEST(DivideByCount, EqualsTheTruncatingDivide) {
    std::mt19937 random(12);
    std::uniform_int_distribution<int32_t> any(MIN32, MAX32);
    for (int32_t d = 1; d < RECIPROCAL_COUNTS + 8; ++d) {
        const int32_t largest_multiple = MAX32 / d * d;
        const int32_t edges[] = {0,
                                 1,
                                 -1,
                                 d - 1,
                                 d,
                                 d + 1,
                                 -d + 1,
                                 -d,
                                 -d - 1,
                                 MAX32,
                                 MIN32,
                                 MIN32 + 1,
                                 largest_multiple,
                                 largest_multiple - 1,
                                 -largest_multiple,
                                 -largest_multiple + 1};
        for (int32_t n : edges) ASSERT_EQ(divide_by_count(n, d), n / d) << n << " / " << d;
        for (int i = 0; i < 2000; ++i) {
            const int32_t n = any(random);
            ASSERT_EQ(divide_by_count(n, d), n / d) << n << " / " << d;
        }
    }
}

TEST(DivideByCount, NoCountGivesZero) {
    for (int32_t n : {MIN32, -1, 0, 1, MAX32}) EXPECT_EQ(divide_by_count(n, 0), 0) << n;
}

TEST(DivideByCount, LongCountsDivideToo) {
    const int32_t counts[] = {RECIPROCAL_COUNTS, 65535, 131071, MAX32};
    for (int32_t d : counts)
        for (int32_t n : {MIN32, -65536 * 300, -1, 0, 1, 65536 * 300, MAX32})
            EXPECT_EQ(divide_by_count(n, d), n / d) << n << " / " << d;
}

}  // namespace
}  // namespace effects
