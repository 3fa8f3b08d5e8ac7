// Small modules made in code: a description of samples, orders and pattern cells (with the
// periods a file holds) that can be written out as MOD file bytes for either player's loader.
// The mixing player's tests also put one straight into a Playback (mixer/testing).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "module/format.h"

namespace module::testing {

// A cell as the file has it: a period (0 = no note), not a note code.
using module::FileCell;

struct SampleSpec {
    uint16_t length_words = 0;
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t loop_start_words = 0;
    uint16_t loop_length_words = 1;  // what trackers write for "no loop"
    // The sample's bytes; when shorter than the length, the rest is a ramp of its index.
    std::vector<int8_t> data;
};

struct ModuleSpec {
    std::array<char, 4> signature = {'M', '.', 'K', '.'};
    uint8_t channel_count = 4;  // cells per row that the file holds
    uint8_t song_length = 1;
    uint8_t restart = 0;
    std::array<uint8_t, ORDER_COUNT> order{};
    std::array<SampleSpec, SAMPLE_COUNT + 1> samples{};  // [1] to [31]
    std::vector<std::vector<FileCell>> patterns;         // 64 * channel_count cells each

    // The cell at (pattern, row, channel); patterns are added as needed.
    FileCell& cell(uint16_t pattern, uint8_t row, uint8_t channel);
    // 1 + the largest order entry: the patterns the file must hold.
    uint16_t pattern_count() const;
    // Sample i with a sine-ish ramp of its length.
    SampleSpec& sample(uint8_t i, uint16_t length_words, uint8_t volume = 64);

    std::vector<uint8_t> file_bytes() const;
};

// Byte i of a sample: its data, or past that a ramp of its index.
int8_t sample_byte(const SampleSpec& s, uint32_t i);

// Period of note `index` (0 = C-1 ... 35 = B-3, 36 to 47 the added octave) at finetune 0.
uint16_t period_of(uint8_t index);

}  // namespace module::testing
