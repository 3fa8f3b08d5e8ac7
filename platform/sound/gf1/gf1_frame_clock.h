// Where each of the machine's 48 kHz output frames falls among the GF1's own frames: output
// frame j stands for time j / 48 kHz, and from the card's start it lies at card frame k plus a
// fraction in 1/65536. The placement repeats with a period of a few thousand output frames (a
// whole number of picoseconds and of card frames), so it is worked out once per start time
// and rate, by stepping quotient and remainder frame by frame, and read from a table after.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/audio_output.h"
#include "platform/machine/virtual_time.h"

namespace pc {

class Gf1FrameClock {
  public:
    // The card makes VOICE_CLOCK_HZ / voices frames per second, with at least MIN_VOICES
    // voices; its frame 0 is at base.
    static constexpr uint64_t VOICE_CLOCK_HZ = 617'400;
    static constexpr uint8_t MIN_VOICES = 14;
    static constexpr uint8_t MAX_VOICES = 32;

    // Card frames completed after `elapsed` of card time: floor(elapsed x rate).
    static uint64_t card_frames_in(VirtualTime elapsed, uint8_t voices) {
        return mul_div(elapsed, CARD_NUM, voices * CARD_UNIT);
    }

    // Output frames after which the placement repeats, and the card frames they span.
    static constexpr uint64_t period_frames(uint8_t voices) {
        return PERIOD_DEN * period_cycles(voices);
    }
    static constexpr uint64_t period_card_frames(uint8_t voices) {
        return period_cycles(voices) * CYCLE_STEP / (voices * CARD_UNIT);
    }

    // Placed at output frame `output_frame` for a card started at `base` with `voices`. The
    // table is kept when only the output frame differs from the last start.
    void start(uint64_t output_frame, VirtualTime base, uint8_t voices);
    bool started_for(uint64_t output_frame, VirtualTime base, uint8_t voices) const {
        return started_ && frame_ == output_frame && base_ == base && voices_ == voices;
    }

    uint64_t output_frame() const { return frame_; }
    VirtualTime time() const;
    // Before the card's start the output frame has no card frame.
    bool before_base() const { return frame_ < anchor_; }
    uint64_t card_frame() const { return cycle_card_frame_ + table_[phase_].card_offset; }
    int64_t fraction() const { return table_[phase_].fraction; }

    // On to the next output frame.
    void advance() {
        ++frame_;
        if (frame_ > anchor_)
            advance_counting_phase();
        else if (frame_ == anchor_)
            enter_first_period();
    }
    // Calls visit(i, card frame, fraction) for this output frame and the next frames - 1,
    // none of them before the card's start, and moves on past them. The state stays in locals
    // through the loop, out of reach of what visit writes.
    template <class Visit>
    void visit_counting(size_t frames, Visit&& visit) {
        const Placement* const table = table_.data();
        const uint32_t period = period_, period_card = period_card_;
        uint32_t phase = phase_;
        uint64_t cycle_card_frame = cycle_card_frame_;
        // A stretch at a time that stays within one period.
        for (size_t i = 0; i < frames;) {
            const size_t run = std::min<size_t>(frames - i, period - phase);
            const Placement* const at = table + phase;
            for (size_t j = 0; j < run; ++j)
                visit(i + j, cycle_card_frame + at[j].card_offset, int64_t(at[j].fraction));
            i += run;
            phase += uint32_t(run);
            if (phase == period) {
                phase = 0;
                cycle_card_frame += period_card;
            }
        }
        phase_ = phase;
        cycle_card_frame_ = cycle_card_frame;
        frame_ += frames;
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
    // PERIOD_DEN output frames take a whole PERIOD_NUM picoseconds, in which the card's
    // position moves by CYCLE_STEP / (voices x CARD_UNIT) frames.
    static constexpr uint64_t CYCLE_STEP = PERIOD_NUM * CARD_NUM;
    static constexpr uint64_t FRACTION_ONE = 65536;
    static constexpr uint64_t period_cycles(uint8_t voices) {
        const uint64_t den = voices * CARD_UNIT;
        return den / gcd_of(CYCLE_STEP % den, den);
    }
    static constexpr bool periods_fit_the_table() {
        for (uint8_t v = MIN_VOICES; v <= MAX_VOICES; ++v)
            if (period_frames(v) > 0xFFFF || period_card_frames(v) > 0xFFFF) return false;
        return true;
    }

    // Card frame (from the first of the period) and fraction of each output frame of a period.
    struct Placement {
        uint16_t card_offset;
        uint16_t fraction;
    };

    void build_table();
    void advance_counting_phase() {
        if (++phase_ == period_) {
            phase_ = 0;
            cycle_card_frame_ += period_card_;
        }
    }
    void enter_first_period() {
        phase_ = 0;
        cycle_card_frame_ = anchor_card_frame_;
    }

    bool started_ = false;
    uint64_t frame_ = 0;
    VirtualTime base_ = 0;
    uint8_t voices_ = 0;
    // The first output frame at or after base, its card frame, and the table from it on.
    uint64_t anchor_ = 0;
    uint64_t anchor_card_frame_ = 0;
    uint32_t period_ = 1;
    uint32_t period_card_ = 0;
    std::vector<Placement> table_;
    // Output frame frame_ is at phase_ of the period that begins at card frame cycle_card_frame_.
    uint32_t phase_ = 0;
    uint64_t cycle_card_frame_ = 0;
};

}  // namespace pc
