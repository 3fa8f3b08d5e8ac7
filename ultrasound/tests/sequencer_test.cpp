// The UltraSound sequencer on modules made in code: what each tick leaves in the channel
// records for the timer's two stages.
#include <gtest/gtest.h>

#include <vector>

#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

using testing::FileCell;
using testing::frequency_of;
using testing::MachineFixture;
using testing::ModuleSpec;
using testing::period;

// A module loaded into a fresh player record and started; tick() runs one sequencer tick and
// then clears trigger and start offset as the apply stage does.
struct Sequencer {
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);

    // Only the load runs as a program on the machine. The ticks are then called directly by the
    // tests, with no timer involved, so each test decides exactly how many pass. The load result
    // is checked with EXPECT because the fatal ASSERT macros cannot be used in a constructor.
    explicit Sequencer(const ModuleSpec& spec) {
        bool loaded = false;
        testing::run_program(f, [&] { loaded = testing::load(f, p, spec); });
        EXPECT_TRUE(loaded);
        gus_song_start(p);
    }

    // What the tick left in one channel, copied before the fields are cleared.
    struct Seen {
        uint8_t trigger;
        uint16_t start_offset;
    };
    // Returns one channel's values but clears all the channels, so a trigger seen on a later tick
    // was set by that tick. Tests must take trigger and start offset from the return value; in the
    // record they are already zero.
    Seen tick(uint8_t channel = 0) {
        gus_sequencer_tick(p);
        Seen seen{p.channels[channel].trigger, p.channels[channel].start_offset};
        for (GusChannel& ch : p.channels) {
            ch.trigger = TRIGGER_NONE;
            ch.start_offset = 0;
        }
        return seen;
    }
    // Runs ticks and returns channel 0's frequency after each.
    std::vector<uint16_t> frequencies(int ticks) {
        std::vector<uint16_t> out;
        for (int i = 0; i < ticks; ++i) {
            tick();
            out.push_back(p.channels[0].frequency);
        }
        return out;
    }
    // Like frequencies(), this uses up the ticks it runs, so a test that needs both lists for the
    // same rows starts a second Sequencer.
    std::vector<uint8_t> triggers(int ticks) {
        std::vector<uint8_t> out;
        for (int i = 0; i < ticks; ++i) out.push_back(tick().trigger);
        return out;
    }
    const GusChannel& ch(uint8_t c = 0) const { return p.channels[c]; }
};

// One pattern, samples 1 (1000 bytes, volume 64) and 2 (finetune 15, volume 40).
ModuleSpec one_pattern() {
    ModuleSpec spec;
    spec.song_length = 1;
    spec.sample(1, 500, 64);
    // Finetune is a signed nibble, so 15 means -1: slightly flat, with slightly longer periods.
    spec.sample(2, 300, 40).finetune = 15;
    spec.cell(0, 63, 0) = FileCell{};
    return spec;
}

FileCell note(uint16_t p, uint8_t sample = 1, uint8_t effect = 0, uint8_t param = 0) {
    return FileCell{p, sample, effect, param};
}
// Period 0 and sample 0 mean that the row has no note and no sample number. For effect Eh the high
// nibble of the parameter picks the command and the low one is its value, so C3h is a cut on tick
// 3.
FileCell effect(uint8_t effect, uint8_t param) {
    return FileCell{0, 0, effect, param};
}

TEST(GusFindNoteIndex, NearestNoteTiesToTheHigher) {
    // Periods fall as notes rise: index 0 is 856, index 1 is 808 and index 12, an octave up, is
    // 428. So 850 goes to 0 and 830, which is 22 from 808 and 26 from 856, to 1. Values beyond
    // either end take the first or last index, 0 or 47.
    const std::pair<uint16_t, uint8_t> cases[] = {
        {900, 0}, {856, 0},  {850, 0},  {830, 1},  {832, 1},  // 832 lies halfway: higher note
        {808, 1}, {428, 12}, {430, 12}, {113, 35}, {60, 46}, {61, 46}, {59, 47}, {56, 47}, {1, 47}};
    for (auto [p, index] : cases) EXPECT_EQ(find_note_index(p), index) << p;
}

TEST(GusSequencer, FirstTickReadsTheFirstRowAndStartsTheNote) {
    ModuleSpec spec = one_pattern();
    // 430 is not in the table and snaps to 428.
    spec.cell(0, 0, 0) = note(430);
    Sequencer s(spec);
    EXPECT_EQ(s.tick().trigger, TRIGGER_NOTE);
    EXPECT_EQ(s.ch().period, 428);
    EXPECT_EQ(s.ch().frequency, 348);
    EXPECT_EQ(s.ch().volume, 64);
    EXPECT_EQ(s.ch().sample, 1);
    EXPECT_EQ(s.ch().sample_address, 0u);
    EXPECT_EQ(s.ch().end_offset, 1000);
    EXPECT_EQ(s.ch().voice_mode, VOICE_PLAY_ONCE);
    // Both fields already point past what was read: row is the next row to play, and
    // order_position is one more than the order now playing.
    EXPECT_EQ(s.p.song.row, 1);
    EXPECT_EQ(s.p.song.order_position, 1);
}

TEST(GusSequencer, NoteSnapsToTheSamplesFinetuneRow) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 2);
    Sequencer s(spec);
    s.tick();
    // The same note as 428, taken from the row for finetune 15.
    EXPECT_EQ(s.ch().period, 431);
    EXPECT_EQ(s.ch().frequency, frequency_of(431));
    EXPECT_EQ(s.ch().sample_address, 1024u);  // after sample 1's 1000 bytes and its copy
}

TEST(GusSequencer, RowLastsSpeedTicks) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428);
    spec.cell(0, 1, 0) = note(404, 1, 0xF, 0x03);
    spec.cell(0, 2, 0) = note(381);
    Sequencer s(spec);
    // speed 6: row 1 on the 7th tick; F03 makes it 3 ticks long
    const std::vector<uint8_t> t = s.triggers(10);
    // 2 is TRIGGER_NOTE. Row 0 starts at index 0, row 1 at 6 after six ticks, and row 2 at 9,
    // since the new speed already counts for the row that sets it.
    const std::vector<uint8_t> want = {2, 0, 0, 0, 0, 0, 2, 0, 0, 2};
    EXPECT_EQ(t, want);
}

TEST(GusSequencer, TempoGivesWholeTicksPerSecond) {
    // The rate is bpm * 2 / 5 with the fraction dropped: 127 gives 50.8 and so 50, 128 gives 51.2
    // and so 51.
    const std::pair<uint8_t, uint32_t> cases[] = {{125, 50}, {126, 50}, {127, 50},
                                                  {128, 51}, {32, 12},  {255, 102}};
    for (auto [bpm, ticks] : cases) {
        GusPlayer p;
        gus_set_tempo(p, bpm);
        uint32_t carries = 0;
        // One second of timer interrupts. The increment is ticks * 2^32 / 1024, so a second's
        // additions sum to exactly that many times 2^32 and no drift is left over.
        for (uint32_t i = 0; i < TIMER_RATE; ++i) {
            const uint32_t before = p.song.tempo_accumulator;
            p.song.tempo_accumulator += p.song.tempo_increment;
            // The 32-bit sum wraps around; a result below the old value is the carry, which stands
            // for one sequencer tick.
            if (p.song.tempo_accumulator < before) ++carries;
        }
        EXPECT_EQ(carries, ticks) << int(bpm);
        EXPECT_EQ(p.song.tempo_bpm, bpm);
    }
}

TEST(GusSequencer, FxxSetsSpeedOrTempo) {
    ModuleSpec spec = one_pattern();
    // 80h is taken as a tempo, 00h changes neither setting and 1Fh is taken as a speed.
    spec.cell(0, 0, 0) = effect(0xF, 0x80);
    spec.cell(0, 1, 0) = effect(0xF, 0x00);
    spec.cell(0, 2, 0) = effect(0xF, 0x1F);
    Sequencer s(spec);
    s.tick();
    EXPECT_EQ(s.p.song.tempo_bpm, 128);
    // 51 whole ticks a second times 2^32 / 1024 = 4194304.
    EXPECT_EQ(s.p.song.tempo_increment, 51u * 4194304u);
    // At speed 6 each group of six ticks reaches the first tick of the next row.
    for (int i = 0; i < 6; ++i) s.tick();
    EXPECT_EQ(s.p.song.tempo_bpm, 128);
    EXPECT_EQ(s.p.song.speed, 6);
    for (int i = 0; i < 6; ++i) s.tick();
    EXPECT_EQ(s.p.song.speed, 31);
    // The new speed is loaded into the countdown on the same row, not from the next one.
    EXPECT_EQ(s.p.song.tick_countdown, 31);
}

TEST(GusSequencer, NoteCutStopsThePitchFromItsTick) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 1, 0xE, 0xC3);
    // Effects from 7 on bring the pitch back to its base, but after a cut it stays 0, as the last
    // entry of the list, row 2's first tick, shows.
    spec.cell(0, 2, 0) = effect(0x7, 0x00);
    Sequencer s(spec);
    const std::vector<uint16_t> want = {348, 348, 348, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(s.frequencies(13), want);
    EXPECT_EQ(s.ch().volume, 64);  // the cut leaves the volume alone
}

TEST(GusSequencer, NoteDelayStartsTheNoteOnItsTick) {
    struct Case {
        uint8_t param;
        std::vector<uint8_t> triggers;
    };
    // The row has ticks 0 to 5. A delay of 0 starts the note at once, 3 starts it on the fourth
    // tick, and 7 is never reached, so that note does not sound on this row.
    const Case cases[] = {
        {0xD0, {2, 0, 0, 0, 0, 0}}, {0xD3, {0, 0, 0, 2, 0, 0}}, {0xD7, {0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        ModuleSpec spec = one_pattern();
        spec.cell(0, 0, 0) = note(428, 1, 0xE, c.param);
        Sequencer s(spec);
        EXPECT_EQ(s.triggers(6), c.triggers) << std::hex << int(c.param);
    }
}

TEST(GusSequencer, DelayedNoteLetsTheOldSoundPlayOnUntilItsTick) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428);
    spec.cell(0, 1, 0) = note(214, 1, 0xE, 0xD2);
    spec.cell(0, 2, 0) = effect(0xE, 0xD1);  // no note: the last one again
    Sequencer s(spec);
    // Row 1 covers indexes 6 to 11 and row 2 starts at 12, so delays of 2 and 1 fall on indexes 8
    // and 13.
    const std::vector<uint16_t> f = s.frequencies(14);
    EXPECT_EQ(f[6], 348);  // row 1: still the old pitch
    EXPECT_EQ(f[7], 348);
    // 214 is half of 428, an octave up, so the frequency about doubles from 348.
    EXPECT_EQ(f[8], 697);  // tick 2
    // Still the note of row 1, which row 2's delay starts again.
    EXPECT_EQ(s.ch().porta_target, 214);
    ModuleSpec again = spec;
    Sequencer t(again);
    const std::vector<uint8_t> tr = t.triggers(14);
    EXPECT_EQ(tr[6], TRIGGER_NONE);
    EXPECT_EQ(tr[8], TRIGGER_NOTE);
    EXPECT_EQ(tr[12], TRIGGER_NONE);
    EXPECT_EQ(tr[13], TRIGGER_NOTE);  // row 2, tick 1: 214 restarted
}

TEST(GusSequencer, RetriggerRepeatsEveryYTicks) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 1, 0xE, 0x92);
    Sequencer s(spec);
    // Ticks 0, 2 and 4; the first is the note's own start.
    const std::vector<uint8_t> want = {2, 0, 2, 0, 2, 0};
    EXPECT_EQ(s.triggers(6), want);
}

TEST(GusSequencer, ArpeggioCyclesBasePlusXPlusY) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 1, 0x0, 0x47);
    Sequencer s(spec);
    // 428 is note 12, so the parameter 47h adds 4 and 7 and gives notes 16 and 19. The tick number
    // modulo 3 picks which of the three sounds.
    const std::vector<uint16_t> want = {
        348, frequency_of(period(0, 16)), frequency_of(period(0, 19)),
        348, frequency_of(period(0, 16)), frequency_of(period(0, 19))};
    EXPECT_EQ(s.frequencies(6), want);
}

TEST(GusSequencer, ArpeggioStopsAtTheLastNote) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(period(0, 45), 1, 0x0, 0x3F);
    Sequencer s(spec);
    s.tick();
    // 45 + 3 = 48 and 45 + 15 = 60 both lie past note 47, the last in the row, and are held there
    // so that no period is read from beyond it.
    EXPECT_EQ(s.ch().arpeggio_periods[1], period(0, 47));
    EXPECT_EQ(s.ch().arpeggio_periods[2], period(0, 47));
}

TEST(GusSequencer, SlidesStayWithinTheFinetuneRow) {
    struct Case {
        uint16_t start;
        uint8_t effect, param;
        uint16_t after_five_ticks;
    };
    // The row's first tick does not slide, so a row of six ticks moves the period five times. 60 -
    // 255 would go below zero and stops at 56, the shortest period; 808 + 5 * 64 = 1128 stops at
    // 856, the longest.
    const Case cases[] = {
        {428, 0x1, 0x10, 428 - 5 * 16},
        {428, 0x2, 0x10, 428 + 5 * 16},
        {60, 0x1, 0xFF, 56},
        {808, 0x2, 0x40, 856},
    };
    for (const Case& c : cases) {
        ModuleSpec spec = one_pattern();
        spec.cell(0, 0, 0) = note(c.start, 1, c.effect, c.param);
        Sequencer s(spec);
        s.frequencies(6);
        EXPECT_EQ(s.ch().period, c.after_five_ticks) << int(c.effect) << " " << c.start;
        EXPECT_EQ(s.ch().frequency, frequency_of(c.after_five_ticks));
    }
}

TEST(GusSequencer, FineSlidesActOnTheirRow) {
    ModuleSpec spec = one_pattern();
    // E1x shortens the period once, on the row's first tick: 428 - 3 = 425. The five ticks after
    // it leave it alone, and E25 on the next row then gives 425 + 5 = 430.
    spec.cell(0, 0, 0) = note(428, 1, 0xE, 0x13);
    spec.cell(0, 1, 0) = effect(0xE, 0x25);
    Sequencer s(spec);
    s.tick();
    EXPECT_EQ(s.ch().period, 425);
    EXPECT_EQ(s.ch().frequency, frequency_of(425));
    for (int i = 0; i < 5; ++i) s.tick();
    EXPECT_EQ(s.ch().period, 425);
    s.tick();
    EXPECT_EQ(s.ch().period, 430);
    EXPECT_EQ(s.ch().frequency, frequency_of(430));
}

TEST(GusSequencer, TonePortamentoSlidesToTheTargetAndKeepsIt) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428);
    // With effect 3 the note is only a target: the sound goes on and the pitch moves towards it
    // from the row's second tick.
    spec.cell(0, 1, 0) = note(404, 0, 0x3, 0x05);
    spec.cell(0, 2, 0) = note(0, 0, 0x3, 0x00);  // the remembered speed
    Sequencer s(spec);
    s.frequencies(6);
    EXPECT_EQ(s.tick().trigger, TRIGGER_NONE);  // no restart for a portamento target
    EXPECT_EQ(s.ch().period, 428);
    EXPECT_EQ(s.ch().porta_target, 404);
    // These are ticks 1 to 5 of row 1: 423, 418, 413, 408, and then 404, because a full step to
    // 403 would overshoot the target.
    const std::vector<uint16_t> f = s.frequencies(5);
    EXPECT_EQ(f[0], frequency_of(423));
    EXPECT_EQ(f[3], frequency_of(408));
    EXPECT_EQ(f[4], frequency_of(404));
    s.frequencies(6);
    EXPECT_EQ(s.ch().period, 404);
    // The parameter 00h was replaced by the remembered speed, so later ticks find 5 in the record.
    EXPECT_EQ(s.ch().effect_param, 0x05);
}

TEST(GusSequencer, VibratoMovesThePhaseFirstAndLeavesThePeriod) {
    ModuleSpec spec = one_pattern();
    // Below the limit of 64, so that the volume slide on row 1 has room to rise.
    spec.samples[1].volume = 40;
    spec.cell(0, 0, 0) = note(428, 1, 0x4, 0x44);
    spec.cell(0, 1, 0) = effect(0x6, 0x10);
    Sequencer s(spec);
    // 44h is speed 4 and depth 4. The phase moves by 4 * 4 = 16 on each tick after the first,
    // before the sine is read, so index 1 already uses phase 16: (98 * 4) >> 7 = 3, and the
    // sounding period is 425.
    const std::vector<uint16_t> f = s.frequencies(4);
    EXPECT_EQ(f[1], frequency_of(428 - ((98 * 4) >> 7)));   // phase 16
    EXPECT_EQ(f[2], frequency_of(428 - ((180 * 4) >> 7)));  // phase 32
    EXPECT_EQ(f[3], frequency_of(428 - ((236 * 4) >> 7)));  // phase 48
    EXPECT_EQ(s.ch().period, 428);
    s.frequencies(2);  // to the end of row 0: phase 80
    s.tick();          // row 1: 6xy keeps the pitch the last tick left
    s.tick();          // phase 96, the volume up by 1
    // 6xy goes on with the remembered vibrato, as its own parameter is the volume slide. Phase 96
    // mirrors phase 32 within the half wave, so the sine is 180 again.
    EXPECT_EQ(s.ch().frequency, frequency_of(428 - ((180 * 4) >> 7)));
    EXPECT_EQ(s.ch().volume, 41);
}

TEST(GusSequencer, VibratoRaisesThePeriodInTheSecondHalfOfItsCycle) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 1, 0x4, 0x8F);
    spec.cell(0, 1, 0) = effect(0x4, 0x00);
    Sequencer s(spec);
    // speed 8 moves the phase by 32 a tick: bit 7 is set from the 4th tick on
    const std::vector<uint16_t> f = s.frequencies(7);
    EXPECT_EQ(f[4], frequency_of(428 + 0));                  // phase 128: sine 0
    // Bit 7 of the phase turns subtraction into addition and the lower bits find the sine: 160 -
    // 128 = 32 gives 180. With depth 15, 2700 >> 7 = 21, so the period becomes 449.
    EXPECT_EQ(f[5], frequency_of(428 + ((180 * 15) >> 7)));  // phase 160
    EXPECT_EQ(s.ch().effect_param, 0x8F);                    // 400 takes both memories
}

TEST(GusSequencer, PitchReturnsToTheBaseOnlyOnEffectsFrom7) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 1, 0x4, 0x44);
    spec.cell(0, 1, 0) = FileCell{};         // 000: keeps the vibrato's last pitch
    spec.cell(0, 2, 0) = effect(0xC, 0x20);  // Cxx: back to 428
    Sequencer s(spec);
    const std::vector<uint16_t> f = s.frequencies(13);
    // The row's last tick is at phase 80, where the vibrato is still away from the base. That
    // gives the checks below a pitch that differs from 348.
    EXPECT_NE(f[5], 348);
    EXPECT_EQ(f[6], f[5]);
    EXPECT_EQ(f[11], f[5]);
    EXPECT_EQ(f[12], 348);
    EXPECT_EQ(s.ch().volume, 32);
}

TEST(GusSequencer, VolumeCommands) {
    struct Case {
        FileCell cell;
        uint8_t sample_volume;
        // The volume after the row's first tick, and again after the other five.
        uint16_t after_row, after_five_ticks;
    };
    // Axy, 5xy and 6xy act on the five later ticks, so A20 gives 30 + 5 * 2 = 40. Cxx, EAx and EBx
    // act once, on the first tick. Axy ignores y when x is set, while 5xy and 6xy use the
    // difference: 12h is 1 - 2 = -1 a tick. Results are held between 0 and 64.
    const Case cases[] = {
        {note(428, 1, 0xA, 0x20), 30, 30, 40},  // Axy up by x
        {note(428, 1, 0xA, 0x03), 30, 30, 15},  // down by y
        {note(428, 1, 0xA, 0x23), 30, 30, 40},  // x first
        {note(428, 1, 0xA, 0xF0), 60, 60, 64},
        {note(428, 1, 0xA, 0x0F), 10, 10, 0},
        {note(428, 1, 0x5, 0x12), 30, 30, 25},  // x - y
        {note(428, 1, 0x6, 0x31), 30, 30, 40},
        {note(428, 1, 0xC, 0x50), 30, 64, 64},  // Cxx limited to 64
        {note(428, 1, 0xE, 0xA5), 30, 35, 35},
        {note(428, 1, 0xE, 0xB5), 3, 0, 0},
    };
    for (const Case& c : cases) {
        ModuleSpec spec = one_pattern();
        spec.samples[1].volume = c.sample_volume;
        spec.cell(0, 0, 0) = c.cell;
        Sequencer s(spec);
        s.tick();
        EXPECT_EQ(s.ch().volume, c.after_row) << int(c.cell.effect) << " " << int(c.cell.param);
        for (int i = 0; i < 5; ++i) s.tick();
        EXPECT_EQ(s.ch().volume, c.after_five_ticks)
            << int(c.cell.effect) << " " << int(c.cell.param);
    }
}

TEST(GusSequencer, PreviousVolumeIsTheVolumeAtTheStartOfTheTick) {
    ModuleSpec spec = one_pattern();
    spec.samples[1].volume = 30;
    spec.cell(0, 0, 0) = note(428, 1, 0xA, 0x20);
    Sequencer s(spec);
    s.tick();
    EXPECT_EQ(s.ch().previous_volume, 0);
    s.tick();
    // The sample's volume from the first tick; the slide to 32 comes later in this same tick.
    EXPECT_EQ(s.ch().previous_volume, 30);
    EXPECT_EQ(s.ch().volume, 32);
}

TEST(GusSequencer, SetPanSetsTheWantedPan) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 1) = effect(0xE, 0x85);
    Sequencer s(spec);
    s.tick();
    // The byte holds two pan positions: the high nibble is the one last written and the low nibble
    // the one wanted. The sequencer changes only the low one, so C5h still shows that a move is
    // due.
    EXPECT_EQ(s.ch(1).pan, 0xC5);  // written 12, wanted 5
}

TEST(GusSequencer, SampleOffsetStaysInsideTheSample) {
    // The offset is the parameter times 256. 4 * 256 = 1024 lies past the 1000 bytes of sample 1,
    // so the last byte, 999, is used.
    const std::pair<uint8_t, uint16_t> cases[] = {
        {0x02, 512}, {0x03, 768}, {0x04, 999}, {0xFF, 999}};
    for (auto [param, offset] : cases) {
        ModuleSpec spec = one_pattern();
        spec.cell(0, 0, 0) = note(428, 1, 0x9, param);
        Sequencer s(spec);
        EXPECT_EQ(s.tick().start_offset, offset) << int(param);
    }
}

TEST(GusSequencer, SampleNumberWithoutANote) {
    ModuleSpec spec = one_pattern();
    spec.cell(0, 0, 0) = note(428, 1);
    spec.cell(0, 1, 0) = FileCell{0, 2, 0, 0};
    spec.cell(0, 2, 0) = FileCell{0, 2, 0, 0};
    Sequencer s(spec);
    s.frequencies(6);
    EXPECT_EQ(s.tick().trigger, TRIGGER_SAMPLE);
    EXPECT_EQ(s.ch().previous_sample, 1);
    EXPECT_EQ(s.ch().sample, 2);
    EXPECT_EQ(s.ch().volume, 40);
    EXPECT_EQ(s.ch().sample_address, 1024u);
    // Sample 2's finetune row has 431 for this note, but without a note in the cell the period is
    // not looked up again.
    EXPECT_EQ(s.ch().period, 428);  // the pitch goes on
    s.frequencies(5);
    EXPECT_EQ(s.tick().trigger, TRIGGER_SAMPLE);
    // The trigger is the same as for a real change of sample; only comparing the two numbers tells
    // the cases apart.
    EXPECT_EQ(s.ch().previous_sample, s.ch().sample);  // the same sample: only the volume
}

TEST(GusSequencer, LoopsLongerThanTwoBytesPlayLooped) {
    struct Case {
        uint16_t loop_start_words, loop_length_words;
        uint16_t voice_mode, end_offset;
    };
    // Words are doubled to bytes: (100 + 2) * 2 = 204 and (100 + 100) * 2 = 400. (400 + 200) * 2 =
    // 1200 would pass the end of the sample and is cut to 1000. A length of one word means no
    // loop, so the sample plays once to its own end.
    const Case cases[] = {
        {0, 1, VOICE_PLAY_ONCE, 1000},  // "no loop" as trackers write it
        {100, 2, VOICE_PLAY_LOOP, 204},
        {100, 100, VOICE_PLAY_LOOP, 400},
        {400, 200, VOICE_PLAY_LOOP, 1000},  // past the end: the sample's length
    };
    for (const Case& c : cases) {
        ModuleSpec spec = one_pattern();
        spec.samples[1].loop_start_words = c.loop_start_words;
        spec.samples[1].loop_length_words = c.loop_length_words;
        spec.cell(0, 0, 0) = note(428);
        Sequencer s(spec);
        s.tick();
        EXPECT_EQ(s.ch().voice_mode, c.voice_mode) << c.loop_length_words;
        EXPECT_EQ(s.ch().end_offset, c.end_offset) << c.loop_length_words;
        EXPECT_EQ(s.ch().loop_start, c.loop_start_words * 2);
    }
}

// Orders 0, 1, 2 play patterns 0, 1, 2.
ModuleSpec three_patterns() {
    ModuleSpec spec;
    spec.song_length = 3;
    spec.order[0] = 0;
    spec.order[1] = 1;
    spec.order[2] = 2;
    spec.sample(1, 500, 64);
    spec.cell(2, 63, 0) = FileCell{};
    return spec;
}

// The order position and row of each row tick, for `rows` rows at speed 1.
std::vector<std::pair<int, int>> walk(Sequencer& s, int rows) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < rows; ++i) {
        // Speed and countdown are forced before every tick, so each tick reads a new row whatever
        // speed the song has set.
        s.p.song.speed = 1;
        s.p.song.tick_countdown = 1;
        s.tick();
        // Both fields are one ahead of the row just read, hence the two subtractions.
        out.push_back({int(s.p.song.order_position) - 1, int(s.p.song.row) - 1});
    }
    return out;
}

TEST(GusSequencer, PositionJumpWithBreakStartsTheOrderAtRowZero) {
    ModuleSpec spec = three_patterns();
    // Both commands stand on one row in different channels. They must make a single move, to order
    // 2 at row 0; if the break also stepped on by one order, the song would run past its end.
    spec.cell(0, 1, 1) = effect(0xB, 0x02);
    spec.cell(0, 1, 2) = effect(0xD, 0x00);
    Sequencer s(spec);
    const auto w = walk(s, 3);
    EXPECT_EQ(s.p.song.row, 1);
    EXPECT_EQ(s.p.song.order_position, 3);
    EXPECT_EQ(w[2], std::make_pair(2, 0));
}

TEST(GusSequencer, PatternBreakStartsTheNextOrderAtItsRow) {
    ModuleSpec spec = three_patterns();
    // The digits are read as decimal: 3 * 10 + 2 = row 32, not 50.
    spec.cell(0, 0, 1) = effect(0xD, 0x32);
    spec.cell(1, 32, 0) = note(428);
    Sequencer s(spec);
    const auto w = walk(s, 2);
    EXPECT_EQ(w[1], std::make_pair(1, 32));
    EXPECT_EQ(s.ch().period, 428);
}

TEST(GusSequencer, BreakRowAbove63PlaysOneRowThenMovesOn) {
    ModuleSpec spec = three_patterns();
    // 5 * 10 + 15 = 65, past the last row, 63.
    spec.cell(0, 0, 1) = effect(0xD, 0x5F);  // 65
    Sequencer s(spec);
    s.tick();
    // The row with the break only notes the target; the move is made when the next row is due.
    EXPECT_EQ(s.p.song.break_row, 65);
    const auto w = walk(s, 2);
    EXPECT_EQ(w[0], std::make_pair(1, 65));
    EXPECT_EQ(w[1], std::make_pair(2, 0));
}

TEST(GusSequencer, BreakParameterFrom64hIsTakenAs63h) {
    // The limit applies to the parameter, not to the row it gives: 5Fh is below 64h and passes as
    // 65, while FFh becomes 63h and so 63. 0Ah gives 0 * 10 + 10 = 10.
    const std::pair<uint8_t, uint16_t> cases[] = {{0x63, 63}, {0x64, 63}, {0xFF, 63},
                                                  {0x5F, 65}, {0x19, 19}, {0x0A, 10}};
    for (auto [param, row] : cases) {
        ModuleSpec spec = three_patterns();
        spec.cell(0, 0, 1) = effect(0xD, param);
        Sequencer s(spec);
        s.tick();
        EXPECT_EQ(s.p.song.break_row, row) << std::hex << int(param);
    }
}

TEST(GusSequencer, WrapToTheRestartPositionResetsSpeedAndTempo) {
    ModuleSpec spec = three_patterns();
    spec.song_length = 2;
    spec.restart = 1;
    spec.cell(0, 0, 0) = effect(0xF, 0x03);
    spec.cell(0, 1, 0) = effect(0xF, 0xA0);
    spec.cell(0, 2, 0) = effect(0xD, 0x00);
    spec.cell(1, 0, 0) = effect(0xD, 0x00);
    Sequencer s(spec);
    for (int i = 0; i < 3 * 3; ++i) s.tick();  // rows 0 to 2 of order 0, at speed 3
    EXPECT_EQ(s.p.song.tempo_bpm, 160);
    for (int i = 0; i < 3; ++i) s.tick();  // order 1, row 0
    EXPECT_EQ(s.p.song.order_position, 2);
    // Order 1 was the last and its break leads past the end. The restart position lies inside the
    // song, so playing goes on there with speed and tempo back at 6 and 125, and no end is
    // reported.
    s.tick();  // past the end: back to order 1
    EXPECT_EQ(s.p.song.order_position, 2);
    EXPECT_EQ(s.p.song.speed, 6);
    EXPECT_EQ(s.p.song.tick_countdown, 6);
    EXPECT_EQ(s.p.song.tempo_bpm, 125);
    EXPECT_EQ(s.p.song.tempo_accumulator, 0u);
    EXPECT_EQ(s.p.song.song_end, 0);
}

TEST(GusSequencer, RunningOutWithoutAValidRestartEndsTheSong) {
    ModuleSpec spec = three_patterns();
    spec.song_length = 1;
    spec.restart = 127;
    spec.cell(0, 0, 0) = effect(0xD, 0x00);
    Sequencer s(spec);
    s.tick();
    // Skips the rest of the six-tick row, so the next tick looks for a row past the end at once.
    s.p.song.tick_countdown = 1;
    s.tick();
    // Restart 127 is not a position in a song of one order, so the end is flagged and order 0 is
    // taken instead.
    EXPECT_EQ(s.p.song.song_end, SONG_END);
    EXPECT_EQ(s.p.song.order_position, 1);  // order 0 again, and sequencing goes on
}

TEST(GusSequencer, TheLastRowPlaysWholeAtItsOwnSpeedBeforeTheEndOrTheWrap) {
    // Row 1 of the only pattern is the last: it starts a note, sets speed 31 and breaks.
    for (uint8_t restart : {uint8_t(0), uint8_t(127)}) {
        ModuleSpec spec = one_pattern();
        spec.restart = restart;
        spec.cell(0, 1, 0) = note(428, 1, 0xF, 0x1F);
        spec.cell(0, 1, 1) = effect(0xD, 0x00);
        Sequencer s(spec);
        s.tick();                              // row 0
        // Five ticks finish row 0 and the sixth reads row 1.
        for (int i = 0; i < 6; ++i) s.tick();  // row 1, tick 0
        EXPECT_EQ(s.ch().frequency, frequency_of(428));
        // Ticks 1 to 30 of the 31. The reset to speed 6 and the end flag must wait until the row
        // is over, or its note would be cut short. ASSERT stops at the first bad tick instead of
        // reporting each one.
        for (int i = 1; i < 31; ++i) {
            s.tick();
            ASSERT_EQ(s.p.song.song_end, 0) << int(restart) << " tick " << i;
            ASSERT_EQ(s.p.song.speed, 31) << int(restart) << " tick " << i;
            ASSERT_EQ(s.ch().frequency, frequency_of(428)) << i;
        }
        s.tick();  // the row after it is due
        // Only the song without a valid restart reports its end, but both go back to the starting
        // speed and tempo.
        EXPECT_EQ(s.p.song.song_end, restart == 127 ? SONG_END : 0) << int(restart);
        EXPECT_EQ(s.p.song.speed, 6);
        EXPECT_EQ(s.p.song.tempo_bpm, 125);
    }
}

}  // namespace
}  // namespace ultrasound
