// Exact division by a small count through a table of reciprocals. The rasteriser divides
// every edge and every span by its length; a multiply is several times cheaper than a
// divide, and this one gives exactly the quotient that the divide gives, with no branch on
// the count for the short spans and edges that most are.
#pragma once

#include <array>
#include <cstdint>

namespace effects {

// Counts below this use the table; longer ones are rare and divide.
constexpr int32_t RECIPROCAL_COUNTS = 1024;

// ceil(2^63 / d) for d = 1..1023, and 0 for d = 0, which makes the quotient 0.
constexpr std::array<uint64_t, RECIPROCAL_COUNTS> make_reciprocals() {
    std::array<uint64_t, RECIPROCAL_COUNTS> r{};
    for (uint64_t d = 1; d < RECIPROCAL_COUNTS; ++d) r[d] = ((uint64_t{1} << 63) - 1) / d + 1;
    return r;
}
inline constexpr std::array<uint64_t, RECIPROCAL_COUNTS> RECIPROCALS = make_reciprocals();

// Bits 63 and up of the 96-bit product m x c, from two 64-bit products: neither the partial
// sum nor the result can overflow, since m < 2^32 and c <= 2^63.
constexpr uint32_t product_above_bit_63(uint32_t m, uint64_t c) {
    const uint64_t high_part = m * (c >> 32);
    const uint64_t low_part = m * (c & 0xFFFFFFFF);
    return static_cast<uint32_t>((high_part + (low_part >> 32)) >> 31);
}

// n / d rounded toward zero, as the signed divide does it, for d >= 1; 0 for d = 0. For any
// 32-bit magnitude m and d < 2^31, bits 63 and up of m x ceil(2^63 / d) are exactly m / d
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).
constexpr int32_t divide_by_count(int32_t n, int32_t d) {
    if (d >= RECIPROCAL_COUNTS) return n / d;
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t quotient = product_above_bit_63(magnitude, RECIPROCALS[d]);
    return static_cast<int32_t>(n < 0 ? 0u - quotient : quotient);
}

}  // namespace effects
