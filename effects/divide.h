// Exact division by a small positive count through a table of reciprocals. The rasteriser
// divides every edge and every span by its length; a multiply is several times cheaper than
// a divide, and this one gives exactly the quotient that the divide gives.
#pragma once

#include <array>
#include <cstdint>

namespace effects {

// Counts below this use the table; longer ones are rare and divide.
constexpr int32_t RECIPROCAL_COUNTS = 1024;

// ceil(2^64 / d) for d = 2..1023; entries 0 and 1 are not used.
constexpr std::array<uint64_t, RECIPROCAL_COUNTS> make_reciprocals() {
    std::array<uint64_t, RECIPROCAL_COUNTS> r{};
    for (uint32_t d = 2; d < RECIPROCAL_COUNTS; ++d) r[d] = UINT64_MAX / d + 1;
    return r;
}
inline constexpr std::array<uint64_t, RECIPROCAL_COUNTS> RECIPROCALS = make_reciprocals();

// The top 64 bits of the 96-bit product m x c, from two 64-bit products: neither the
// partial sum nor the result can overflow, since m < 2^32.
constexpr uint32_t high_of_product(uint32_t m, uint64_t c) {
    const uint64_t high_part = m * (c >> 32);
    const uint64_t low_part = m * (c & 0xFFFFFFFF);
    return static_cast<uint32_t>((high_part + (low_part >> 32)) >> 32);
}

// n / d rounded toward zero, as the signed divide does it, for d >= 1. For any 32-bit
// magnitude m, the top 64 bits of m x ceil(2^64 / d) are exactly m / d (Lemire, Kaser and
// Kurz, "Faster remainder by direct computation", 2019).
constexpr int32_t divide_by_count(int32_t n, int32_t d) {
    if (d >= RECIPROCAL_COUNTS) return n / d;
    if (d == 1) return n;
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t quotient = high_of_product(magnitude, RECIPROCALS[d]);
    return static_cast<int32_t>(n < 0 ? 0u - quotient : quotient);
}

}  // namespace effects
