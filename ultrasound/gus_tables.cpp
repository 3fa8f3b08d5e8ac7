// The fixed tables of the UltraSound player: volumes, pans, the vibrato sine, the DMA ports,
// and the per-period frequency values that player_start computes.
#include <array>

#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

// Entry i stands for the amplitude 512 x i in the card's 4-bit exponent, 8-bit mantissa form.
// A power of two gets the value just below it (mantissa FFh of the exponent beneath), so
// that no step of the scale is louder than its amplitude. Entry 64 is the card's loudest
// usable value rather than the next step.
constexpr std::array<uint16_t, 65> build_volume_table() {
    std::array<uint16_t, 65> table{};
    table[0] = VOLUME_SILENCE;
    for (uint32_t i = 1; i <= 63; ++i) {
        const uint32_t amplitude = 512 * i;
        uint32_t exponent = 0;
        while ((2u << exponent) <= amplitude) ++exponent;
        uint32_t mantissa = ((amplitude - (1u << exponent)) << 8) >> exponent;
        if (amplitude == (1u << exponent)) {
            exponent -= 1;
            mantissa = 0xFF;
        }
        table[i] = uint16_t(exponent << 12 | mantissa << 4);
    }
    table[64] = 0xF800;
    return table;
}

constexpr auto VOLUMES = build_volume_table();

// q / 24 to the nearest integer, q being the Amiga's sample rate for the period.
constexpr uint16_t frequency_value(uint16_t period) {
    const uint32_t q = 3'579'364u / period;
    return uint16_t((100 * q + 1200) / 2400);
}

}  // namespace

const std::array<uint16_t, 65> volume_table = VOLUMES;

// Four channels sit left, right, right, left; further voices alternate wide left and right.
const uint8_t pan_table[GUS_VOICE_COUNT] = {3,  12, 12, 3,  3,  12, 12, 3,  2,  13, 2,
                                            13, 2,  13, 2,  13, 2,  13, 2,  13, 2,  13,
                                            2,  13, 2,  13, 2,  13, 2,  13, 2,  13};

const uint8_t GUS_VIBRATO_TABLE[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                       225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                       212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

const uint8_t DMA_CARD_LATCH_CODES[8] = {0, 1, 0, 2, 0, 3, 4, 5};

void build_frequency_table(GusPlayer& p) {
    for (uint16_t period = FREQUENCY_PERIOD_MIN; period <= FREQUENCY_PERIOD_MAX; ++period)
        p.frequency_table[period - FREQUENCY_PERIOD_MIN] = frequency_value(period);
}

uint16_t frequency_for(const GusPlayer& p, uint16_t period) {
    if (period < FREQUENCY_PERIOD_MIN || period > FREQUENCY_PERIOD_MAX) return 0;
    return p.frequency_table[period - FREQUENCY_PERIOD_MIN];
}

}  // namespace ultrasound
