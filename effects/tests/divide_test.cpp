#include "effects/divide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

namespace effects {
namespace {

constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();
constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();

// The dividends where rounding goes wrong first: the extremes, multiples of the count and
// their neighbours, as far as they are 32-bit numbers.
std::vector<int32_t> within_int32(std::initializer_list<int64_t> candidates) {
    std::vector<int32_t> kept;
    for (int64_t n : candidates)
        if (n >= MIN32 && n <= MAX32) kept.push_back(int32_t(n));
    return kept;
}

std::vector<int32_t> edge_dividends(int32_t count) {
    const int64_t d = count;
    const int64_t largest_multiple = MAX32 / d * d;
    return within_int32({0, 1, -1, d - 1, d, d + 1, -d + 1, -d, -d - 1, MAX32, MIN32,
                         int64_t(MIN32) + 1, largest_multiple, largest_multiple - 1,
                         -largest_multiple, -largest_multiple + 1});
}

// The short counts that spans and edges have, against the divide, on the edge dividends and
// a spread of others.
TEST(DivideByCount, EqualsTheTruncatingDivide) {
    std::mt19937 random(12);
    std::uniform_int_distribution<int32_t> any(MIN32, MAX32);
    for (int32_t d = 1; d < 1032; ++d) {
        for (int32_t n : edge_dividends(d))
            ASSERT_EQ(divide_by_count(n, d), n / d) << n << " / " << d;
        for (int i = 0; i < 2000; ++i) {
            const int32_t n = any(random);
            ASSERT_EQ(divide_by_count(n, d), n / d) << n << " / " << d;
        }
    }
}

// Where the double quotient has the least room (the largest counts it serves, the largest
// dividends) and past it, where the divide takes over.
TEST(DivideByCount, LongCountsDivideToo) {
    std::mt19937 random(13);
    std::uniform_int_distribution<int32_t> any(MIN32, MAX32);
    const int32_t counts[] = {1032,
                              65535,
                              131071,
                              EXACT_DOUBLE_COUNTS - 2,
                              EXACT_DOUBLE_COUNTS - 1,
                              EXACT_DOUBLE_COUNTS,
                              EXACT_DOUBLE_COUNTS + 1,
                              MAX32 / 2,
                              MAX32};
    for (int32_t d : counts) {
        for (int32_t n : edge_dividends(d))
            EXPECT_EQ(divide_by_count(n, d), n / d) << n << " / " << d;
        for (int i = 0; i < 20000; ++i) {
            const int32_t n = any(random);
            // Just below and at a multiple are the two sides of a whole quotient.
            const int64_t multiple = int64_t(n / d) * d;
            for (int32_t m : within_int32({n, multiple, multiple - 1, multiple + 1}))
                ASSERT_EQ(divide_by_count(m, d), m / d) << m << " / " << d;
        }
    }
}

TEST(DivideByCount, NoCountGivesZero) {
    for (int32_t n : {MIN32, -1, 0, 1, MAX32}) EXPECT_EQ(divide_by_count(n, 0), 0) << n;
}

}  // namespace
}  // namespace effects
