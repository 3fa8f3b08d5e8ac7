// The mixing player's in-memory form of a module: note codes, stored cells, sample records.
#include "mixer/stored_module.h"

#include <gtest/gtest.h>

namespace mixer {
namespace {

// Entries rise to 255 at index 16 and fall symmetrically: entry 1 is 255 * sin(pi / 32) = 24.99,
// cut down to 24. The mirror loop starts at 1, since entry 0 would pair with index 32.
TEST(VibratoTable, IsTheHalfSine) {
    EXPECT_EQ(VIBRATO_TABLE[0], 0);
    EXPECT_EQ(VIBRATO_TABLE[1], 24);
    EXPECT_EQ(VIBRATO_TABLE[16], 255);
    EXPECT_EQ(VIBRATO_TABLE[31], 24);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(VIBRATO_TABLE[i], VIBRATO_TABLE[32 - i]);
}

// Unlike note_search, the conversion rounds to the nearest entry. Notes 12 and 13 are 428 and 404,
// so 417 is nearer 428 and gives 12, while 416 is 12 away from both and gives 13.
TEST(NoteConversion, FilePeriodsBecomeNoteIndices) {
    struct Case {
        uint16_t period;
        uint8_t index;
    };
    // Above the table note 0, below it the last note; between two entries the nearer one,
    // a tie the higher note.
    const Case cases[] = {
        {1208, 0}, {960, 0},  {906, 0},  {857, 0},  {856, 0},  {428, 12}, {113, 35}, {95, 38},
        {430, 12}, {427, 12}, {425, 12}, {417, 12}, {416, 13}, {410, 13}, {140, 31}, {139, 32},
        {833, 0},  {832, 1},  {59, 46},  {58, 47},  {57, 47},  {56, 47},  {55, 47},  {1, 47},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(note_index_for_file_period(c.period), c.index) << "period " << c.period;
    }
}

TEST(NoteConversion, NoteSearchFindsTheFirstEntryNotAbove) {
    EXPECT_EQ(note_search(0, 428), 12);
    EXPECT_EQ(note_search(0, 427), 13);
    EXPECT_EQ(note_search(0, 2000), 0);
    EXPECT_EQ(note_search(0, 10), 47);  // none: the last note
    // The first argument selects a finetune's own row: period 404 is note 13 in row 0, but in row
    // 15 the first entry not above it is note 14.
    EXPECT_EQ(note_search(15, 404), 14);
}

TEST(Cells, StoredFromFileKeepsThePeriodInTheNoteField) {
    // The sample number is split over the high nibbles of bytes 0 and 2, 1 and 4 making 0x14. The
    // low nibble of byte 0 tops the 12-bit period, 3 and 0xAC making 0x3AC.
    const uint8_t bytes[4] = {0x13, 0xAC, 0x4C, 0x20};
    const StoredCell c = stored_cell_from_file(bytes);
    EXPECT_EQ(cell_note(c), 0x3AC);
    EXPECT_EQ(c.sample_number, 0x14);
    EXPECT_EQ(cell_effect(c), 0xC);
    EXPECT_EQ(c.param, 0x20);
}

TEST(Cells, ConversionKeepsTonePortamentoPeriodsAndEmptyNotes) {
    uint8_t column[COLUMN_BYTES] = {};
    write_cell(column, 0, make_cell(428, 0x0, 1, 0));
    write_cell(column, 1, make_cell(428, 0x3, 0, 0x10));
    write_cell(column, 2, make_cell(428, 0x5, 0, 0x01));
    write_cell(column, 3, make_cell(0, 0xC, 2, 0x20));
    write_cell(column, 4, make_cell(906, 0xF, 0, 0x06));
    convert_periods_to_notes(column);
    EXPECT_EQ(cell_note(read_cell(column, 0)), note_code(12));
    // With effects 3 and 5 the field still holds the raw period 428, so a reader of the cell must
    // look at the effect before taking it for a note code.
    EXPECT_EQ(cell_note(read_cell(column, 1)), 428);
    EXPECT_EQ(cell_note(read_cell(column, 2)), 428);
    EXPECT_EQ(cell_note(read_cell(column, 3)), 0);
    EXPECT_EQ(cell_note(read_cell(column, 4)), note_code(0));
    EXPECT_EQ(cell_effect(read_cell(column, 4)), 0xF);
    EXPECT_EQ(read_cell(column, 3).sample_number, 2);
}

// Lengths arrive in words and are kept in bytes, so 32768 words overflow the 16-bit length and are
// refused. A loop of 100 bytes from byte 120 would end at 220 in a 200-byte sample, so it is cut
// to 80; one starting at or past the end becomes 0, 0.
TEST(SampleHeader, LengthsFinetunesVolumesAndLoops) {
    struct Case {
        const char* what;
        uint16_t words;
        uint8_t finetune, volume;
        uint16_t loop_start_words, loop_length_words;
        bool holds;
        uint16_t length;
        uint8_t kept_finetune, kept_volume;
        uint16_t loop_start, loop_length;
    };
    const Case cases[] = {
        {"plain", 1000, 0, 64, 0, 1, true, 2000, 0, 64, 0, 2},
        {"one word is empty", 1, 0, 64, 0, 1, true, 0, 0, 64, 0, 2},
        {"longest that fits", 32767, 0, 64, 0, 1, true, 65534, 0, 64, 0, 2},
        {"too long", 32768, 0, 64, 0, 1, false, 0, 0, 0, 0, 0},
        {"finetune high nibble", 100, 0x1F, 64, 0, 1, true, 200, 15, 64, 0, 2},
        {"volume above 64", 100, 0, 200, 0, 1, true, 200, 0, 64, 0, 2},
        {"loop of 3 words", 100, 0, 64, 10, 3, true, 200, 0, 64, 20, 6},
        {"loop of 4 words", 100, 0, 64, 10, 4, true, 200, 0, 64, 20, 8},
        {"loop to the end", 100, 0, 64, 50, 50, true, 200, 0, 64, 100, 100},
        {"loop past the end is cut", 100, 0, 64, 60, 50, true, 200, 0, 64, 120, 80},
        {"loop starting past the end", 100, 0, 64, 100, 50, true, 200, 0, 64, 0, 0},
        {"loop values beyond 16 bits", 100, 0, 64, 0xFFFF, 0xFFFF, true, 200, 0, 64, 0, 0},
    };
    for (const Case& c : cases) {
        SampleInfo s{};
        ASSERT_EQ(sample_info_from_header(c.words, c.finetune, c.volume, c.loop_start_words,
                                          c.loop_length_words, s),
                  c.holds)
            << c.what;
        if (!c.holds) continue;
        EXPECT_EQ(s.length, c.length) << c.what;
        EXPECT_EQ(s.finetune, c.kept_finetune) << c.what;
        EXPECT_EQ(s.volume, c.kept_volume) << c.what;
        EXPECT_EQ(s.loop_start, c.loop_start) << c.what;
        EXPECT_EQ(s.loop_length, c.loop_length) << c.what;
    }
}

// The count is the length plus the spare byte, rounded up to 16: 2000 bytes alone fill 125 units,
// and the spare one needs a 126th. Length 0 takes no unit.
TEST(SampleHeader, UnitsLeaveASpareByteAndAlignTo16) {
    EXPECT_EQ(sample_units(0), 0u);
    EXPECT_EQ(sample_units(2), 1u);
    EXPECT_EQ(sample_units(14), 1u);
    EXPECT_EQ(sample_units(16), 2u);
    EXPECT_EQ(sample_units(2000), 126u);
    EXPECT_EQ(sample_units(65534), 4096u);
}

}  // namespace
}  // namespace mixer
