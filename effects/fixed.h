// 16.16 fixed point and the 32-bit register arithmetic the effects are written in.
//
// Every sum, difference and product that the effects keep in a 32-bit register goes through
// add32/sub32/mul32, so that it wraps as the register does instead of being undefined.
#pragma once

#include <cstdint>

namespace effects {

// Signed 32-bit number with 16 fraction bits.
using Fixed16 = int32_t;

constexpr Fixed16 FIXED_ONE = 65536;

constexpr Fixed16 to_fixed(int32_t whole) {
    return static_cast<Fixed16>(static_cast<uint32_t>(whole) << 16);
}

// Integer part: arithmetic shift right by 16, rounding toward minus infinity (-0.5 gives -1).
constexpr int32_t int_part(Fixed16 a) {
    return a >> 16;
}

constexpr int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Bits 16 to 47 of the full signed 64-bit product: rounds toward minus infinity.
constexpr Fixed16 fmul(Fixed16 a, Fixed16 b) {
    return static_cast<Fixed16>((static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> 16);
}

// round(sin(i degrees) x 65536) and round(cos(i degrees) x 65536), i = 0..359. Indexed
// directly by whole degrees; callers pass 0..359 (a turn by -6 degrees is 354).
extern const Fixed16 SIN_DEG[360];
extern const Fixed16 COS_DEG[360];

// The stored quarter of the tunnel's sine: round(sin(2 pi i / 1024) x 65536), i = 0..255.
extern const Fixed16 SINE_1024_STORED[256];

}  // namespace effects
