/*
 * Turns a module described in code into MOD file bytes. A test sets channel_count first, then
 * places cells and samples. file_bytes writes the headers, order list, signature, cells and sample
 * data in file order, with empty cells wherever none were placed.
 */
#include "module/testing/module_builder.h"

#include <algorithm>
#include <cstring>

namespace module::testing {

namespace {

void put_big_endian(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value & 0xFF));
}

}  // namespace

int8_t sample_byte(const SampleSpec& s, uint32_t i) {
    if (i < s.data.size()) return s.data[i];
    // 7 and 200 share no factor, so the ramp takes 200 different values from -100 to 99 before
    // repeating: byte 28 is 96, byte 29 wraps to -97.
    return int8_t(int(i * 7 % 200) - 100);
}

FileCell& ModuleSpec::cell(uint16_t pattern, uint8_t row, uint8_t channel) {
    while (patterns.size() <= pattern) {
        patterns.emplace_back(size_t(ROWS_PER_PATTERN) * channel_count);
    }
    // The row stride is the current channel_count: index 4 is row 1, channel 0 with four channels,
    // but row 0, channel 4 with eight.
    return patterns[pattern][size_t(row) * channel_count + channel];
}

uint16_t ModuleSpec::pattern_count() const {
    // All 128 entries count, including those past song_length; patterns above the largest entry
    // are not written.
    return uint16_t(*std::max_element(order.begin(), order.end()) + 1);
}

SampleSpec& ModuleSpec::sample(uint8_t i, uint16_t length_words, uint8_t volume) {
    samples[i].length_words = length_words;
    samples[i].volume = volume;
    return samples[i];
}

std::vector<uint8_t> ModuleSpec::file_bytes() const {
    std::vector<uint8_t> out(TITLE_BYTES, 'T');
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        const SampleSpec& s = samples[i];
        out.insert(out.end(), SAMPLE_NAME_BYTES, 0);
        put_big_endian(out, s.length_words);
        out.push_back(s.finetune);
        out.push_back(s.volume);
        put_big_endian(out, s.loop_start_words);
        put_big_endian(out, s.loop_length_words);
    }
    out.push_back(song_length);
    out.push_back(restart);
    out.insert(out.end(), order.begin(), order.end());
    out.insert(out.end(), signature.begin(), signature.end());
    const size_t cells = size_t(ROWS_PER_PATTERN) * channel_count;
    for (uint16_t p = 0; p < pattern_count(); ++p) {
        for (size_t k = 0; k < cells; ++k) {
            FileCell c;
            // Cells made before a change of channel_count keep their places in the list.
            if (p < patterns.size() && k < patterns[p].size()) c = patterns[p][k];
            // The sample number is split over two bytes: sample 0x11, period 0x1AC and effect 0xC
            // give 11 AC 1C.
            out.push_back(uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
            out.push_back(uint8_t(c.period & 0xFF));
            out.push_back(uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
            out.push_back(c.param);
        }
    }
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        const SampleSpec& s = samples[i];
        // A one-word sample gets no data, matching sample_info_from_header, which takes its length
        // as 0.
        const uint32_t bytes = s.length_words < 2 ? 0 : uint32_t(s.length_words) * 2;
        for (uint32_t k = 0; k < bytes; ++k) out.push_back(uint8_t(sample_byte(s, k)));
    }
    return out;
}

uint16_t period_of(uint8_t index) {
    return PERIOD_TABLE[0][index];
}

}  // namespace module::testing
