// One run of a voice: samples while no pass can end, so that the byte after every position is
// the next one in the data. Two kernels give the same bytes: the plain one, a sample at a
// time through the volume row, and the wide one, sixteen samples at a time on the host's
// vector unit, for rows that are rows of the player's volume table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "mixer/software_mixer.h"

namespace mixer {

// The position is an 8.8 accumulator; every position reached stays below the pass's end - 1.
struct VoiceRun {
    const int8_t* data;
    uint32_t readable;  // bytes behind data that may be read, at least the pass's end
    uint32_t step;
    bool interpolating;
    Contribution how;
};

void mix_run_plain(const VoiceRun& run, uint32_t& accumulator, const int8_t* row, int8_t* out,
                   size_t count);

// What the wide kernel multiplies by: a row r of the volume table maps s to the quotient
// 2 * s * (r + 1) / 256 truncated toward zero (row 0 to 0), so its multiplier is 2 * (r + 1)
// or 0. The whole row is compared with the table build_volume_table makes: a row that
// differs anywhere has none and is played through the plain kernel.
std::optional<int16_t> volume_multiplier(const int8_t* row);

// Whether this build has the wide kernel; without it mix_run_wide is the plain one.
bool wide_kernel_built();

// How the wide kernel fetches the sample bytes of sixteen positions: one at a time, or, on
// hosts whose vector unit can shuffle bytes (SSSE3), by loading the bytes they lie within
// and shuffling them into place: 17 bytes for steps below 1.0 (which interpolate), 32 for
// steps below 2.0.
enum class WideGather : uint8_t { INSERTS, SHUFFLES };
WideGather best_wide_gather();

// `multiplier` is volume_multiplier of `row`. SHUFFLES on a host without them is INSERTS.
void mix_run_wide(const VoiceRun& run, uint32_t& accumulator, int16_t multiplier, const int8_t* row,
                  int8_t* out, size_t count, WideGather gather);

}  // namespace mixer
