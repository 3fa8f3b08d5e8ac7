/*
 * Checks the music tools from the bottom up: a cell's text and bytes, the score parser, the rules
 * for scores, the synthesised samples and finally the module file. Small inline scores pin exact
 * results and messages, while the show's own score and module are read from ORBE_SCORE_PATH and
 * ORBE_MODULE_PATH. The tests share no state, so their order does not matter. The module tests
 * hold fixed figures, so a score or synthesis change that alters the module means updating those
 * numbers too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mod_check.h"
#include "mod_writer.h"
#include "periods.h"
#include "score.h"
#include "score_rules.h"
#include "synth.h"

namespace music {
namespace {

// A path that cannot be opened gives an empty string, not an exception, so a missing file has to
// be noticed by the caller's checks.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> read_bytes(const char* path) {
    const std::string text = read_file(path);
    return {text.begin(), text.end()};
}

// ------------------------------------------------------------------ cells and periods

struct CellCase {
    const char* text;
    Cell cell;
    std::array<uint8_t, 4> bytes;
};

TEST(MusicCell, ParsesAndEncodesLikeATracker) {
    // Period 428 is 0x1AC and sample 28 is 0x1C. The first byte joins the sample's high nibble
    // with the period's top digit (0x11), the second holds 0xAC, the third joins the sample's low
    // nibble with the effect (0xCC) and the fourth is the parameter. Dots, dashes and left-out
    // fields come out as zero.
    const CellCase cases[] = {
        {"C-2 28 C40",
         {428, 28, 0xC, 0x40},
         {0x11, 0xAC, 0xCC, 0x40}},  // sample >= 16: high nibble in b0
        {"--- .. A01", {0, 0, 0xA, 0x01}, {0x00, 0x00, 0x0A, 0x01}},
        {"B-4 01", {56, 1, 0, 0}, {0x00, 0x38, 0x10, 0x00}},
        {"p1208 06", {1208, 6, 0, 0}, {0x04, 0xB8, 0x60, 0x00}},
        {"A#1 16 037", {480, 16, 0x0, 0x37}, {0x11, 0xE0, 0x00, 0x37}},
        {"---", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Cell cell = parse_cell(c.text);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(encode_cell(cell), c.bytes);
    }
}

TEST(MusicCell, RejectsWhatATrackerWouldNotWrite) {
    // One mistake per text: a letter that is no note, octaves 5 and 0, sample numbers 32 and 0, an
    // effect that is not a hex digit, an effect with a parameter digit missing, and a zero period.
    for (const char* text :
         {"H-2", "C-5 01", "C-0", "C-3 32", "C-3 00", "C-3 05 G00", "C-3 05 C4", "p0"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_cell(text), std::invalid_argument);
    }
}

TEST(MusicPeriods, LoaderConversionOfTheModulesUnusualPeriods) {
    // Above the table: the lowest note; below it: the top note; between two: the higher one.
    const std::pair<uint16_t, int> cases[] = {{906, 0}, {960, 0}, {1208, 0}, {856, 0}, {56, 47},
                                              {55, 47}, {95, 38}, {430, 12}, {428, 12}};
    // A smaller period is a higher pitch, so 430, just above the table's 428, counts as index 12
    // (C-2) and not as the lower note at 11.
    for (auto [period, index] : cases) {
        SCOPED_TRACE(period);
        EXPECT_EQ(period_to_note_index(period), index);
    }
    EXPECT_EQ(parse_note_name("C-2"), 12);
    EXPECT_EQ(PERIODS_FINETUNE_0[*parse_note_name("D-4")], 95);
    EXPECT_EQ(note_name(47), "B-4");
}

// ------------------------------------------------------------------ score text

const char* const TINY_SCORE = R"(
instrument 1 beep synth=chip length=650 loop=512 volume=40
track lead
  0 C-2 01 F05
  7 --- .. D00
end
track tempo
  0 --- .. FA0
end
pattern 0 rows 8 : lead tempo empty empty
order 0
)";

TEST(MusicScore, ReadsTracksPatternsAndOrder) {
    const Score score = parse_score(TINY_SCORE);
    ASSERT_EQ(score.patterns.size(), 1u);
    EXPECT_EQ(score.patterns[0].length_rows, 8);
    EXPECT_EQ(score.order, std::vector<int>{0});
    EXPECT_EQ(pattern_track(score, score.patterns[0], 0).rows[7], (Cell{0, 0, 0xD, 0}));
    EXPECT_EQ(pattern_track(score, score.patterns[0], 1).rows[0], (Cell{0, 0, 0xF, 0xA0}));
    EXPECT_EQ(pattern_track(score, score.patterns[0], 2).rows[0], Cell{});
}

TEST(MusicScore, RepeatFillsTheTrack) {
    const Score score = parse_score(R"(
track beat
  0 C-2 01
  2 --- .. C20
  repeat 3
end
pattern 0 rows 64 : beat empty empty empty
order 0
)");
    const Track& t = score.tracks.at("beat");
    // The block is 3 rows long, so 64 rows take 21 full copies and the first row of another: row
    // 63 is block row 0, row 62 is block row 2 and row 61 is the blank block row 1.
    for (int row : {0, 3, 6, 60, 63}) EXPECT_EQ(t.rows[row].period, 428) << row;
    for (int row : {2, 5, 62}) EXPECT_EQ(t.rows[row].param, 0x20) << row;
    EXPECT_EQ(t.rows[61], Cell{});
}

struct BadScore {
    const char* text;
    int line;
};

TEST(MusicScore, NamesTheLineOfAMistake) {
    const BadScore cases[] = {
        {"track a\n 64 C-2 01\nend\n", 2},                              // row past the pattern
        {"track a\n 1 C-2 01\n 1 D-2 01\nend\n", 3},                    // row written twice
        {"track a\n 0 C-2 01\n 5 C-2 01\n repeat 4\nend\n", 5},         // repeat over a written row
        {"pattern 0 rows 64 : a empty empty empty\norder 0\n", 1},      // unknown track
        {"pattern 1 rows 64 : empty empty empty empty\norder 1\n", 2},  // pattern 0 missing
        {"instrument 1 x synth=hat length=7\n", 1},                     // odd length
        {"frobnicate\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_score(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ScoreError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
        }
    }
}

// ------------------------------------------------------------------ rules for both players

TEST(MusicRules, TheTinyScoreKeepsThem) {
    EXPECT_TRUE(check_score_rules(parse_score(TINY_SCORE)).empty());
}

TEST(MusicRules, FlagsWhatThePlayersWouldPlayDifferently) {
    const Score score = parse_score(R"(
instrument 1 beep synth=chip length=650 loop=512 volume=40
track lead
  0 C-2 01 F05
  1 --- .. FA0
  2 C-2 01 461
  3 --- .. C20
  4 --- 01
  5 --- .. E61
  6 --- .. B00
  7 --- .. D00
end
track other
  2 C-2 02
end
pattern 0 rows 9 : lead other empty empty
order 0
)");
    // The 9-row pattern ends on row 8, so the D00 on row 7 causes two messages: one for standing
    // on the wrong row and one because the pattern counts as having none. Row 3 is flagged because
    // row 2 carries vibrato (461), and sample 2 because the score defines instrument 1 alone.
    const auto problems = check_score_rules(score);
    const auto mentions = [&](const std::string& what) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(mentions("row 3 channel 0 (track lead): after an arpeggio or vibrato"));
    EXPECT_TRUE(mentions("row 4 channel 0 (track lead): sample number without a note"));
    EXPECT_TRUE(mentions("row 5 channel 0 (track lead): E command"));
    EXPECT_TRUE(mentions("row 6 channel 0 (track lead): only the last pattern jumps"));
    EXPECT_TRUE(mentions("row 7 channel 0 (track lead): D00 belongs on the pattern's last row"));
    EXPECT_TRUE(mentions("pattern 0 is 9 rows but has no D00"));
    EXPECT_TRUE(mentions("channel 1 (track other): sample 2 is empty"));
}

TEST(MusicRules, TheShowScoreKeepsThem) {
    const auto problems = check_score_rules(parse_score(read_file(ORBE_SCORE_PATH)));
    for (const auto& p : problems) ADD_FAILURE() << p;
}

TEST(MusicRules, SceneChangesFallOnPatternStarts) {
    // Song row = show step + 23 (the row playing at vexora's resynchronisation).
    const Score score = parse_score(read_file(ORBE_SCORE_PATH));
    // Position 1, for example, must start on song row 1 + 23 = 24 and position 2 on 21 + 23 = 44,
    // so position 1 lasts 20 rows. Changing a pattern's length moves the positions after it and
    // breaks the match with the show steps.
    const auto starts = position_start_rows(score);
    const std::pair<int, int> step_at_position[] = {
        {1, 1},    {2, 21},   {5, 143},  {7, 207},  {8, 227},  {10, 299}, {11, 333}, {12, 367},
        {13, 401}, {14, 435}, {15, 469}, {16, 503}, {17, 537}, {18, 571}, {19, 587},
    };
    for (auto [position, step] : step_at_position)
        EXPECT_EQ(starts[position], step + 23) << position;
    // The closing loop (position 20, 64 rows) starts a pass exactly when the fade out begins.
    EXPECT_EQ((852 + 23 - starts[20]) % 64, 0);
    // Scene 3's flashes: a bar of 11 rows begins at every sudden white (steps 21 + 11k).
    for (int k = 0; k < 11; ++k) {
        // Flash 10 falls on row 21 + 110 + 23 = 154, before position 5 starts at 143 + 23 = 166,
        // so choosing among positions 2 to 4 is enough.
        const int row = 21 + 11 * k + 23;
        const int position = row < starts[3] ? 2 : row < starts[4] ? 3 : 4;
        EXPECT_EQ((row - starts[position]) % 11, 0) << k;
    }
}

// ------------------------------------------------------------------ samples

TEST(MusicSamples, EveryInstrumentUsesTheRangeAndLoopsWithoutAClick) {
    const Score score = parse_score(read_file(ORBE_SCORE_PATH));
    ASSERT_EQ(score.instruments.size(), 8u);
    for (const auto& inst : score.instruments) {
        SCOPED_TRACE(inst.name);
        const SampleData s = synthesise(inst);
        ASSERT_EQ(static_cast<int>(s.bytes.size()), inst.length_bytes);
        int peak = 0;
        for (int8_t b : s.bytes) peak = std::max(peak, std::abs(int{b}));
        EXPECT_GE(peak, 96);  // the mixer divides by the volume table: use the bytes
        EXPECT_LE(std::abs(int{s.bytes.front()}), 8);  // no click when a note starts
        if (inst.loop_bytes == 0) {
            EXPECT_EQ(s.loop_length_bytes, 0);
            EXPECT_LE(std::abs(int{s.bytes.back()}), 1);  // one-shots die away to silence
        } else {
            EXPECT_EQ(s.loop_length_bytes, inst.loop_bytes);
            EXPECT_EQ(s.loop_start_bytes + s.loop_length_bytes, inst.length_bytes);
            EXPECT_TRUE(loop_joins_smoothly(s));
        }
    }
}

TEST(MusicSamples, ALoopThatJumpsIsCaught) {
    SampleData s;
    s.bytes = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    s.loop_start_bytes = 2;
    s.loop_length_bytes = 8;  // 90 back to 20: a step of 70 against 10 inside
    EXPECT_FALSE(loop_joins_smoothly(s));
    // Start 2 and length 8 still apply. The last loop byte, -10, returns to 0: a step of 10, equal
    // to the largest step inside the loop, which still counts as smooth.
    s.bytes = {0, 0, 0, 10, 20, 10, 0, -10, -20, -10};
    EXPECT_TRUE(loop_joins_smoothly(s));
}

TEST(MusicSamples, SynthesisIsDeterministic) {
    const Score score = parse_score(read_file(ORBE_SCORE_PATH));
    // Two calls in one process must agree byte for byte, which would fail if synthesis kept
    // changing state between them.
    for (const auto& inst : score.instruments)
        EXPECT_EQ(synthesise(inst).bytes, synthesise(inst).bytes) << inst.name;
}

// ------------------------------------------------------------------ the written module

TEST(MusicModule, TheBuiltModuleHasTheLaunchersFigures) {
    const auto bytes = read_bytes(ORBE_MODULE_PATH);
    const CheckReport report = check_show_module(bytes);
    for (const auto& f : report.failures) ADD_FAILURE() << f;
    const ModuleFigures& fig = report.figures;
    // The header takes 1,084 bytes and 20 patterns of 1,024 take 20,480, which leaves 27,658 of
    // the 49,222 bytes for sample data.
    EXPECT_EQ(fig.file_bytes, 49'222u);
    EXPECT_EQ(fig.song_length, 21);
    EXPECT_EQ(fig.pattern_count, 20);
    EXPECT_EQ(fig.non_empty_samples, (std::vector<int>{1, 3, 4, 5, 6, 11, 16, 28}));
    EXPECT_EQ(fig.sample_block_units, 1'732);
    EXPECT_EQ(fig.card_addresses,
              (std::vector<uint32_t>{0, 1056, 1728, 6688, 12928, 15040, 18656, 24416}));
    EXPECT_EQ(fig.distinct_columns, 39);
    EXPECT_TRUE(fig.ends_with_b14_and_d00);
}

TEST(MusicModule, TheCheckCatchesABrokenFile) {
    const auto good = read_bytes(ORBE_MODULE_PATH);
    // The unchanged file has to pass first, otherwise the failures below would prove nothing. Each
    // case then edits its own copy, so a failed check can be traced to one change.
    ASSERT_TRUE(check_show_module(good).ok());

    auto order = good;
    order[952 + 3] = 6;  // order position 3 holds 5
    EXPECT_FALSE(check_show_module(order).ok());

    // A pattern is 1,024 bytes, a row 16 and a cell 4, so the byte edited below is the cell's
    // parameter. It is hexadecimal: 0x14 is position 20, the closing loop, and 0x13 would jump
    // back to position 19.
    auto loop = good;
    // The last pattern's B14 (pattern 19, row 63, channel 0) becomes B13.
    loop[1084 + 19 * 1024 + 63 * 16 + 3] = 0x13;
    EXPECT_FALSE(check_show_module(loop).ok());

    auto signature = good;
    signature[1081] = 'X';
    EXPECT_FALSE(check_show_module(signature).ok());

    auto sample = good;
    // Sample headers are 30 bytes each from byte 20, with the length at offset 22 as a big-endian
    // word counting 2-byte units. Setting the low byte to 2 claims 4 bytes of data that the file
    // does not hold.
    sample[20 + 30 * 1 + 22 + 1] ^= 2;  // sample 2 (empty) gets a length
    EXPECT_FALSE(check_show_module(sample).ok());

    const std::vector<uint8_t> short_file(good.begin(), good.end() - 2);
    EXPECT_FALSE(check_show_module(short_file).ok());
}

TEST(MusicModule, ColumnsCompareAfterThePeriodToNoteConversion) {
    // Two patterns: channel 0 differs only in how C-1 is spelled (906 plays as 856), so it
    // is one column; channel 1 differs only by tone portamento, which keeps raw periods, so
    // those are two columns. Channels 2 and 3 are empty in both: one more column.
    const Score score = parse_score(R"(
track a
  0 C-1 01
end
track b
  0 p906 01
end
track c
  0 C-1 01 301
end
track d
  0 p906 01 301
end
pattern 0 rows 64 : a c empty empty
pattern 1 rows 64 : b d empty empty
order 0 1
)");
    std::array<SampleSlot, SAMPLE_SLOTS> samples{};
    samples[0].data.bytes.assign(64, 0);
    const auto bytes = write_module(score, samples);
    // Columns are pooled over both patterns and the four channels: 1 for channel 0, 2 for channel
    // 1 and 1 for the blanks. Counting blanks per channel would give 5.
    EXPECT_EQ(read_figures(bytes).distinct_columns, 4);
}

}  // namespace
}  // namespace music
