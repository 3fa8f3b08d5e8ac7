/*
 * Checks the rules that turn raw MOD data into the player's own form: the period and vibrato
 * tables, the search from period to note, the packing of cells, the sample header arithmetic and
 * the list of signatures. Each test calls these functions directly on small arrays, with no
 * machine and no file. The expected numbers are written out by hand, so a changed table entry or
 * rounding rule shows up here before it reaches the loader or the sequencer.
 */
#include "module/format.h"

#include <gtest/gtest.h>

namespace module {
namespace {

TEST(PeriodTable, RowZeroIsTheTrackerTableWithTheAddedOctave) {
    const PeriodRow& row = PERIOD_TABLE[0];
    EXPECT_EQ(row[0], 856);
    EXPECT_EQ(row[1], 808);
    EXPECT_EQ(row[2], 762);
    EXPECT_EQ(row[12], 428);
    EXPECT_EQ(row[34], 120);
    EXPECT_EQ(row[35], 113);
    // Each added entry is half of the one an octave lower, rounded down: the last is 113 / 2 = 56.
    const uint16_t added[12] = {107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56};
    for (int j = 0; j < 12; ++j) EXPECT_EQ(row[36 + j], added[j]) << "entry " << 36 + j;
}

// The probes for row 8 show the semitone shift: its entry 1 is 856, which is entry 0 of row 0, and
// its entry 35 is 120, which is entry 34 there.
TEST(PeriodTable, FinetuneRowsHaveTheTrackerValues) {
    struct Probe {
        uint8_t row, index;
        uint16_t period;
    };
    // Rows 1 to 7 are finetune +1 to +7, rows 8 to 15 are -8 to -1; -8 is a semitone down.
    const Probe probes[] = {
        {1, 0, 850},   {1, 4, 674},   {2, 35, 112}, {4, 9, 495},   {7, 0, 814},
        {7, 35, 108},  {8, 0, 907},   {8, 1, 856},  {8, 35, 120},  {9, 6, 636},
        {12, 10, 494}, {12, 34, 123}, {15, 0, 862}, {15, 12, 431}, {15, 35, 114},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(PERIOD_TABLE[p.row][p.index], p.period)
            << "row " << int(p.row) << " entry " << int(p.index);
    }
}

// The note search returns the first entry not above a period, which singles out one note only
// while the entries of a row keep falling.
TEST(PeriodTable, EveryRowFallsStrictlyAndItsAddedOctaveHalvesTheThird) {
    for (int row = 0; row < FINETUNE_ROWS; ++row) {
        for (int i = 0; i + 1 < NOTES_PER_ROW; ++i) {
            EXPECT_GT(PERIOD_TABLE[row][i], PERIOD_TABLE[row][i + 1]) << row << ":" << i;
        }
        for (int j = 0; j < 12; ++j) {
            EXPECT_EQ(PERIOD_TABLE[row][36 + j], PERIOD_TABLE[row][24 + j] / 2);
        }
        // Finetune steps are eighths of a semitone: each row sits between row 0 and the
        // next semitone.
        if (row >= 1 && row <= 7) {
            EXPECT_LT(PERIOD_TABLE[row][0], PERIOD_TABLE[0][0]);
        }
        if (row >= 8) {
            EXPECT_GT(PERIOD_TABLE[row][0], PERIOD_TABLE[0][0]);
        }
    }
}

TEST(VibratoTable, IsTheHalfSine) {
    EXPECT_EQ(VIBRATO_TABLE[0], 0);
    EXPECT_EQ(VIBRATO_TABLE[1], 24);
    EXPECT_EQ(VIBRATO_TABLE[16], 255);
    EXPECT_EQ(VIBRATO_TABLE[31], 24);
    // The curve mirrors around entry 16, pairing 1 with 31 and 15 with 17. Entry 0 is left out
    // because its partner would be entry 32, past the last one.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(VIBRATO_TABLE[i], VIBRATO_TABLE[32 - i]);
}

// A period between two entries goes to the smaller one: 430 is not 428, but 428 is the first entry
// not above it, hence note 12. Periods below the last entry, such as 55 and 1, stay at note 47.
TEST(NoteConversion, FilePeriodsBecomeNoteIndices) {
    struct Case {
        uint16_t period;
        uint8_t index;
    };
    const Case cases[] = {
        {1208, 0}, {960, 0},  {906, 0},  {857, 0},   // above the table: note 0
        {856, 0},  {428, 12}, {113, 35}, {430, 12},  // between two entries: the higher note
        {95, 38},  {57, 47},  {56, 47},  {55, 47},  {1, 47},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(note_index_for_file_period(c.period), c.index) << "period " << c.period;
    }
}

// The first argument picks the finetune row. One step of the period is enough to move on: 428
// matches entry 12 itself, while for 427 that entry is too large and 13 is next.
TEST(NoteConversion, NoteSearchFindsTheFirstEntryNotAbove) {
    EXPECT_EQ(note_search(0, 428), 12);
    EXPECT_EQ(note_search(0, 427), 13);
    EXPECT_EQ(note_search(0, 2000), 0);
    EXPECT_EQ(note_search(0, 10), 47);  // none: the last note
    EXPECT_EQ(note_search(15, 404), 14);
}

// The sample number 0x14 comes from the high nibbles of bytes 0 and 2, the period 0x3AC from the
// rest of byte 0 and byte 1.
TEST(Cells, DecodeSplitsTheFourFileBytes) {
    const uint8_t bytes[4] = {0x13, 0xAC, 0x4C, 0x20};
    const StoredCell c = decode_file_cell(bytes);
    EXPECT_EQ(cell_note(c), 0x3AC);
    EXPECT_EQ(c.sample_number, 0x14);
    EXPECT_EQ(cell_effect(c), 0xC);
    EXPECT_EQ(c.param, 0x20);
}

// Effects 3 and 5 use the period as a slide target, so it must come through unconverted. A period
// of 0 has to stay 0, because that means no note, while note 0 has a code of its own.
TEST(Cells, ConversionKeepsTonePortamentoPeriodsAndEmptyNotes) {
    uint8_t column[COLUMN_BYTES] = {};
    write_cell(column, 0, make_cell(428, 0x0, 1, 0));
    write_cell(column, 1, make_cell(428, 0x3, 0, 0x10));
    write_cell(column, 2, make_cell(428, 0x5, 0, 0x01));
    write_cell(column, 3, make_cell(0, 0xC, 2, 0x20));
    write_cell(column, 4, make_cell(906, 0xF, 0, 0x06));
    convert_periods_to_notes(column);
    EXPECT_EQ(cell_note(read_cell(column, 0)), note_code(12));
    EXPECT_EQ(cell_note(read_cell(column, 1)), 428);
    EXPECT_EQ(cell_note(read_cell(column, 2)), 428);
    EXPECT_EQ(cell_note(read_cell(column, 3)), 0);
    EXPECT_EQ(cell_note(read_cell(column, 4)), note_code(0));
    EXPECT_EQ(cell_effect(read_cell(column, 4)), 0xF);
    EXPECT_EQ(read_cell(column, 3).sample_number, 2);
}

// Lengths and loops double from words to bytes, and the result must fit 16 bits: 32767 words give
// 65534, 32768 are refused. A loop running over the end is shortened, as 120 + 100 becomes 120 +
// 80 in a sample of 200 bytes; one that starts at the end or later is dropped to 0, 0.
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
        // A refused header is judged by the return value alone.
        if (!c.holds) continue;
        EXPECT_EQ(s.length, c.length) << c.what;
        EXPECT_EQ(s.finetune, c.kept_finetune) << c.what;
        EXPECT_EQ(s.volume, c.kept_volume) << c.what;
        EXPECT_EQ(s.loop_start, c.loop_start) << c.what;
        EXPECT_EQ(s.loop_length, c.loop_length) << c.what;
    }
}

// A unit is 16 bytes and at least one byte stays spare: 14 bytes fit one unit, 16 need a second,
// and 65534 fill 4096 units but for two bytes. An empty sample takes nothing.
TEST(SampleHeader, UnitsLeaveASpareByteAndAlignTo16) {
    EXPECT_EQ(sample_units(0), 0u);
    EXPECT_EQ(sample_units(2), 1u);
    EXPECT_EQ(sample_units(14), 1u);
    EXPECT_EQ(sample_units(16), 2u);
    EXPECT_EQ(sample_units(2000), 126u);
    EXPECT_EQ(sample_units(65534), 4096u);
}

// Known and accepted are separate answers: 6CHN and OCTA are found with their channel counts but
// marked as not played, while M!K! and lower-case m.k. are not found.
TEST(Signatures, TableGivesChannelsAndWhetherPlayed) {
    struct Case {
        const char* text;
        bool known;
        uint8_t channels;
        bool accepted;
    };
    const Case cases[] = {
        {"M.K.", true, 4, true},   {"FLT4", true, 4, true},   {"8CHN", true, 8, true},
        {"FLT8", true, 8, true},   {"6CHN", true, 6, false},  {"OCTA", true, 8, false},
        {"M!K!", false, 0, false}, {"m.k.", false, 0, false}, {"4CHN", false, 0, false},
    };
    for (const Case& c : cases) {
        const Signature* s = find_signature(reinterpret_cast<const uint8_t*>(c.text));
        // This has to stop the test on a mismatch, since the lines below read through the pointer.
        ASSERT_EQ(s != nullptr, c.known) << c.text;
        if (s == nullptr) continue;
        EXPECT_EQ(s->channel_count, c.channels) << c.text;
        EXPECT_EQ(s->accepted, c.accepted) << c.text;
    }
}

}  // namespace
}  // namespace module
