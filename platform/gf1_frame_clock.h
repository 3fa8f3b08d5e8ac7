// Where each of the machine's 48 kHz output frames falls among the GF1's own frames: output
// frame j stands for time j / 48 kHz, and from the card's start it lies at card frame k plus a
// fraction in 1/65536. Both are kept as quotient and remainder and stepped from frame to frame,
// so that the audio path divides only when the card's rate or start changes.
#pragma once

#include <cstdint>

#include "platform/audio_output.h"
#include "platform/virtual_time.h"

namespace pc {

class Gf1FrameClock {
  public:
    // The card makes VOICE_CLOCK_HZ / voices frames per second, with at least MIN_VOICES
    // voices; its frame 0 is at base.
    static constexpr uint64_t VOICE_CLOCK_HZ = 617'400;
    static constexpr uint8_t MIN_VOICES = 14;

    // Card frames completed after `elapsed` of card time: floor(elapsed x rate).
    static uint64_t card_frames_in(VirtualTime elapsed, uint8_t voices) {
        return mul_div(elapsed, CARD_NUM, voices * CARD_UNIT);
    }

    // Placed at output frame `output_frame` for a card started at `base` with `voices`.
    void start(uint64_t output_frame, VirtualTime base, uint8_t voices);
    bool started_for(uint64_t output_frame, VirtualTime base, uint8_t voices) const {
        return started_ && frame_ == output_frame && base_ == base && voices_ == voices;
    }

    uint64_t output_frame() const { return frame_; }
    VirtualTime time() const { return time_; }
    // Before the card's start the output frame has no card frame.
    bool before_base() const { return !counting_; }
    uint64_t card_frame() const { return card_frame_; }
    int64_t fraction() const { return int64_t(fraction_); }

    // On to the next output frame.
    void advance() {
        ++frame_;
        time_remainder_ += PERIOD_REMAINDER;
        const uint32_t carry = time_remainder_ >= PERIOD_DEN;
        if (carry) time_remainder_ -= PERIOD_DEN;
        time_ += PERIOD_WHOLE + carry;
        if (!counting_) {
            if (time_ >= base_) place_from_base();
            return;
        }
        remainder_ += step_[carry];
        fraction_ += fraction_step_[carry];
        fraction_remainder_ += fraction_remainder_step_[carry];
        // Selects, not branches: whether a card frame begins is close to a coin toss.
        const bool fraction_carry = fraction_remainder_ >= den_;
        fraction_remainder_ -= fraction_carry ? den_ : 0;
        fraction_ += fraction_carry;
        // An output frame is shorter than a card frame, so at most one begins.
        const bool frame_carry = remainder_ >= den_;
        remainder_ -= frame_carry ? den_ : 0;
        card_frame_ += frame_carry;
        fraction_ -= frame_carry ? FRACTION_ONE : 0;
    }

  private:
    // Card frames per picosecond, reduced: CARD_NUM / (voices x CARD_UNIT).
    static constexpr uint64_t CARD_GCD = gcd_of(VOICE_CLOCK_HZ, PS_PER_SECOND);
    static constexpr uint64_t CARD_NUM = VOICE_CLOCK_HZ / CARD_GCD;
    static constexpr uint64_t CARD_UNIT = PS_PER_SECOND / CARD_GCD;
    // An output frame lasts PERIOD_NUM / PERIOD_DEN picoseconds.
    static constexpr uint64_t PERIOD_GCD = gcd_of(PS_PER_SECOND, AudioOutput::RATE_HZ);
    static constexpr uint64_t PERIOD_NUM = PS_PER_SECOND / PERIOD_GCD;
    static constexpr uint32_t PERIOD_DEN = uint32_t(AudioOutput::RATE_HZ / PERIOD_GCD);
    static constexpr uint64_t PERIOD_WHOLE = PERIOD_NUM / PERIOD_DEN;
    static constexpr uint32_t PERIOD_REMAINDER = uint32_t(PERIOD_NUM % PERIOD_DEN);
    static constexpr uint64_t FRACTION_ONE = 65536;
    static_assert((PERIOD_WHOLE + 1) * CARD_NUM < MIN_VOICES * CARD_UNIT,
                  "the card makes fewer frames per second than the output");

    void place_from_base();

    bool started_ = false;
    uint64_t frame_ = 0;
    VirtualTime base_ = 0;
    uint8_t voices_ = 0;
    VirtualTime time_ = 0;
    uint32_t time_remainder_ = 0;  // frame_ x PERIOD_NUM mod PERIOD_DEN
    bool counting_ = false;        // time_ >= base_
    uint64_t den_ = 0;             // voices x CARD_UNIT
    // (time_ - base_) x CARD_NUM = card_frame_ x den_ + remainder_, and
    // remainder_ x 65536 = fraction_ x den_ + fraction_remainder_.
    uint64_t card_frame_ = 0;
    uint64_t remainder_ = 0;
    uint64_t fraction_ = 0;
    uint64_t fraction_remainder_ = 0;
    // What one output frame adds, for the whole period and for the period one picosecond longer.
    uint64_t step_[2] = {};
    uint64_t fraction_step_[2] = {};
    uint64_t fraction_remainder_step_[2] = {};
};

}  // namespace pc
