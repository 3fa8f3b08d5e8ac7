// The host's volume: the machine's sound amplified by a number of decibels on its way to the
// window's sound device and the recordings. Fixed-point, so that a run's WAV stays a pure
// function of its inputs; samples beyond full scale are clipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class SoundGain {
  public:
    static constexpr int FRACTION_BITS = 16;

    explicit SoundGain(double decibels);

    bool is_unity() const { return factor_ == int64_t(1) << FRACTION_BITS; }
    // The frames amplified: the input itself at 0 dB, otherwise a buffer of this object's that
    // holds until the next call.
    const int16_t* apply(const int16_t* left_right, size_t frames);

    uint64_t samples() const { return samples_; }
    uint64_t samples_clipped() const { return clipped_; }

  private:
    int64_t factor_;  // the amplitude factor with FRACTION_BITS fraction bits
    std::vector<int16_t> out_;
    uint64_t samples_ = 0;
    uint64_t clipped_ = 0;
};

}  // namespace pc
