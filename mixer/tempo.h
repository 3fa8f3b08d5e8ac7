// The module's tempo as a tick rate: a 32-bit phase accumulator that the timer interrupt
// advances by tempo_increment; every carry out of it is one sequencer tick.
#pragma once

#include <cstdint>

#include "mixer/playback.h"
#include "module/replay.h"

namespace mixer {

// The tempo is kept within these before it becomes a tick rate.
inline constexpr uint8_t BPM_MIN = 76;
inline constexpr uint8_t BPM_MAX = 202;

// Whole ticks per second for a tempo: floor(2 * bpm / 5) after clamping, 30 to 80.
uint8_t ticks_per_second(uint8_t bpm);
// The increment for that many ticks per second at TIMER_RATE interrupts per second.
uint32_t tempo_increment_for(uint8_t ticks_per_second);

void set_tempo(Playback& p, uint8_t bpm);

}  // namespace mixer
