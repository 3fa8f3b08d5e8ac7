/*
 * Writes the module front to back by appending to one vector: title, sample headers, order table,
 * signature, patterns, sample data. Each part's offset follows from the widths before it, so the
 * order of the steps and the fixed widths must not change. Sample data carries no offsets and has
 * to follow the order of the headers.
 */
#include "mod_writer.h"

#include <algorithm>

namespace music {

namespace {

// Short text is padded with zeros and long text is cut. Text that fills the width gets no closing
// zero.
void put_text(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void put_word(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

}  // namespace

std::array<uint8_t, 4> encode_cell(const Cell& cell) {
    // Sample 28 (1Ch), period 428 (1ACh) and effect Ch give 11h, ACh, CCh, then the parameter.
    return {static_cast<uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)),
            static_cast<uint8_t>(cell.period & 0xFF),
            static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)), cell.param};
}

std::vector<uint8_t> write_module(const Score& score,
                                  const std::array<SampleSlot, SAMPLE_SLOTS>& samples) {
    std::vector<uint8_t> out;
    put_text(out, score.title, 20);
    for (const SampleSlot& slot : samples) {
        put_text(out, slot.name, 22);
        const auto& d = slot.data;
        // Lengths and loop points are stored in 2-byte words, so sample data needs an even number
        // of bytes to match its header.
        put_word(out, static_cast<unsigned>(d.bytes.size() / 2));
        out.push_back(0);  // finetune 0: every period in the score is a finetune-0 period
        out.push_back(slot.volume);
        if (d.loop_length_bytes != 0) {
            put_word(out, d.loop_start_bytes / 2u);
            put_word(out, d.loop_length_bytes / 2u);
        } else {
            put_word(out, 0);
            put_word(out, d.bytes.empty() ? 0 : 1);  // the customary "no loop": one word
        }
    }
    out.push_back(static_cast<uint8_t>(score.order.size()));
    out.push_back(static_cast<uint8_t>(score.restart_position));
    for (int i = 0; i < ORDER_SLOTS; ++i) {
        out.push_back(
            i < static_cast<int>(score.order.size()) ? static_cast<uint8_t>(score.order[i]) : 0);
    }
    put_text(out, "M.K.", 4);
    for (const PatternDef& pattern : score.patterns) {
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            for (int c = 0; c < CHANNEL_COUNT; ++c) {
                // Tracks are held per channel, but the file interleaves them: all channels of one
                // row, then the next row.
                const auto bytes = encode_cell(pattern_track(score, pattern, c).rows[row]);
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
        }
    }
    for (const SampleSlot& slot : samples) {
        for (int8_t b : slot.data.bytes) out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}

}  // namespace music
