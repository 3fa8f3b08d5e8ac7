// What both players' sequencers start from and count in: the speed and tempo of a song's
// start (and of every wrap), and the timer interrupt rate their tempo arithmetic assumes.
#pragma once

#include <cstdint>

namespace module {

inline constexpr uint8_t SPEED_START = 6;        // ticks per row
inline constexpr uint8_t TEMPO_START_BPM = 125;  // 50 ticks per second
inline constexpr uint16_t TIMER_RATE = 1024;     // timer interrupts per second

// Whole ticks per second for a tempo, floor(bpm / 2.5): the rate both players tick at (the
// mixing player first keeps the tempo within its limits).
inline constexpr uint8_t whole_ticks_per_second(uint8_t bpm) {
    return uint8_t(2 * bpm / 5);
}

}  // namespace module
