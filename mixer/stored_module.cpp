#include "mixer/stored_module.h"

namespace mixer {

const uint8_t VIBRATO_TABLE[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                   224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                   212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

uint8_t note_index_for_file_period(uint16_t period) {
    const PeriodRow& row = PERIOD_TABLE[0];
    if (period >= row[0]) return 0;
    for (uint8_t i = 1; i < NOTES_PER_ROW; ++i) {
        // Between two notes the nearer one, a tie going to the higher: a file that holds a
        // note's finetuned period (425 for C-2 at finetune +1) or another tracker's rounding of
        // it must not play a semitone high.
        if (period >= row[i]) return row[i - 1] - period >= period - row[i] ? i : uint8_t(i - 1);
    }
    return NOTE_INDEX_MAX;
}

uint8_t note_search(uint8_t finetune, uint16_t period) {
    const PeriodRow& row = PERIOD_TABLE[finetune];
    for (uint8_t i = 0; i < NOTES_PER_ROW; ++i) {
        if (row[i] <= period) return i;
    }
    return NOTE_INDEX_MAX;
}

StoredCell stored_cell_from_file(const uint8_t b[4]) {
    const FileCell c = module::decode_file_cell(b);
    return make_cell(c.period, c.effect, c.sample, c.param);
}

void convert_periods_to_notes(uint8_t* column) {
    for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row) {
        StoredCell cell = read_cell(column, row);
        const uint8_t effect = cell_effect(cell);
        const uint16_t period = cell_note(cell);
        if (module::is_tone_portamento(effect) || period == 0) continue;
        cell = make_cell(note_code(note_index_for_file_period(period)), effect, cell.sample_number,
                         cell.param);
        write_cell(column, row, cell);
    }
}

// Loops are kept inside their sample so that nothing ever plays past its data: a loop that
// runs past the end is cut at the end, and one that starts at or past the end is dropped.
// The loop values of a sample without a loop are never played and are kept as they come.
static void store_loop(SampleInfo& s, uint16_t start_words, uint16_t length_words) {
    const uint32_t start = uint32_t(start_words) * 2;
    const uint32_t length = uint32_t(length_words) * 2;
    if (length >= LOOP_BYTES_MIN && start + length > s.length) {
        if (start >= s.length) {
            s.loop_start = 0;
            s.loop_length = 0;
        } else {
            s.loop_start = uint16_t(start);
            s.loop_length = uint16_t(s.length - start);
        }
        return;
    }
    s.loop_start = uint16_t(start);
    s.loop_length = uint16_t(length);
}

bool sample_info_from_header(uint16_t length_words, uint8_t finetune, uint8_t volume,
                             uint16_t loop_start_words, uint16_t loop_length_words, SampleInfo& s) {
    if (length_words < 2) length_words = 0;
    if (length_words > SAMPLE_WORDS_MAX) return false;
    s.length = uint16_t(length_words * 2);
    // Only the low nibble of the finetune byte means anything (and names a PERIOD_TABLE row);
    // a volume above 64 plays at 64.
    s.finetune = finetune & 0x0F;
    s.volume = volume > VOLUME_MAX ? VOLUME_MAX : volume;
    store_loop(s, loop_start_words, loop_length_words);
    return true;
}

}  // namespace mixer
