// The sequencer on small modules: each case is a table of cells and the states it must leave
// after given calls of sequencer_tick. Calls are counted from the song's start; at speed 6
// row r, tick t is call 6 + 6r + t (the first five calls only run per-tick effects).
#include "mixer/sequencer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mixer/tempo.h"
#include "mixer/testing/direct_module.h"
#include "mixer/tests/sequencer_cells.h"

namespace mixer {
namespace {

using namespace sequencer_cells;

using testing::DirectModule;
using testing::ModuleSpec;

// The values double as indexes into the table in field_name, so a new entry needs its name at the
// same place there and a branch in field_value.
enum class Field {
    // Read from the voice, while PERIOD is the channel's own value. The two part during arpeggio,
    // vibrato and glissando, which change what sounds and leave the period as the base to return
    // to.
    PITCH,
    PERIOD,
    VOLUME,
    // What tremolo changes. VOLUME stays at the level the tremolo swings around.
    OUTPUT_VOLUME,
    FINETUNE,
    PORTA_TARGET,
    POSITION,
    END,
    LOOP_START,
    LOOP_END,
    DATA_OF_SAMPLE,  // the voice plays sample n's data (0 = silent)
    ROW,
    SONG_POSITION,
    TICK,
    SPEED,
    BPM,
    INCREMENT,
    STATE,
    WRAPS,
};

// One check: after `call` ticks in total, `field` must equal `value`. For song-wide fields such as
// ROW or BPM field_value ignores the channel, and the tables put 0 there unless they have reason
// not to.
struct Expect {
    int call;
    uint8_t channel;
    Field field;
    int value;
};

// One module and what it must do. The start order comes last with a default, so a case that begins
// at position 0 can leave it out.
struct Case {
    const char* name;
    // Runs after add_samples, so it can count on samples 1 to 5 and may also change the song
    // length, the order or the restart.
    std::function<void(ModuleSpec&)> cells;
    std::vector<Expect> expects;
    uint8_t start_order = 0;
};

// Brings the checked state down to one int, so that a single table type can hold checks on the
// voice, the channel, the song and the player alike.
int field_value(const Playback& p, uint8_t c, Field f) {
    const ChannelState& ch = p.channels[c];
    const MixVoice& v = p.voices[c];
    switch (f) {
        case Field::PITCH:
            return v.pitch;
        case Field::PERIOD:
            return ch.period;
        case Field::VOLUME:
            return ch.volume;
        case Field::OUTPUT_VOLUME:
            return ch.output_volume;
        case Field::FINETUNE:
            return ch.finetune;
        case Field::PORTA_TARGET:
            return ch.porta_target;
        case Field::POSITION:
            return v.position;
        case Field::END:
            return v.end;
        case Field::LOOP_START:
            return v.loop_start;
        case Field::LOOP_END:
            return v.loop_end;
        case Field::DATA_OF_SAMPLE:
            // A silent voice must be told apart first, because 0 is the expected value for silence
            // and sample numbers start at 1.
            if (v.data == nullptr) return 0;
            for (int s = 1; s <= SAMPLE_COUNT; ++s) {
                // The voice holds a pointer and no sample number, so the number is found by
                // comparing start addresses. Samples without data are passed over, so they can't
                // be taken for the one that plays.
                if (p.module.samples[s].length != 0 && p.module.samples[s].data == v.data) return s;
            }
            // The voice points at data that starts no sample. No sample number is -1, so a check
            // for one fails here and doesn't pass as silence.
            return -1;
        case Field::ROW:
            return p.song.row;
        case Field::SONG_POSITION:
            return p.song.song_position;
        case Field::TICK:
            return p.song.tick;
        case Field::SPEED:
            return p.song.speed;
        case Field::BPM:
            return p.tempo_bpm;
        case Field::INCREMENT:
            // The shift drops the fraction and leaves whole ticks. The tables expect 50 at 125 BPM
            // and 60 at 150, which is BPM * 2 / 5, but 30 at 32 BPM, where that formula would give
            // only 12.
            return int(p.tempo_increment >> 22);  // ticks per second
        case Field::STATE:
            return p.player_state;
        case Field::WRAPS:
            return int(p.song_wraps);
    }
    // Reached only by a value outside the enumeration, as the switch returns for all of its cases.
    return -1;
}

const char* field_name(Field f) {
    // In the order of Field, since the lookup below is by plain index with no range check.
    static const char* const names[] = {"pitch",
                                        "period",
                                        "volume",
                                        "output_volume",
                                        "finetune",
                                        "porta_target",
                                        "position",
                                        "end",
                                        "loop_start",
                                        "loop_end",
                                        "data_of_sample",
                                        "row",
                                        "song_position",
                                        "tick",
                                        "speed",
                                        "bpm",
                                        "ticks_per_second",
                                        "state",
                                        "wraps"};
    return names[int(f)];
}

class SequencerCases : public ::testing::TestWithParam<Case> {};

// Builds the module in memory, starts the song and walks the expectations, ticking only as far as
// the next one needs. No mixer runs between the ticks, so a voice's position is where the
// sequencer last put it and doesn't advance with time.
TEST_P(SequencerCases, LeavesTheExpectedStates) {
    const Case& c = GetParam();
    ModuleSpec spec;
    // Must come before the case's own cells, which refer to these samples by number.
    add_samples(spec);
    c.cells(spec);
    DirectModule direct;
    Playback p{};
    // Fills the playback state from the spec, so both the samples and the cells have to be
    // complete by now, and the song can start only afterwards.
    direct.build(spec, p);
    // Set by hand, because the test drives the sequencer directly and doesn't go through
    // player_start.
    p.player_state = PLAYER_RUNNING;
    song_start(p, c.start_order);
    int calls = 0;
    for (const Expect& e : c.expects) {
        // Ticks can't be taken back: an expectation for an earlier call would otherwise be
        // compared silently with a later state.
        ASSERT_GE(e.call, calls) << "expectations must be in call order";
        // Expectations with the same call number run no tick between them, so they all look at one
        // and the same state.
        while (calls < e.call) {
            sequencer_tick(p);
            ++calls;
        }
        // A failed check doesn't stop the case, so one run shows all the fields that went wrong.
        EXPECT_EQ(field_value(p, e.channel, e.field), e.value)
            << field_name(e.field) << " of channel " << int(e.channel) << " after call " << e.call;
    }
}

// GoogleTest builds the test's name from this, so case names must be unique and hold only letters,
// digits and underscores.
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
    return param_info.param.name;
}

// Each entry is a name, the cells, the expectations and, in a few, the start order. ROW is the row
// to be read next, not the one playing: after call 6 has read row 0 it is already 1, unless a
// break, jump, loop or delay holds or moves it.
const Case CASES[] = {
    // ---- when rows are read ----
    {"FirstRowOnTheSixthCall",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1); },
     {{5, 0, Field::PITCH, 0},
      {5, 0, Field::DATA_OF_SAMPLE, 0},
      {5, 0, Field::TICK, 5},
      {6, 0, Field::PITCH, C2},
      {6, 0, Field::DATA_OF_SAMPLE, 1},
      {6, 0, Field::OUTPUT_VOLUME, 64},
      {6, 0, Field::END, 2000},
      {6, 0, Field::TICK, 0},
      {6, 0, Field::ROW, 1}}},
    {"FinetuneFifteenPlaysC2At431",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 3); },
     {{6, 0, Field::PITCH, 431}, {6, 0, Field::FINETUNE, 15}}},
    {"E5yFinetuneAppliesBeforeTheLookup",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0xE, 0x5F); },
     {{6, 0, Field::PITCH, 431}, {6, 0, Field::FINETUNE, 15}}},

    // ---- portamento ----
    {"PortamentoUpStopsAt113",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(120, 1, 0x1, 0x0A); },
     {{6, 0, Field::PITCH, 120}, {7, 0, Field::PITCH, 113}, {8, 0, Field::PITCH, 113}}},
    {"PortamentoDownNeverPasses856",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(808, 1, 0x2, 0x28); },
     {{7, 0, Field::PITCH, 848}, {8, 0, Field::PITCH, 856}, {9, 0, Field::PERIOD, 856}}},
    {"FinePortamentoOnTickZeroOnlyThenTheMaskIsWide",
     [](ModuleSpec& s) {
         // E13 takes 3 off once: 428 - 3 = 425, still the same at the row's last tick.
         s.cell(0, 0, 0) = cell(C2, 1, 0xE, 0x13);
         // The parameter 13h is 19 here, not 3. The slide runs on ticks 1 to 5, so the row goes
         // from 425 to 406 and ends at 425 - 5 * 19 = 330.
         s.cell(0, 1, 0) = cell(0, 0, 0x1, 0x13);
         // E24 adds 4 on tick 0 only: 330 + 4 = 334, which the expectations write as 406 - 19 * 4
         // + 4.
         s.cell(0, 2, 0) = cell(0, 0, 0xE, 0x24);
     },
     {{6, 0, Field::PITCH, 425},
      {11, 0, Field::PITCH, 425},
      {at(1, 1), 0, Field::PITCH, 406},  // 1xx takes all of 13h
      {at(2, 0), 0, Field::PITCH, 406 - 19 * 4 + 4},
      {at(2, 5), 0, Field::PITCH, 406 - 19 * 4 + 4}}},
    {"TonePortamentoSlidesDownToItsTarget",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1);
         // With effect 3 the note is a target and the old pitch goes on sounding at tick 0. At 16
         // a tick it runs 428, 412, 396, and the next step would give 380, so it stops at 381 and
         // clears the target.
         s.cell(0, 1, 0) = cell(D2, 0, 0x3, 0x10);
     },
     {{at(1, 0), 0, Field::PORTA_TARGET, D2},
      {at(1, 0), 0, Field::PITCH, C2},
      {at(1, 1), 0, Field::PITCH, 412},
      {at(1, 2), 0, Field::PITCH, 396},
      {at(1, 3), 0, Field::PITCH, D2},
      {at(1, 3), 0, Field::PORTA_TARGET, 0},
      {at(1, 5), 0, Field::PITCH, D2}}},
    {"TonePortamentoToTheSamePeriodClearsTheTarget",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1);
         // The target equals the current period, so there is nothing to slide to and it is 0 from
         // tick 0 on.
         s.cell(0, 1, 0) = cell(C2, 0, 0x3, 0x10);
     },
     {{at(1, 0), 0, Field::PORTA_TARGET, 0},
      {at(1, 1), 0, Field::PITCH, C2},
      {at(1, 5), 0, Field::PERIOD, C2}}},
    {"TonePortamentoWithNegativeFinetuneTargetsOneEntryLower",
     [](ModuleSpec& s) {
         // Sample 3 has finetune 15 (-1), so this C2 sounds at 431.
         s.cell(0, 0, 0) = cell(C2, 3);
         // No sample number, so the finetune of row 0 still holds. The cell says 404 but the
         // target becomes 407, and the first step of 1 goes from 431 to 430.
         s.cell(0, 1, 0) = cell(404, 0, 0x3, 0x01);
     },
     {{at(1, 0), 0, Field::PORTA_TARGET, 407}, {at(1, 1), 0, Field::PITCH, 430}}},
    {"GlissandoRoundsThePitchButNotThePeriod",
     [](ModuleSpec& s) {
         // E31 turns glissando on for the slide in the next row.
         s.cell(0, 0, 0) = cell(C2, 1, 0xE, 0x31);
         // The period slides by 5 as usual: 423 after one tick, 403 after five. The pitch goes to
         // the next table note at or below it, not to the nearest: 423 sounds as 404 although 428
         // is closer, and 403 as 381.
         s.cell(0, 1, 0) = cell(D2, 0, 0x3, 0x05);
     },
     {{at(1, 1), 0, Field::PERIOD, 423},
      {at(1, 1), 0, Field::PITCH, 404},
      {at(1, 5), 0, Field::PERIOD, 403},
      {at(1, 5), 0, Field::PITCH, D2}}},
    {"TonePortamentoAndVolumeSlideKeepsTheSpeed",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1);
         // Five steps of 4 take the period from 428 to 408. The target is not reached, so the next
         // row has something left to slide.
         s.cell(0, 1, 0) = cell(D2, 0, 0x3, 0x04);
         // The 02 is a volume slide and must not replace the slide speed: the pitch still falls by
         // 4 a tick, 408 to 388, while the volume falls by 2 a tick, 64 to 54. Neither moves on
         // tick 0.
         s.cell(0, 2, 0) = cell(0, 0, 0x5, 0x02);
     },
     {{at(1, 5), 0, Field::PITCH, 408},
      {at(2, 0), 0, Field::PITCH, 408},
      {at(2, 5), 0, Field::PITCH, 388},
      {at(2, 5), 0, Field::OUTPUT_VOLUME, 54}}},

    // ---- arpeggio ----
    {"ArpeggioCyclesThreeNotes",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0x0, 0x47); },
     {{6, 0, Field::PITCH, C2},
      {7, 0, Field::PITCH, E2},
      {8, 0, Field::PITCH, G2},
      {9, 0, Field::PITCH, C2},
      {10, 0, Field::PITCH, E2},
      {10, 0, Field::PERIOD, C2}}},
    {"ArpeggioPastTheTableStaysOnTheLastNote",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(60, 1, 0x0, 0xF1); },
     {{6, 0, Field::PITCH, 60}, {7, 0, Field::PITCH, 56}, {8, 0, Field::PITCH, 56}}},
    {"CxxAfterAnArpeggioKeepsItsLastPitch",
     [](ModuleSpec& s) {
         // The offsets follow the tick modulo 3, so the row ends at tick 5 on the third note, 7
         // semitones up.
         s.cell(0, 0, 0) = cell(C2, 1, 0x0, 0x47);
         // This effect sets the volume and doesn't touch the pitch, so G2 is left sounding for the
         // whole row.
         s.cell(0, 1, 0) = cell(0, 0, 0xC, 0x20);
         // Even an empty cell puts the pitch back to the channel's period, which the arpeggio
         // never changed.
         s.cell(0, 2, 0) = cell(0, 0, 0x0, 0x00);
     },
     {{at(0, 5), 0, Field::PITCH, G2},
      {at(1, 0), 0, Field::PITCH, G2},
      {at(1, 0), 0, Field::OUTPUT_VOLUME, 32},
      {at(1, 5), 0, Field::PITCH, G2},
      {at(2, 0), 0, Field::PITCH, C2}}},

    // ---- vibrato and tremolo ----
    {"VibratoRaisesThePeriodInItsFirstHalf",
     [](ModuleSpec& s) {
         // Speed 4, depth 8. The phase moves by 4 after each of ticks 1 to 5, so they use phases
         // 0, 4, 8, 12 and 16, with the peak of 443 at the last.
         s.cell(0, 0, 0) = cell(C2, 1, 0x4, 0x48);
         // Effect 6 goes on with the old speed, depth and phase and uses its parameter for the
         // volume. Phase 20 is just past the peak, hence 442; a restarted phase would give 428.
         s.cell(0, 1, 0) = cell(0, 0, 0x6, 0x01);
     },
     {{7, 0, Field::PITCH, C2},  // phase 0 is the lower half: 428 - 0
      {8, 0, Field::PITCH, 434},
      {9, 0, Field::PITCH, 439},
      {11, 0, Field::PITCH, 443},
      {at(1, 1), 0, Field::PITCH, 442},
      {at(1, 1), 0, Field::OUTPUT_VOLUME, 63},
      {at(1, 1), 0, Field::PERIOD, C2}}},
    {"TremoloLowersTheVolumeInItsFirstHalf",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0x7, 0x48); },
     {{7, 0, Field::OUTPUT_VOLUME, 64},
      {8, 0, Field::OUTPUT_VOLUME, 52},
      {9, 0, Field::OUTPUT_VOLUME, 42},
      {9, 0, Field::VOLUME, 64}}},
    {"RampTremoloAtPhaseZeroAddsItsFullDepth",
     [](ModuleSpec& s) {
         // Selects the ramp for tremolo. No tremolo runs in this row, so the phase is still 0 when
         // the next one starts.
         s.cell(0, 0, 0) = cell(C2, 4, 0xE, 0x71);
         // Speed 4, depth 4 on sample 4's volume of 48. Phase 0 adds 15 for 63, and phase 4
         // already takes 2 away for 46.
         s.cell(0, 1, 0) = cell(0, 0, 0x7, 0x44);
     },
     {{at(1, 1), 0, Field::OUTPUT_VOLUME, 63}, {at(1, 2), 0, Field::OUTPUT_VOLUME, 46}}},
    {"ANewNoteResetsTheVibratoPhase",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1, 0x4, 0x48);
         // The parameter 00 keeps speed 4 and depth 8, but the note sets the phase back to 0, so
         // ticks 1 and 2 repeat the 428 and 434 of row 0.
         s.cell(0, 1, 0) = cell(C2, 0, 0x4, 0x00);
     },
     {{at(1, 1), 0, Field::PITCH, C2}, {at(1, 2), 0, Field::PITCH, 434}}},
    {"VibratoWaveformWithBit2KeepsThePhase",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1, 0x4, 0x48);
         // Waveform 4 is the same sine with bit 2 set. No vibrato runs in this row, so the phase
         // waits at 20.
         s.cell(0, 1, 0) = cell(0, 0, 0xE, 0x44);
         // The same cell as in the case before, but now the note leaves the phase alone: tick 1
         // uses phase 20 and gives 442, not 428.
         s.cell(0, 2, 0) = cell(C2, 0, 0x4, 0x00);
     },
     {{at(2, 1), 0, Field::PITCH, 442}}},

    // ---- volume ----
    {"SetVolumeIsCappedAt64",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0xC, 0x50); },
     {{6, 0, Field::VOLUME, 64}, {6, 0, Field::OUTPUT_VOLUME, 64}}},
    {"VolumeSlideUpWinsOverDown",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 4, 0xA, 0x21); },
     {{7, 0, Field::OUTPUT_VOLUME, 50}, {11, 0, Field::OUTPUT_VOLUME, 58}}},
    {"FineVolumeUpAndDownOnTickZeroOnly",
     [](ModuleSpec& s) {
         // Both channels start from sample 4's volume of 48: EA5 makes it 53 and EB5 43. Tick 5 is
         // checked too, as a slide on the later ticks would show there.
         s.cell(0, 0, 0) = cell(C2, 4, 0xE, 0xA5);
         s.cell(0, 0, 1) = cell(C2, 4, 0xE, 0xB5);
     },
     {{6, 0, Field::OUTPUT_VOLUME, 53},
      {6, 1, Field::OUTPUT_VOLUME, 43},
      {11, 0, Field::OUTPUT_VOLUME, 53},
      {11, 1, Field::OUTPUT_VOLUME, 43}}},
    {"NoteCutAtTickThree",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0xE, 0xC3); },
     {{8, 0, Field::OUTPUT_VOLUME, 64}, {9, 0, Field::OUTPUT_VOLUME, 0}, {9, 0, Field::VOLUME, 0}}},
    {"NoteCutPastTheRowDoesNothing",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0xE, 0xC7); },
     {{11, 0, Field::OUTPUT_VOLUME, 64}, {12, 0, Field::OUTPUT_VOLUME, 64}}},

    // ---- samples and positions ----
    {"SampleNumberAloneTakesVolumeAndLoopButKeepsTheSound",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1);
         // Without a note the voice keeps sample 1's data and pitch, and takes volume 40 and the
         // loop 200..600 from sample 2.
         s.cell(0, 1, 0) = cell(0, 2);
     },
     {{at(1, 0), 0, Field::DATA_OF_SAMPLE, 1},
      {at(1, 0), 0, Field::OUTPUT_VOLUME, 40},
      {at(1, 0), 0, Field::LOOP_START, 200},
      {at(1, 0), 0, Field::LOOP_END, 600},
      {at(1, 0), 0, Field::END, 600},  // the current pass ends at the new loop end
      {at(1, 0), 0, Field::PITCH, C2}}},
    {"SampleNumberAloneWithALoopBeyondThePlayingDataIsKeptInside",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 4);
         // Sample 5 loops at 2,000..3,000, but the voice still plays the 1,000 bytes of sample 4.
         // A loop out there would send the mixer past the data, so the voice gets none and keeps
         // its end.
         s.cell(0, 1, 0) = cell(0, 5);
         // The note alone plays the sample number remembered from row 1. The first pass runs to
         // the sample's full 4,000 bytes, and only then does the loop apply.
         s.cell(0, 2, 0) = cell(C2);
     },
     {{at(1, 0), 0, Field::DATA_OF_SAMPLE, 4},
      {at(1, 0), 0, Field::END, 1000},
      {at(1, 0), 0, Field::LOOP_END, 0},
      {at(1, 0), 0, Field::LOOP_START, 0},
      {at(2, 0), 0, Field::DATA_OF_SAMPLE, 5},
      {at(2, 0), 0, Field::END, 4000},
      {at(2, 0), 0, Field::LOOP_START, 2000},
      {at(2, 0), 0, Field::LOOP_END, 3000}}},
    {"SampleOffsetWithoutANoteMovesWithinThePlayingSound",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1);
         // The offset counts in units of 256 bytes: 4 * 256 = 1,024, inside the 2,000 bytes of
         // sample 1.
         s.cell(0, 1, 0) = cell(0, 0, 0x9, 0x04);
         // The parameter 00 repeats the last offset. It is counted from the start of the sample:
         // added to the position it would give 2,048, past the end.
         s.cell(0, 2, 0) = cell(0, 0, 0x9, 0x00);
     },
     {{at(1, 0), 0, Field::POSITION, 1024},
      {at(1, 0), 0, Field::DATA_OF_SAMPLE, 1},
      {at(2, 0), 0, Field::POSITION, 1024}}},
    {"SampleOffsetPastTheEndEndsTheNote",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(C2, 1, 0x9, 0x08); },
     {{6, 0, Field::POSITION, 2000}, {6, 0, Field::END, 2000}, {6, 0, Field::LOOP_END, 0}}},
    {"NoteDelayEndsThePlayingSoundAtTickZero",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 1);
         // The new note waits for tick 3. Until then the voice keeps sample 1 and its pitch, but
         // stands at its end without a loop, so the mixer has nothing left to play.
         s.cell(0, 1, 0) = cell(D2, 4, 0xE, 0xD3);
     },
     {{at(1, 0), 0, Field::DATA_OF_SAMPLE, 1},
      {at(1, 0), 0, Field::POSITION, 2000},
      {at(1, 0), 0, Field::END, 2000},
      {at(1, 0), 0, Field::PITCH, C2},
      {at(1, 2), 0, Field::POSITION, 2000},
      {at(1, 3), 0, Field::DATA_OF_SAMPLE, 4},
      {at(1, 3), 0, Field::POSITION, 0},
      {at(1, 3), 0, Field::END, 1000},
      {at(1, 3), 0, Field::PITCH, D2}}},
    {"NoteDelayOnALoopedSoundLetsItGoOnWithItsLoop",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(C2, 2);
         // The position goes to the end here as well, but the loop stays set, so the mixer would
         // jump from there to 200 and keep sounding. At tick 3 the note starts sample 2 again from
         // 0.
         s.cell(0, 1, 0) = cell(D2, 0, 0xE, 0xD3);
     },
     {{at(1, 0), 0, Field::POSITION, 2000},
      {at(1, 0), 0, Field::LOOP_START, 200},
      {at(1, 0), 0, Field::LOOP_END, 600},
      {at(1, 3), 0, Field::POSITION, 0},
      {at(1, 3), 0, Field::END, 2000},
      {at(1, 3), 0, Field::LOOP_END, 600}}},

    // ---- speed and tempo ----
    {"SetSpeedAndTempo",
     [](ModuleSpec& s) {
         // The parameter 0 changes neither speed nor tempo; a speed of 0 would leave a row without
         // ticks.
         s.cell(0, 0, 0) = cell(0, 0, 0xF, 0x00);
         // 1Fh is the largest speed and 20h the smallest tempo. Both stand in one row to show that
         // the second doesn't overwrite the first. The row then lasts 31 ticks, and row 2 is read
         // 31 calls later.
         s.cell(0, 1, 0) = cell(0, 0, 0xF, 0x1F);
         s.cell(0, 1, 1) = cell(0, 0, 0xF, 0x20);
     },
     {{at(0, 0), 0, Field::SPEED, 6},
      {at(0, 0), 0, Field::BPM, 125},
      {at(1, 0), 0, Field::SPEED, 31},
      {at(1, 0), 0, Field::BPM, 32},
      {at(1, 0), 0, Field::INCREMENT, 30},
      {at(1, 0) + 30, 0, Field::TICK, 30},
      {at(1, 0) + 31, 0, Field::ROW, 3}}},

    // ---- pattern flow ----
    {"PatternBreakAbove63StartsTheNextPatternAtRowZero",
     [](ModuleSpec& s) {
         s.song_length = 2;
         s.order[1] = 1;
         // The digits are read as decimal: 7 * 10 + 5 = 75, which is no row of a pattern, so the
         // break goes to row 0.
         s.cell(0, 0, 0) = cell(0, 0, 0xD, 0x75);
     },
     {{6, 0, Field::SONG_POSITION, 1}, {6, 0, Field::ROW, 0}}},
    {"PatternBreakD32StartsAtRow32",
     [](ModuleSpec& s) {
         s.song_length = 2;
         s.order[1] = 1;
         // Decimal again: row 32, where reading it as hexadecimal would give 50.
         s.cell(0, 0, 0) = cell(0, 0, 0xD, 0x32);
         // A note at the target, on another channel, shows that call 12 really reads this row and
         // that not just the counter is right.
         s.cell(1, 32, 1) = cell(C2, 1);
     },
     {{6, 0, Field::SONG_POSITION, 1}, {6, 0, Field::ROW, 32}, {12, 1, Field::PITCH, C2}}},
    {"PositionJumpB00GoesToPositionZero",
     [](ModuleSpec& s) {
         s.song_length = 8;
         // Starts at position 3. A jump back to 0 is not the end of the song, so the wrap count
         // stays 0.
         s.cell(0, 0, 0) = cell(0, 0, 0xB, 0x00);
     },
     {{6, 0, Field::SONG_POSITION, 0}, {6, 0, Field::ROW, 0}, {6, 0, Field::WRAPS, 0}},
     3},
    {"PositionJumpCountsModulo128",
     [](ModuleSpec& s) {
         s.song_length = 8;
         // 85h is 133, and 133 - 128 = 5.
         s.cell(0, 0, 0) = cell(0, 0, 0xB, 0x85);
     },
     {{6, 0, Field::SONG_POSITION, 5}}},
    {"ThePositionAfter127IsZero",
     [](ModuleSpec& s) {
         s.song_length = 128;
         // The break moves from 127 to 128, which counts as 0. That is below the song length, so
         // it is no wrap either.
         s.cell(0, 0, 0) = cell(0, 0, 0xD, 0x00);
     },
     {{6, 0, Field::SONG_POSITION, 0}, {6, 0, Field::WRAPS, 0}},
     127},
    {"PositionJumpDoesNotChangeTheCellsOfLaterChannels",
     [](ModuleSpec& s) {
         s.song_length = 2;
         s.order[1] = 1;
         // The position may move only after the whole row is read: channel 1 must still get C2
         // from pattern 0 in this call, and D2 from pattern 1 at call 12.
         s.cell(0, 0, 0) = cell(0, 0, 0xB, 0x01);
         s.cell(0, 0, 1) = cell(C2, 1);
         s.cell(1, 0, 1) = cell(D2, 1);
     },
     {{6, 1, Field::PITCH, C2},
      {6, 0, Field::SONG_POSITION, 1},
      {6, 0, Field::ROW, 0},
      {12, 1, Field::PITCH, D2}}},
    {"PatternBreakAndJumpInOneRow",
     [](ModuleSpec& s) {
         s.song_length = 4;
         s.cell(0, 0, 0) = cell(0, 0, 0xB, 0x02);
         // The jump gives the position and the break the row. The break must not add a position of
         // its own, which would end at 3.
         s.cell(0, 0, 1) = cell(0, 0, 0xD, 0x10);
     },
     {{6, 0, Field::SONG_POSITION, 2}, {6, 0, Field::ROW, 10}}},
    {"TheSongWrapsToTheRestartAfterItsLastRowAndResetsSpeedAndTempo",
     [](ModuleSpec& s) {
         s.song_length = 2;
         s.order[1] = 1;
         s.cell(0, 0, 0) = cell(0, 0, 0xD, 0x00);
         // At speed 3 this last row takes calls 12 to 14, so the restart row is due at call 15.
         s.cell(1, 0, 0) = cell(0, 0, 0xF, 0x03);
         // 96h is 150 BPM, or 60 ticks per second.
         s.cell(1, 0, 1) = cell(0, 0, 0xF, 0x96);
         // Leaves the last position, which makes this the song's last row without playing all 64.
         s.cell(1, 0, 2) = cell(0, 0, 0xD, 0x00);
     },
     {{6, 0, Field::SONG_POSITION, 1},
      {12, 0, Field::SPEED, 3},  // the last row, at its own speed and tempo
      {12, 0, Field::INCREMENT, 60},
      {12, 0, Field::WRAPS, 0},
      {14, 0, Field::BPM, 150},
      {14, 0, Field::SPEED, 3},
      {14, 0, Field::WRAPS, 0},
      {15, 0, Field::TICK, 0},  // the restart row is due: the reset comes with it
      {15, 0, Field::SPEED, 6},
      {15, 0, Field::BPM, 125},
      {15, 0, Field::INCREMENT, 50},
      {15, 0, Field::STATE, PLAYER_RUNNING},
      {15, 0, Field::WRAPS, 1},
      {15, 0, Field::SONG_POSITION, 1}}},  // its D00 has already moved on
    {"RestartAtOrPastTheSongLengthEndsTheSongAfterItsLastRow",
     [](ModuleSpec& s) {
         s.song_length = 21;
         // No position of a song of 21 has this number, so there is nowhere to go on and the song
         // ends. The case starts at order 20, the last one.
         s.restart = 127;
         s.cell(0, 0, 0) = cell(0, 0, 0xD, 0x00);
         s.cell(0, 0, 1) = cell(C2, 1);
     },
     {{6, 0, Field::STATE, PLAYER_RUNNING},
      {6, 1, Field::DATA_OF_SAMPLE, 1},
      {11, 0, Field::STATE, PLAYER_RUNNING},  // the last row's notes sound for all its ticks
      {11, 1, Field::DATA_OF_SAMPLE, 1},
      {12, 0, Field::STATE, PLAYER_ENDED},
      {12, 0, Field::SONG_POSITION, 0},
      {12, 0, Field::SPEED, 6},
      {12, 0, Field::WRAPS, 1},
      {13, 0, Field::TICK, 0},  // inert from now on
      {40, 0, Field::TICK, 0},
      {40, 0, Field::ROW, 0},
      {40, 1, Field::PITCH, C2}},
     20},
    {"TheLastRowPlaysItsPatternDelayRepeatsBeforeTheEnd",
     [](ModuleSpec& s) {
         s.restart = 127;
         // Three plays of 6 ticks fill calls 6 to 23, so the end must wait until call 24.
         s.cell(0, 0, 0) = cell(0, 0, 0xE, 0xE2);
         s.cell(0, 0, 1) = cell(0, 0, 0xD, 0x00);
         // The slide skips only the very first tick: 18 - 1 = 17 steps.
         s.cell(0, 0, 2) = cell(C2, 1, 0xA, 0x01);
     },
     {{23, 0, Field::STATE, PLAYER_RUNNING},
      {23, 2, Field::OUTPUT_VOLUME, 64 - 17},  // the slide went on through all three plays
      {24, 0, Field::STATE, PLAYER_ENDED}}},
    {"TheLastRowKeepsItsOwnSpeedToTheEnd",
     [](ModuleSpec& s) {
         s.restart = 127;
         // Row 63 ends the pattern without a break. At 31 ticks its last call is at(63, 30), and
         // the default speed may return only one call later, with the end.
         s.cell(0, 63, 0) = cell(0, 0, 0xF, 0x1F);
         s.cell(0, 63, 1) = cell(C2, 1);
     },
     {{at(63, 0), 0, Field::SPEED, 31},
      {at(63, 0), 1, Field::PITCH, C2},
      {at(63, 30), 0, Field::STATE, PLAYER_RUNNING},
      {at(63, 30), 0, Field::SPEED, 31},
      {at(63, 31), 0, Field::STATE, PLAYER_ENDED},
      {at(63, 31), 0, Field::SPEED, 6}}},
    {"PatternDelayEE2PlaysTheRowThreeTimes",
     [](ModuleSpec& s) {
         s.cell(0, 0, 0) = cell(0, 0, 0xE, 0xE2);
         // Slides 5 times in the first play and 6 in each repeat: 53 after call 17 and 47 after
         // call 23. Call 24 reads row 1, which has no slide.
         s.cell(0, 0, 1) = cell(C2, 1, 0xA, 0x01);
     },
     {{6, 0, Field::ROW, 0},
      {12, 0, Field::ROW, 0},
      {17, 1, Field::OUTPUT_VOLUME, 64 - 5 - 6},  // tick 0 of a repeat slides too
      {18, 0, Field::ROW, 1},
      {23, 1, Field::OUTPUT_VOLUME, 64 - 17},
      {24, 1, Field::OUTPUT_VOLUME, 64 - 17},
      {24, 0, Field::ROW, 2}}},
    {"PatternDelayEE0PlaysTheRowOnce",
     [](ModuleSpec& s) { s.cell(0, 0, 0) = cell(0, 0, 0xE, 0xE0); },
     {{6, 0, Field::ROW, 1}, {12, 0, Field::ROW, 2}}},
    {"PatternLoopE61AfterE60PlaysTheRowsTwice",
     [](ModuleSpec& s) {
         // Marks row 0 as the start of the loop.
         s.cell(0, 0, 0) = cell(0, 0, 0xE, 0x60);
         // Rows 0 to 2 are read at calls 6, 12 and 18, and the last sends the song back to row 0.
         // The second pass reads them at 24, 30 and 36, and then the loop is used up and row 3
         // follows.
         s.cell(0, 2, 0) = cell(0, 0, 0xE, 0x61);
     },
     {{12, 0, Field::ROW, 2},
      {18, 0, Field::ROW, 0},
      {30, 0, Field::ROW, 2},
      {36, 0, Field::ROW, 3},
      {42, 0, Field::ROW, 4}}},
    {"PatternLoopE62PlaysTheRowsThreeTimes",
     [](ModuleSpec& s) {
         s.cell(0, 1, 0) = cell(0, 0, 0xE, 0x60);
         // The rows are read in the order 0, 1, 2, 1, 2, 1, 2, then 3. In the expectations at()
         // therefore counts rows played, not rows of the pattern: at(4, 0) is the second reading
         // of row 2.
         s.cell(0, 2, 0) = cell(0, 0, 0xE, 0x62);
     },
     {{at(2, 0), 0, Field::ROW, 1},
      {at(4, 0), 0, Field::ROW, 1},
      {at(6, 0), 0, Field::ROW, 3}}},
};

// Makes each entry of CASES a test of its own, with a fresh module and playback state, so no case
// depends on another.
INSTANTIATE_TEST_SUITE_P(Rows, SequencerCases, ::testing::ValuesIn(CASES), case_name);

}  // namespace
}  // namespace mixer
