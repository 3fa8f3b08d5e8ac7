/*
 * Stores writes to the mixer's registers and folds the master and voice volumes into one Q16 gain
 * per side. Each data write or reset ends by recomputing both gains, so the getters only return
 * stored values.
 */
#include "platform/sound/sound_blaster/mixer_chip.h"

#include <algorithm>
#include <iterator>

namespace pc::sb {

namespace {

// The mixer's volume steps: bits 3-1 of a side's nibble, 4 dB apart, step 0 silent.
constexpr int32_t VOLUME_STEP_GAIN_Q16[8] = {0, 4135, 6554, 10387, 16462, 26090, 41350, 65536};

// Bit 0 is dropped: nibbles 0xE and 0xF both give step 7, 65536.
int32_t side_gain_q16(uint8_t nibble) {
    return VOLUME_STEP_GAIN_Q16[(nibble >> 1) & 7];
}

}  // namespace

void MixerChip::write_data(uint8_t value) {
    if (index_ == RESET)
        reset();
    else
        registers_[index_] = value;
    refresh_gains();
}

void MixerChip::reset() {
    std::fill(std::begin(registers_), std::end(registers_), uint8_t(0));
    registers_[MASTER_VOLUME] = 0xFF;
    registers_[VOICE_VOLUME] = 0xFF;
    registers_[OUTPUT_CONTROL] = 0x00;
    refresh_gains();
}

void MixerChip::refresh_gains() {
    const uint8_t master = registers_[MASTER_VOLUME];
    const uint8_t voice = registers_[VOICE_VOLUME];
    // Full volume on both multiplies to 2^32, so the product needs 64 bits before the shift brings
    // it back to 65536.
    gain_left_q16_ =
        int32_t((int64_t(side_gain_q16(master >> 4)) * side_gain_q16(voice >> 4)) >> 16);
    gain_right_q16_ =
        int32_t((int64_t(side_gain_q16(master & 0x0F)) * side_gain_q16(voice & 0x0F)) >> 16);
}

}  // namespace pc::sb
