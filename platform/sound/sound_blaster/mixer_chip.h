// The Sound Blaster Pro's mixer chip at base+4 (index) and base+5 (data): 256 registers that
// read back what was written. Of them the card's sound obeys the master and voice volumes
// (a nibble per side, bits 3-1 a step of 4 dB, step 0 silent) and the output control's stereo
// bit, which the DSP's older transfers follow. Inputs, filters and the other sources' volumes
// are kept but change nothing: the card plays only what its DSP is given.
#pragma once

#include <cstdint>

namespace pc::sb {

class MixerChip {
  public:
    static constexpr uint8_t RESET = 0x00;
    static constexpr uint8_t VOICE_VOLUME = 0x04;
    static constexpr uint8_t OUTPUT_CONTROL = 0x0E;  // bit 1: stereo
    static constexpr uint8_t MASTER_VOLUME = 0x22;

    MixerChip() { reset(); }

    uint8_t index() const { return index_; }
    void select(uint8_t index) { index_ = index; }
    uint8_t data() const { return registers_[index_]; }
    // Writing the reset register resets every register instead.
    void write_data(uint8_t value);

    uint8_t reg(uint8_t index) const { return registers_[index]; }
    bool stereo() const { return (registers_[OUTPUT_CONTROL] & 0x02) != 0; }
    // Master times voice volume per side, 65536 = as the DAC gives it.
    int32_t gain_left_q16() const { return gain_left_q16_; }
    int32_t gain_right_q16() const { return gain_right_q16_; }

  private:
    void reset();
    void refresh_gains();

    uint8_t index_ = 0;
    uint8_t registers_[256] = {};
    int32_t gain_left_q16_ = 65536, gain_right_q16_ = 65536;
};

}  // namespace pc::sb
