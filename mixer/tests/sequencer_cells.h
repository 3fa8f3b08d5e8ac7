// What the sequencer's tests build their small modules from: the call of a row's tick, the
// periods they play, the samples every module has, and a cell as the file holds it.
#pragma once

#include <cstdint>

#include "mixer/testing/direct_module.h"

namespace mixer::sequencer_cells {

using testing::FileCell;
using testing::ModuleSpec;

// Calls are counted from the song's start; at speed 6 row r, tick t is call 6 + 6r + t (the
// first five calls only run per-tick effects).
inline constexpr int at(int row, int tick) {
    return 6 + 6 * row + tick;
}

// Periods at finetune 0.
constexpr uint16_t C2 = 428, D2 = 381, E2 = 339, G2 = 285;

// The samples every case has:
// 1: 2,000 bytes, no loop, volume 64.     2: 2,000 bytes, loop 200..600, volume 40.
// 3: 1,000 bytes, finetune 15 (-1), volume 32.   4: 1,000 bytes, no loop, volume 48.
// 5: 4,000 bytes, loop 2,000..3,000, volume 20.
inline void add_samples(ModuleSpec& spec) {
    spec.sample(1, 1000, 64);
    testing::SampleSpec& two = spec.sample(2, 1000, 40);
    two.loop_start_words = 100;
    two.loop_length_words = 200;
    spec.sample(3, 500, 32).finetune = 15;
    spec.sample(4, 500, 48);
    testing::SampleSpec& five = spec.sample(5, 2000, 20);
    five.loop_start_words = 1000;
    five.loop_length_words = 500;
}

inline FileCell cell(uint16_t period, uint8_t sample = 0, uint8_t effect = 0, uint8_t param = 0) {
    return FileCell{period, sample, effect, param};
}

}  // namespace mixer::sequencer_cells
