// Exact division by a count. The rasteriser divides every edge and every span by its length;
// the quotient of the two numbers as doubles, truncated, is exactly the one the integer
// divide gives, for fewer instructions than the divide or a multiply by a reciprocal with its
// sign handling, and with no table.
#pragma once

#include <cstdint>

namespace effects {

// Counts below this divide through doubles; longer ones (never on the screen) divide.
constexpr int32_t EXACT_DOUBLE_COUNTS = int32_t{1} << 22;

// n / d rounded toward zero, as the signed divide does it, for d >= 1; 0 for d = 0. Both are
// exact as doubles, and the double quotient is within |n| x 2^-53 <= 2^-22 of the true one,
// while a true quotient that is not whole is at least 1/d > 2^-22 from every whole number:
// truncating the double never lands on the wrong side of one.
constexpr int32_t divide_by_count(int32_t n, int32_t d) {
    if (d == 0) return 0;
    if (d >= EXACT_DOUBLE_COUNTS) return n / d;
    return static_cast<int32_t>(static_cast<double>(n) / static_cast<double>(d));
}

}  // namespace effects
