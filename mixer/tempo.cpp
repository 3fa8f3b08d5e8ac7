#include "mixer/tempo.h"

namespace mixer {

uint8_t ticks_per_second(uint8_t bpm) {
    uint8_t b = bpm;
    if (b < BPM_MIN) b = BPM_MIN;
    if (b > BPM_MAX) b = BPM_MAX;
    return module::whole_ticks_per_second(b);
}

uint32_t tempo_increment_for(uint8_t ticks) {
    // ticks * 2^32 / module::TIMER_RATE as two 16-bit halves, as a 16-bit divide would give them.
    const uint32_t scaled = uint32_t(ticks) * 65536u;
    const uint32_t high = scaled / module::TIMER_RATE;
    const uint32_t remainder = scaled % module::TIMER_RATE;
    const uint32_t low = remainder * 65536u / module::TIMER_RATE;
    return (high << 16) | (low & 0xFFFF);
}

void set_tempo(Playback& p, uint8_t bpm) {
    p.tempo_bpm = bpm;
    p.tempo_increment = tempo_increment_for(ticks_per_second(bpm));
}

}  // namespace mixer
