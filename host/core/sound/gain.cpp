/*
 * Scales interleaved 16-bit stereo samples by a fixed-point factor worked out once from decibels,
 * so that the sample loop needs integer arithmetic only.
 */
#include "host/core/sound/gain.h"

#include <cmath>

namespace pc {

// 20 dB is a factor of 10, stored as 655360.
SoundGain::SoundGain(double decibels)
    : factor_(std::llround(std::pow(10.0, decibels / 20.0) * double(int64_t(1) << FRACTION_BITS))) {
}

const int16_t* SoundGain::apply(const int16_t* left_right, size_t frames) {
    size_t count = frames * 2;
    samples_ += count;
    if (is_unity()) return left_right;
    out_.resize(count);
    constexpr int64_t HALF = int64_t(1) << (FRACTION_BITS - 1);
    for (size_t i = 0; i < count; ++i) {
        // Rounded to nearest, halves away from zero, so that the gain is symmetric.
        int64_t product = int64_t(left_right[i]) * factor_;
        // A right shift rounds negative numbers downwards, so the magnitude is shifted: -1.5
        // becomes -2, as 1.5 becomes 2.
        int64_t value = product >= 0 ? (product + HALF) >> FRACTION_BITS
                                     : -((-product + HALF) >> FRACTION_BITS);
        if (value > INT16_MAX || value < INT16_MIN) {
            ++clipped_;
            value = value > INT16_MAX ? INT16_MAX : INT16_MIN;
        }
        out_[i] = int16_t(value);
    }
    return out_.data();
}

}  // namespace pc
