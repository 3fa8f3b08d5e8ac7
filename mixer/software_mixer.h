// The software mixer's arithmetic: the volume table, the voice step, one voice's resampled
// contributions, the mono and stereo layouts of a mixed chunk, the output geometry and the
// top-up rule. Everything here works on the buffers and records it is given; mix_output
// (mix_output.h) applies it to the player's one state block and circular buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mixer/playback.h"

namespace mixer {

// ---- the output buffer block -----------------------------------------------------------------
inline constexpr uint32_t VOLUME_ROWS = 64;
inline constexpr uint32_t VOLUME_ROW_BYTES = 256;
inline constexpr uint32_t VOLUME_TABLE_BYTES = VOLUME_ROWS * VOLUME_ROW_BYTES;  // 16,384
inline constexpr uint32_t MIX_REGION_BYTES = 8192;
inline constexpr uint32_t OUTPUT_BLOCK_BYTES = VOLUME_TABLE_BYTES + MIX_REGION_BYTES;  // 24,576
// A block starting this far or further into a 64 KiB page puts its mix region last, so that
// the region played by DMA never crosses a page.
inline constexpr uint32_t MIX_REGION_FIRST_LIMIT = 0xE000;

struct BlockLayout {
    uint32_t mix_region;  // physical addresses
    uint32_t volume_table;
};
BlockLayout block_layout(uint32_t block_start);

// Row r scales a sample by (r + 1) / 128; row 0 is silent and row 63 halves.
void build_volume_table(int8_t* table);
// The row a voice plays through: (output_volume * music_scale) SHR 8.
uint8_t volume_row(uint8_t output_volume, uint8_t music_scale);
// (music * (master + 1)) SHR 8, for the music and the extra volume alike.
uint8_t combined_scale(uint8_t volume, uint8_t master_volume);

// ---- pitch -----------------------------------------------------------------------------------
inline constexpr uint32_t STEP_CLOCK = 916'362'240;  // 256 * 3,579,540: 8.8 steps per period
uint32_t step_numerator_for(uint16_t mix_rate);
// The voice's 8.8 step for a period; 0 for pitch 0. Steps past 8.8 stop at FFFFh.
uint16_t voice_step(uint32_t step_numerator, uint16_t pitch);

// The sample between s0 and s1 at fraction/256 of the way, as the 8 x 8 multiply gives it.
int8_t interpolate(int8_t s0, int8_t s1, uint8_t fraction);

// ---- one voice ---------------------------------------------------------------------------------
// Adds saturating to -128..127.
inline int8_t add_saturating(int8_t a, int8_t b) {
    int sum = a + b;
    return int8_t(sum > 127 ? 127 : (sum < -128 ? -128 : sum));
}

// How a voice's contributions meet the buffer: the first voice on a side stores (so the
// buffer needs no clearing), the others add with saturation.
enum class Contribution : uint8_t { STORE, ADD };

// How the runs between pass ends are mixed (voice_run.h): both give the same bytes; WIDE,
// the player's, is the faster one where the host has it and the row is a volume table row.
enum class RunKernel : uint8_t { PLAIN, WIDE };

// `count` output samples of one voice into out (signed), advancing the voice. The step, the
// row and whether to interpolate are settled once for the whole call.
void mix_voice(mixer::MixVoice& voice, uint16_t step, const int8_t* row, int8_t* out, size_t count,
               Contribution how, RunKernel kernel = RunKernel::WIDE);

// ---- one chunk ---------------------------------------------------------------------------------
// What a chunk mixes from: the voices and their volumes, the table and the rate.
struct MixSources {
    mixer::MixVoice* voices;              // 8 voices
    const mixer::ChannelState* channels;  // 8 channels, for output_volume
    uint8_t channel_count;
    const int8_t* volume_table;
    uint8_t music_scale;
    uint32_t step_numerator;
};

// Stereo sides of channels 0 to 7: 0 = left, 1 = right.
inline constexpr uint8_t CHANNEL_SIDE[8] = {0, 1, 1, 0, 0, 1, 1, 0};

// `bytes` unsigned output bytes (one per sample).
void mix_mono(const MixSources& s, uint8_t* out, size_t bytes);
// `bytes` unsigned output bytes as left, right pairs; bytes is a multiple of 4.
void mix_stereo(const MixSources& s, uint8_t* out, size_t bytes);

// ---- geometry and the top-up rule ------------------------------------------------------------
struct OutputGeometry {
    uint16_t ticks_chunk;        // bytes of 1/50 s
    uint16_t mix_lead;           // how far ahead of the card the mixer keeps the buffer
    uint16_t dma_buffer_length;  // the circular buffer the card plays
};
OutputGeometry output_geometry(uint16_t mix_rate, bool stereo);

// Bytes to mix so that the buffer reaches mix_lead ahead of the card's read offset, kept
// inside the mix region and rounded to whole groups (2 bytes mono, 4 stereo).
uint16_t top_up_amount(const OutputGeometry& g, uint16_t read_offset, uint16_t write_offset,
                       bool stereo);
// Rounds an amount down to whole groups.
uint16_t whole_groups(uint16_t amount, bool stereo);

}  // namespace mixer
