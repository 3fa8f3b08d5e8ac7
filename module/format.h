// The MOD file as both music players read it: the file layout, the signatures, a pattern cell
// as the file holds it, and the period table. What each player makes of the file in memory is
// its own (mixer/stored_module.h, ultrasound/gus_player.h).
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

// One channel of one pattern, 64 cells of 4 bytes; both players keep distinct columns in a
// store addressed by an 8-bit index.
inline constexpr uint32_t COLUMN_BYTES = ROWS_PER_PATTERN * CELL_BYTES;  // 256
inline constexpr uint32_t COLUMN_STORE_MAX_COLUMNS = 256;
inline constexpr uint32_t COLUMN_STORE_BYTES = COLUMN_STORE_MAX_COLUMNS * COLUMN_BYTES;
// What either player says of a module with more: what it is, and what the person who made
// the module can do about it.
inline constexpr const char* TOO_MANY_COLUMNS_TEXT =
    "more than 256 distinct channel columns (one channel of one pattern each), more than the "
    "players hold; use fewer patterns, or repeat identical channels where the music allows";
// Both loaders read the file through a read-ahead of this size and one pattern of up to eight
// channels at a time.
inline constexpr uint16_t READ_AHEAD_BYTES = 256;
inline constexpr uint16_t SCRATCH_BYTES = MAX_CHANNELS * COLUMN_BYTES;  // 2,048

// A sample of up to 32,767 words fits the 16-bit byte length; anything longer cannot be held.
inline constexpr uint16_t SAMPLE_WORDS_MAX = 32767;
inline constexpr uint8_t VOLUME_MAX = 64;

// An effect parameter's two halves, and the extended command Exy with x = command.
inline constexpr uint8_t high_nibble(uint8_t v) {
    return uint8_t(v >> 4);
}
inline constexpr uint8_t low_nibble(uint8_t v) {
    return uint8_t(v & 0x0F);
}

// ---- signatures ------------------------------------------------------------------------------
// The union of what the two players read: the UltraSound player reads every one of them, the
// mixing player only the 4- and 8-channel layouts it can mix.
struct Signature {
    char text[4];
    uint8_t channel_count;
    bool mixing_player_reads;
};

inline constexpr Signature SIGNATURES[] = {
    {{'M', '.', 'K', '.'}, 4, true},  {{'F', 'L', 'T', '4'}, 4, true},
    {{'8', 'C', 'H', 'N'}, 8, true},  {{'F', 'L', 'T', '8'}, 8, true},
    {{'6', 'C', 'H', 'N'}, 6, false}, {{'O', 'C', 'T', 'A'}, 8, false},
};

// The table entry for four exact bytes, or nullptr.
const Signature* find_signature(const uint8_t bytes[4]);

// ---- a pattern cell as the file has it ---------------------------------------------------------
struct FileCell {
    uint16_t period = 0;  // 12 bits, 0 = no note
    uint8_t sample = 0;   // 0 = none, 1 to 31 name a sample
    uint8_t effect = 0;   // 0 to 15, see module/effects.h
    uint8_t param = 0;
};

// The 4 file bytes b0 b1 b2 b3 of a cell.
FileCell decode_file_cell(const uint8_t bytes[4]);

// ---- periods ---------------------------------------------------------------------------------
inline constexpr uint8_t FINETUNE_ROWS = 16;  // 0 to 7 = finetune 0 to +7, 8 to 15 = -8 to -1
inline constexpr uint8_t NOTES_PER_ROW = 48;  // three octaves plus one added octave
inline constexpr uint8_t NOTE_INDEX_MAX = NOTES_PER_ROW - 1;

using PeriodRow = std::array<uint16_t, NOTES_PER_ROW>;
extern const std::array<PeriodRow, FINETUNE_ROWS> PERIOD_TABLE;

}  // namespace module
