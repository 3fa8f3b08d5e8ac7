/*
 * Checks the period table, the splitting of a file cell and the signature lookup against values
 * written out by hand. The table tests combine exact probes with rules that hold across rows, so
 * that a mistyped entry shows up either as a wrong value or as a break in the falling order.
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
    // Halves of entries 24 to 35, rounded down: 214 gives 107, 135 gives 67 and 113 gives 56.
    const uint16_t added[12] = {107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56};
    for (int j = 0; j < 12; ++j) EXPECT_EQ(row[36 + j], added[j]) << "entry " << 36 + j;
}

// Some probes sit where a negative row is not simply the positive one moved along by a note: +4
// has 495 at entry 9, while -4 has 494 at entry 10.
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

TEST(PeriodTable, EveryRowFallsStrictlyAndItsAddedOctaveHalvesTheThird) {
    for (int row = 0; row < FINETUNE_ROWS; ++row) {
        for (int i = 0; i + 1 < NOTES_PER_ROW; ++i) {
            // note_search returns the first entry not above a period, so equal neighbours would
            // leave the later note unreachable.
            EXPECT_GT(PERIOD_TABLE[row][i], PERIOD_TABLE[row][i + 1]) << row << ":" << i;
        }
        for (int j = 0; j < 12; ++j) {
            EXPECT_EQ(PERIOD_TABLE[row][36 + j], PERIOD_TABLE[row][24 + j] / 2);
        }
        // Finetune steps are eighths of a semitone: each row sits between row 0 and the
        // next semitone.
        if (row >= 1 && row <= 7) {
            // Only first entries are compared, as later ones can tie: entry 35 is 113 in both row
            // 0 and row 1.
            EXPECT_LT(PERIOD_TABLE[row][0], PERIOD_TABLE[0][0]);
        }
        if (row >= 8) {
            EXPECT_GT(PERIOD_TABLE[row][0], PERIOD_TABLE[0][0]);
        }
    }
}

TEST(Cells, DecodeSplitsTheFourFileBytes) {
    // Sample 0x14 needs both of its halves, 1 from the first byte and 4 from the third, so losing
    // either one fails.
    const uint8_t bytes[4] = {0x13, 0xAC, 0x4C, 0x20};
    const FileCell c = decode_file_cell(bytes);
    EXPECT_EQ(c.period, 0x3AC);
    EXPECT_EQ(c.sample, 0x14);
    EXPECT_EQ(c.effect, 0xC);
    EXPECT_EQ(c.param, 0x20);
}

TEST(Signatures, TableGivesChannelsAndWhetherPlayed) {
    struct Case {
        const char* text;
        bool known;
        uint8_t channels;
        bool mixing_player_reads;
    };
    const Case cases[] = {
        {"M.K.", true, 4, true},   {"FLT4", true, 4, true},   {"8CHN", true, 8, true},
        {"FLT8", true, 8, true},   {"6CHN", true, 6, false},  {"OCTA", true, 8, false},
        {"M!K!", false, 0, false}, {"m.k.", false, 0, false}, {"4CHN", false, 0, false},
    };
    for (const Case& c : cases) {
        const Signature* s = find_signature(reinterpret_cast<const uint8_t*>(c.text));
        ASSERT_EQ(s != nullptr, c.known) << c.text;
        // After the assertion, a null here is an expected unknown signature, with no fields to
        // compare.
        if (s == nullptr) continue;
        EXPECT_EQ(s->channel_count, c.channels) << c.text;
        EXPECT_EQ(s->mixing_player_reads, c.mixing_player_reads) << c.text;
    }
}

}  // namespace
}  // namespace module
