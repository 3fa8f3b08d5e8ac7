#include "platform/sound/gf1/gf1_frame_clock.h"

namespace pc {

void Gf1FrameClock::start(uint64_t output_frame, VirtualTime base, uint8_t voices) {
    if (!started_ || base != base_ || voices != voices_) {
        base_ = base;
        voices_ = voices;
        build_table();
    }
    started_ = true;
    frame_ = output_frame;
    if (frame_ < anchor_) return;  // the phase is set on reaching the anchor
    const uint64_t since = frame_ - anchor_;
    phase_ = uint32_t(since % period_);
    cycle_card_frame_ = anchor_card_frame_ + since / period_ * period_card_;
}

VirtualTime Gf1FrameClock::time() const {
    return VirtualTime((unsigned __int128)frame_ * PERIOD_NUM / PERIOD_DEN);
}

// The anchor is the first output frame whose time (floored to the picosecond) is not before
// base. Within a period every figure fits 64 bits: the time since base stays below a period.
void Gf1FrameClock::build_table() {
    static_assert(periods_fit_the_table(), "a period's offsets fit 16 bits");
    static_assert(VOICE_CLOCK_HZ < MIN_VOICES * AudioOutput::RATE_HZ,
                  "the card makes fewer frames per second than the output");
    const unsigned __int128 base_scaled = (unsigned __int128)base_ * PERIOD_DEN;
    anchor_ = uint64_t((base_scaled + PERIOD_NUM - 1) / PERIOD_NUM);
    const unsigned __int128 anchor_product = (unsigned __int128)anchor_ * PERIOD_NUM;
    const VirtualTime anchor_time = VirtualTime(anchor_product / PERIOD_DEN);
    const uint64_t anchor_remainder = uint64_t(anchor_product % PERIOD_DEN);
    const uint64_t den = voices_ * CARD_UNIT;
    period_ = uint32_t(period_frames(voices_));
    period_card_ = uint32_t(period_card_frames(voices_));
    table_.resize(period_);
    for (uint32_t p = 0; p < period_; ++p) {
        const uint64_t elapsed =
            anchor_time - base_ + (anchor_remainder + uint64_t(p) * PERIOD_NUM) / PERIOD_DEN;
        const uint64_t product = elapsed * CARD_NUM;
        const uint64_t card_frame = product / den;
        if (p == 0) anchor_card_frame_ = card_frame;
        table_[p] = Placement{uint16_t(card_frame - anchor_card_frame_),
                              uint16_t(product % den * FRACTION_ONE / den)};
    }
    phase_ = 0;
    cycle_card_frame_ = anchor_card_frame_;
}

}  // namespace pc
