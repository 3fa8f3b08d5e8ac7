// Small helpers the effects tests share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/fixed.h"

namespace effects::test_support {

// A whole number as Fixed16.
constexpr Fixed16 F(int32_t whole) {
    return to_fixed(whole);
}

// Frames under test sit between guard bytes, so that a write outside them is seen.
constexpr uint8_t GUARD = 0xEE;
constexpr std::size_t GUARD_BYTES = 4096;

}  // namespace effects::test_support
