#include "mixer/software_mixer.h"

#include <algorithm>
#include <optional>

#include "mixer/voice_run.h"

namespace mixer {

BlockLayout block_layout(uint32_t block_start) {
    if (block_start % 65536 < MIX_REGION_FIRST_LIMIT)
        return BlockLayout{block_start, block_start + MIX_REGION_BYTES};
    return BlockLayout{block_start + VOLUME_TABLE_BYTES, block_start};
}

void build_volume_table(int8_t* table) {
    for (uint32_t r = 0; r < VOLUME_ROWS; ++r) {
        for (int s = -128; s <= 127; ++s) {
            // Integer division truncates toward zero, as the table wants.
            const int entry = r == 0 ? 0 : 2 * s * int(r + 1) / 256;
            table[r * VOLUME_ROW_BYTES + uint8_t(s)] = int8_t(entry);
        }
    }
}

uint8_t volume_row(uint8_t output_volume, uint8_t music_scale) {
    return uint8_t((uint32_t(output_volume) * music_scale) >> 8);
}

uint8_t combined_scale(uint8_t volume, uint8_t master_volume) {
    return uint8_t((uint32_t(volume) * (uint32_t(master_volume) + 1)) >> 8);
}

uint32_t step_numerator_for(uint16_t mix_rate) {
    return STEP_CLOCK / mix_rate;
}

uint16_t voice_step(uint32_t step_numerator, uint16_t pitch) {
    if (pitch == 0) return 0;
    return uint16_t(std::min<uint32_t>(step_numerator / pitch, 0xFFFF));
}

int8_t interpolate(int8_t s0, int8_t s1, uint8_t fraction) {
    // Halving both samples keeps the difference within 8 bits for the 8 x 8 multiply.
    const int16_t difference = int16_t((s1 >> 1) - (s0 >> 1));
    const int16_t product = int16_t(difference * (fraction >> 1));
    return int8_t(s0 + (product >> 6));
}

namespace {

// A looped voice plays every byte of its pass, the last one leaning toward the loop start
// that follows it; a voice without loop has no byte after its last, so its pass ends one
// before.
bool pass_is_over(uint32_t position, uint32_t end, bool looped) {
    return looped ? position >= end : position + 1 >= end;
}

// How many of the next samples (at most `wanted`) keep their position below end - 1.
size_t safe_samples(uint32_t accumulator, uint32_t end, uint32_t step, size_t wanted) {
    if (end == 0) return 0;
    const uint32_t limit = (end - 1) << 8;
    if (accumulator >= limit) return 0;
    if (step == 0) return wanted;
    return std::min<size_t>(wanted, (limit - accumulator + step - 1) / step);
}

// Where a looped voice goes on once its pass is over. What the last step took it past the
// end is carried into the loop, however many times round that is, so a loop sounds at its
// own length at every step. A voice that was past the end before it stepped (its bounds
// were changed under it) starts the loop afresh, keeping its fraction.
uint32_t into_the_loop(uint32_t accumulator, uint32_t end, uint32_t step, const MixVoice& voice) {
    const uint32_t overshoot = accumulator - (end << 8);
    const uint32_t loop_length = uint32_t(voice.loop_end - voice.loop_start) << 8;
    const uint32_t loop_start = uint32_t(voice.loop_start) << 8;
    // (A loop of no length is no loop: the caller finds the pass over again and falls silent.)
    if (overshoot >= step || loop_length == 0) return loop_start | (accumulator & 0xFF);
    return loop_start + overshoot % loop_length;
}

}  // namespace

void mix_voice(mixer::MixVoice& voice, uint16_t step, const int8_t* row, int8_t* out, size_t count,
               Contribution how, RunKernel kernel) {
    const int8_t* data = voice.data;
    uint32_t end = voice.end;
    uint32_t accumulator = uint32_t(voice.position) << 8 | voice.fraction;
    const bool interpolating = (step >> 8) == 0;
    const bool looped = voice.loop_end != 0;
    const VoiceRun run{data, voice.data_length, step, interpolating, how};
    const WideGather gather = best_wide_gather();
    const std::optional<int16_t> multiplier =
        kernel == RunKernel::WIDE && data != nullptr && count != 0 ? volume_multiplier(row)
                                                                   : std::nullopt;
    size_t i = 0;
    while (i < count && data != nullptr) {
        if (const size_t n = safe_samples(accumulator, end, step, count - i)) {
            if (multiplier)
                mix_run_wide(run, accumulator, *multiplier, row, out + i, n, gather);
            else
                mix_run_plain(run, accumulator, row, out + i, n);
            i += n;
            continue;
        }
        // Near the pass's end, one sample by the whole rule.
        uint32_t position = accumulator >> 8;
        if (pass_is_over(position, end, looped)) {
            // The pass is over: a looped voice goes on into its loop, any other voice falls
            // silent.
            if (looped) {
                accumulator = into_the_loop(accumulator, end, step, voice);
                end = voice.loop_end;
                position = accumulator >> 8;
            }
            if (!looped || pass_is_over(position, end, looped)) {
                data = nullptr;
                break;
            }
        }
        const int8_t s0 = data[position];
        int8_t value = s0;
        if (interpolating) {
            const int8_t s1 = position + 1 < end ? data[position + 1] : data[voice.loop_start];
            value = interpolate(s0, s1, uint8_t(accumulator));
        }
        const int8_t contribution = row[uint8_t(value)];
        out[i] = how == Contribution::STORE ? contribution : add_saturating(out[i], contribution);
        accumulator += step;
        ++i;
    }
    if (how == Contribution::STORE)
        for (; i < count; ++i) out[i] = 0;
    voice.data = data;
    voice.position = uint16_t(std::min<uint32_t>(accumulator >> 8, 0xFFFF));
    voice.end = uint16_t(end);
    voice.fraction = uint8_t(accumulator);
}

namespace {

const int8_t* row_of(const MixSources& s, uint8_t channel) {
    return s.volume_table +
           size_t(volume_row(s.channels[channel].output_volume, s.music_scale)) * VOLUME_ROW_BYTES;
}

void mix_channel(const MixSources& s, uint8_t channel, int8_t* out, size_t count,
                 Contribution how) {
    mixer::MixVoice& voice = s.voices[channel];
    mix_voice(voice, voice_step(s.step_numerator, voice.pitch), row_of(s, channel), out, count,
              how);
}

}  // namespace

void mix_mono(const MixSources& s, uint8_t* out, size_t bytes) {
    int8_t* signed_out = reinterpret_cast<int8_t*>(out);
    // Channel 0 stores even when there is no module, so no stale byte survives.
    const uint8_t channels = std::max<uint8_t>(s.channel_count, 1);
    for (uint8_t c = 0; c < channels; ++c)
        mix_channel(s, c, signed_out, bytes, c == 0 ? Contribution::STORE : Contribution::ADD);
    for (size_t i = 0; i < bytes; ++i) out[i] ^= 0x80;
}

void mix_stereo(const MixSources& s, uint8_t* out, size_t bytes) {
    static int8_t sides[2][MIX_REGION_BYTES / 2];
    const size_t frames = bytes / 2;
    const uint8_t channels = std::max<uint8_t>(s.channel_count, 2);
    for (uint8_t c = 0; c < channels; ++c)
        mix_channel(s, c, sides[CHANNEL_SIDE[c]], frames,
                    c < 2 ? Contribution::STORE : Contribution::ADD);
    // The Sound Blaster Pro reads left, right, left, right, as unsigned bytes.
    for (size_t n = 0; n < frames; ++n) {
        out[2 * n] = uint8_t(sides[0][n]) ^ 0x80;
        out[2 * n + 1] = uint8_t(sides[1][n]) ^ 0x80;
    }
}

OutputGeometry output_geometry(uint16_t mix_rate, bool stereo) {
    const uint16_t per_tick = uint16_t(mix_rate / 50);
    OutputGeometry g;
    g.ticks_chunk = uint16_t(stereo ? 2 * per_tick : per_tick);
    g.mix_lead = uint16_t(4 * g.ticks_chunk);
    // In stereo the buffer is shortened so that it stays within the mix region at 22 kHz.
    g.dma_buffer_length = uint16_t(stereo ? 16 * per_tick - 512 : 16 * per_tick);
    return g;
}

uint16_t whole_groups(uint16_t amount, bool stereo) {
    return uint16_t(amount & (stereo ? ~3u : ~1u));
}

uint16_t top_up_amount(const OutputGeometry& g, uint16_t read_offset, uint16_t write_offset,
                       bool stereo) {
    const int32_t length = g.dma_buffer_length;
    const int32_t played = read_offset & 0xFFFE;
    int32_t target = played + g.mix_lead;
    if (target >= length) target -= length;
    int32_t amount = target - int32_t(write_offset);
    if (amount < 0) amount += length;
    if (int32_t(write_offset) + amount >= int32_t(MIX_REGION_BYTES))
        amount = int32_t(MIX_REGION_BYTES) - int32_t(write_offset);
    return whole_groups(uint16_t(amount), stereo);
}

}  // namespace mixer
