// Lays the score and the synthesised samples out as a four-channel "M.K." module.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "score.h"
#include "synth.h"

namespace music {

struct SampleSlot {
    std::string name;
    SampleData data;  // empty bytes = empty slot
    uint8_t volume = 0;
};

// The four bytes of a pattern cell in file order.
std::array<uint8_t, 4> encode_cell(const Cell& cell);

// The whole file; samples[i] is sample number i + 1.
std::vector<uint8_t> write_module(const Score& score,
                                  const std::array<SampleSlot, SAMPLE_SLOTS>& samples);

}  // namespace music
