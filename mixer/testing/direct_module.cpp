/*
 * Fills a Playback with a playable module straight from a ModuleSpec. The samples take two passes:
 * the first converts the headers and adds up the units, the second writes the bytes at the offsets
 * found. Each pattern channel then gets its own column, written with file periods and converted in
 * place. The module keeps raw pointers into this object's two vectors, so the object must outlive
 * their use, and a second build may leave an earlier Playback pointing at freed memory.
 */
#include "mixer/testing/direct_module.h"

#include <cstring>

namespace mixer::testing {

using module::testing::sample_byte;

void DirectModule::build(const ModuleSpec& spec, Playback& p) {
    LoadedModule& m = p.module;
    m = LoadedModule{};
    uint32_t units = 0;
    uint32_t offsets[SAMPLE_COUNT + 1] = {};
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        const SampleSpec& s = spec.samples[i];
        // Offsets count 16-byte units: after a first sample of 200 bytes, which takes 13, the next
        // starts at byte 208.
        offsets[i] = units;
        sample_info_from_header(s.length_words, s.finetune, s.volume, s.loop_start_words,
                                s.loop_length_words, m.samples[i]);
        units += sample_units(m.samples[i].length);
    }
    sample_block.assign(size_t(units) * 16, 0);
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        SampleInfo& info = m.samples[i];
        info.data = units == 0
                        ? nullptr
                        : reinterpret_cast<const int8_t*>(sample_block.data()) + offsets[i] * 16;
        for (uint32_t k = 0; k < info.length; ++k) {
            sample_block[offsets[i] * 16 + k] = uint8_t(sample_byte(spec.samples[i], k));
        }
    }
    m.sample_block_units = uint16_t(units);

    const uint8_t channels = spec.channel_count;
    const uint16_t patterns = spec.pattern_count();
    column_store.assign(size_t(patterns) * channels * COLUMN_BYTES, 0);
    for (uint16_t pattern = 0; pattern < patterns; ++pattern) {
        for (uint8_t c = 0; c < channels; ++c) {
            const uint32_t index = uint32_t(pattern) * channels + c;
            uint8_t* column = column_store.data() + size_t(index) * COLUMN_BYTES;
            for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row) {
                FileCell fc;
                const size_t k = size_t(row) * channels + c;
                if (pattern < spec.patterns.size() && k < spec.patterns[pattern].size()) {
                    fc = spec.patterns[pattern][k];
                }
                write_cell(column, row, make_cell(fc.period, fc.effect, fc.sample, fc.param));
            }
            convert_periods_to_notes(column);
            for (uint32_t j = 0; j < ORDER_COUNT; ++j) {
                // The map entry is one byte, so columns must number at most 256, as with 64
                // patterns of 4 channels.
                if (spec.order[j] == pattern) m.column_map[c][j] = uint8_t(index);
            }
        }
    }
    m.column_store = column_store.data();
    m.column_count = uint16_t(size_t(patterns) * channels);
    m.song_length = spec.song_length;
    m.restart_order = spec.restart;
    m.channel_count = channels;
    std::memcpy(m.signature, spec.signature.data(), 4);
    m.pattern_count = patterns;
    m.loaded = true;
}

}  // namespace mixer::testing
