/*
 * Computes by exact division the state that advance() then steps by addition. start() derives the
 * frame's time and both step sizes, and place_from_base() the position among the card's frames,
 * either at once or when advance() first reaches the base.
 */
#include "platform/gf1_frame_clock.h"

namespace pc {

void Gf1FrameClock::start(uint64_t output_frame, VirtualTime base, uint8_t voices) {
    started_ = true;
    frame_ = output_frame;
    base_ = base;
    voices_ = voices;
    const unsigned __int128 period_product = (unsigned __int128)output_frame * PERIOD_NUM;
    time_ = VirtualTime(period_product / PERIOD_DEN);
    time_remainder_ = uint32_t(period_product % PERIOD_DEN);
    den_ = voices * CARD_UNIT;
    // At 48 kHz a period is 20833333 1/3 ps, so every third step is a picosecond longer and uses
    // index 1.
    for (uint32_t carry = 0; carry < 2; ++carry) {
        step_[carry] = (PERIOD_WHOLE + carry) * CARD_NUM;
        const unsigned __int128 scaled = (unsigned __int128)step_[carry] * FRACTION_ONE;
        fraction_step_[carry] = uint64_t(scaled / den_);
        fraction_remainder_step_[carry] = uint64_t(scaled % den_);
    }
    counting_ = false;
    if (time_ >= base_) place_from_base();
}

// Needs time_ >= base_ and den_ already set, as both callers ensure.
void Gf1FrameClock::place_from_base() {
    counting_ = true;
    const unsigned __int128 product = (unsigned __int128)(time_ - base_) * CARD_NUM;
    card_frame_ = uint64_t(product / den_);
    remainder_ = uint64_t(product % den_);
    const unsigned __int128 scaled = (unsigned __int128)remainder_ * FRACTION_ONE;
    fraction_ = uint64_t(scaled / den_);
    fraction_remainder_ = uint64_t(scaled % den_);
}

}  // namespace pc
