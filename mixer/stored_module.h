// The module as the mixing player holds it in memory: cells with note codes in place of the
// file's periods, the sample records, and the pure conversions its loader applies; with the
// tables of its sequencer (the vibrato wave, the portamento bounds, the note search).
#pragma once

#include <cstdint>
#include <cstring>

#include "module/effects.h"
#include "module/format.h"

namespace mixer {

using module::COLUMN_BYTES;
using module::COLUMN_STORE_BYTES;
using module::COLUMN_STORE_MAX_COLUMNS;
using module::FileCell;
using module::FINETUNE_ROWS;
using module::high_nibble;
using module::low_nibble;
using module::MAX_CHANNELS;
using module::NOTE_INDEX_MAX;
using module::NOTES_PER_ROW;
using module::ORDER_COUNT;
using module::PERIOD_TABLE;
using module::PeriodRow;
using module::ROWS_PER_PATTERN;
using module::SAMPLE_WORDS_MAX;
using module::SAMPLE_COUNT;
using module::VOLUME_MAX;

// A loop shorter than this many bytes is no loop.
inline constexpr uint16_t LOOP_BYTES_MIN = 8;

extern const uint8_t VIBRATO_TABLE[32];

inline constexpr uint16_t PERIOD_MIN = 113;  // lowest period of portamento up
inline constexpr uint16_t PERIOD_MAX = 856;  // highest period of portamento down

// note_code = 2 * index + 1, so 0 can mean "no note".
inline constexpr uint16_t note_code(uint8_t note_index) {
    return uint16_t(2 * note_index + 1);
}
inline constexpr uint8_t note_index(uint16_t code) {
    return uint8_t((code - 1) / 2);
}

// The loader's conversion: the note of row 0 nearest the period (a tie takes the higher
// note); a period above the row takes note 0, one below it the last note.
uint8_t note_index_for_file_period(uint16_t period);

// The sequencer's note search: the first index of row `finetune` whose entry is <= period,
// or NOTE_INDEX_MAX when there is none.
uint8_t note_search(uint8_t finetune, uint16_t period);

// A pattern cell as kept in memory, 4 bytes. note_effect holds the note field in its low 12
// bits (0, a note code, or with effects 3 and 5 the file's period) and the effect above them.
struct StoredCell {
    uint16_t note_effect;
    uint8_t sample_number;
    uint8_t param;
};
static_assert(sizeof(StoredCell) == module::CELL_BYTES);

inline constexpr uint16_t cell_note(const StoredCell& c) {
    return c.note_effect & 0x0FFF;
}
inline constexpr uint8_t cell_effect(const StoredCell& c) {
    return uint8_t(c.note_effect >> 12);
}
inline constexpr StoredCell make_cell(uint16_t note, uint8_t effect, uint8_t sample_number,
                                      uint8_t param) {
    return StoredCell{uint16_t((note & 0x0FFF) | (uint16_t(effect & 0x0F) << 12)), sample_number,
                      param};
}

// The column store lives in a DOS block as raw bytes; cells are copied in and out so that no
// alignment is assumed of it.
inline StoredCell read_cell(const uint8_t* column, uint8_t row) {
    StoredCell cell;
    std::memcpy(&cell, column + size_t(row) * sizeof(StoredCell), sizeof cell);
    return cell;
}
inline void write_cell(uint8_t* column, uint8_t row, const StoredCell& cell) {
    std::memcpy(column + size_t(row) * sizeof(StoredCell), &cell, sizeof cell);
}

// The 4 file bytes b0 b1 b2 b3 of a cell, with the period still in the note field.
StoredCell stored_cell_from_file(const uint8_t bytes[4]);

// Replaces every period of a column by its note code, except in cells with effect 3 or 5,
// whose period the tone portamento needs as it stands.
void convert_periods_to_notes(uint8_t* column);

struct SampleInfo {
    const int8_t* data;    // into the sample block; nullptr only when there is no block at all
    uint16_t length;       // bytes
    uint8_t finetune;      // PERIOD_TABLE row
    uint8_t volume;        // 0 to 64
    uint16_t loop_start;   // bytes
    uint16_t loop_length;  // bytes
};

// The values of a sample header as the in-memory record keeps them (data is left alone).
// False for a sample longer than 32,767 words, whose byte length 16 bits cannot hold.
bool sample_info_from_header(uint16_t length_words, uint8_t finetune, uint8_t volume,
                             uint16_t loop_start_words, uint16_t loop_length_words, SampleInfo& s);

// 16-byte units that a sample of `length` bytes takes in the sample block: always one spare
// byte after it, and the next sample on a 16-byte boundary.
inline constexpr uint32_t sample_units(uint16_t length) {
    return length == 0 ? 0 : length / 16 + 1;
}

}  // namespace mixer
