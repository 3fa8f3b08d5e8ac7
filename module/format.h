// The MOD file as this player reads it: the file layout, the cell and sample records, the
// period and vibrato tables, and the pure conversions the loader applies to a pattern column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace module {

// ---- file layout (numbers in the file are big-endian, lengths and loops count words) -------
inline constexpr uint32_t TITLE_BYTES = 20;
inline constexpr uint32_t SAMPLE_NAME_BYTES = 22;
inline constexpr uint32_t SAMPLE_HEADER_BYTES = 30;
inline constexpr uint8_t SAMPLE_COUNT = 31;  // samples 1 to 31
inline constexpr uint32_t SONG_LENGTH_OFFSET = 950;
inline constexpr uint32_t ORDER_LIST_OFFSET = 952;
inline constexpr uint32_t ORDER_COUNT = 128;
inline constexpr uint32_t SIGNATURE_OFFSET = 1080;
inline constexpr uint32_t PATTERN_DATA_OFFSET = 1084;
inline constexpr uint32_t ROWS_PER_PATTERN = 64;
inline constexpr uint32_t CELL_BYTES = 4;
inline constexpr uint8_t MAX_CHANNELS = 8;

// A sample of up to 32,767 words fits the 16-bit byte length; anything longer cannot be held.
inline constexpr uint16_t SAMPLE_WORDS_MAX = 32767;
inline constexpr uint8_t VOLUME_MAX = 64;
// A loop shorter than this many bytes is no loop.
inline constexpr uint16_t LOOP_BYTES_MIN = 8;

// An effect parameter's two halves, and the extended command Exy with x = command.
inline constexpr uint8_t high_nibble(uint8_t v) {
    return uint8_t(v >> 4);
}
inline constexpr uint8_t low_nibble(uint8_t v) {
    return uint8_t(v & 0x0F);
}
inline constexpr bool is_e_command(uint8_t effect, uint8_t param, uint8_t command) {
    return effect == 0xE && high_nibble(param) == command;
}

// ---- signatures ------------------------------------------------------------------------------
struct Signature {
    char text[4];
    uint8_t channel_count;
    bool accepted;  // whether this player plays it; the others still tell their channel count
};

inline constexpr Signature SIGNATURES[] = {
    {{'M', '.', 'K', '.'}, 4, true},  {{'F', 'L', 'T', '4'}, 4, true},
    {{'8', 'C', 'H', 'N'}, 8, true},  {{'F', 'L', 'T', '8'}, 8, true},
    {{'6', 'C', 'H', 'N'}, 6, false}, {{'O', 'C', 'T', 'A'}, 8, false},
};

// The table entry for four exact bytes, or nullptr.
const Signature* find_signature(const uint8_t bytes[4]);

// ---- periods ---------------------------------------------------------------------------------
inline constexpr uint8_t FINETUNE_ROWS = 16;  // 0 to 7 = finetune 0 to +7, 8 to 15 = -8 to -1
inline constexpr uint8_t NOTES_PER_ROW = 48;  // three octaves plus one added octave
inline constexpr uint8_t NOTE_INDEX_MAX = NOTES_PER_ROW - 1;

using PeriodRow = std::array<uint16_t, NOTES_PER_ROW>;
extern const std::array<PeriodRow, FINETUNE_ROWS> PERIOD_TABLE;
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

// The loader's conversion: the first entry of row 0 that the period reaches or exceeds; a
// period below the whole row takes the last note.
uint8_t note_index_for_file_period(uint16_t period);

// The sequencer's note search: the first index of row `finetune` whose entry is <= period,
// or NOTE_INDEX_MAX when there is none.
uint8_t note_search(uint8_t finetune, uint16_t period);

// ---- records ---------------------------------------------------------------------------------
// A pattern cell as kept in memory, 4 bytes. note_effect holds the note field in its low 12
// bits (0, a note code, or with effects 3 and 5 the file's period) and the effect above them.
struct StoredCell {
    uint16_t note_effect;
    uint8_t sample_number;
    uint8_t param;
};
static_assert(sizeof(StoredCell) == 4);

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

// One channel of one pattern: 64 cells, row 0 first.
inline constexpr uint32_t COLUMN_BYTES = ROWS_PER_PATTERN * sizeof(StoredCell);  // 256
inline constexpr uint32_t COLUMN_STORE_MAX_COLUMNS = 256;  // addressed by an 8-bit index
inline constexpr uint32_t COLUMN_STORE_BYTES = COLUMN_STORE_MAX_COLUMNS * COLUMN_BYTES;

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
StoredCell decode_file_cell(const uint8_t bytes[4]);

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

}  // namespace module
