// Sample synthesis: every sample of the show's module is computed here from a formula named
// by the score (synth=kick, synth=pad, ...). Samples come out as signed 8-bit PCM.
//
// Looped samples are built from oscillators that complete a whole number of cycles within the
// loop, so the loop end runs on into the loop start without a step, and the loop start is put
// at a quiet zero crossing of the waveform.
#pragma once

#include <cstdint>
#include <vector>

#include "score.h"

namespace music {

struct SampleData {
    std::vector<int8_t> bytes;
    uint16_t loop_start_bytes = 0;
    uint16_t loop_length_bytes = 0;  // 0 = no loop
};

// Synthesises one instrument; throws std::invalid_argument for an unknown synth or parameter.
SampleData synthesise(const InstrumentDef& instrument);

// True when the step from the last loop byte back to the loop start is no larger than the
// largest step between neighbouring bytes inside the loop (a loop that does not click).
bool loop_joins_smoothly(const SampleData& sample);

}  // namespace music
