// The timer routine's work after the clock step: which interrupt runs a tick, and what the
// ramp-down and apply stages do to the card's voices, read back through the card's ports.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/machine/machine.h"
#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

using testing::FileCell;
using testing::MachineFixture;
using testing::ModuleSpec;

// The k-th tick at 50 ticks a second falls on interrupt ceil(k x 1024 / 50).
int tick_interrupt(int k) {
    return int(std::ceil(k * 1024.0 / 50.0));
}

struct Stages {
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    int interrupts = 0;

    explicit Stages(const ModuleSpec& spec) {
        bool loaded = false;
        testing::run_program(f, [&] { loaded = testing::load(f, p, spec); });
        EXPECT_TRUE(loaded);
        // The card part of player_start: default pans and the line output.
        gus_song_start(p);
        for (uint8_t voice = 0; voice < GUS_ACTIVE_VOICES; ++voice) {
            gus_select_voice(p.card, voice);
            gus_set_pan(p.card, pan_table[voice]);
        }
        gus_output(p.card, true);
    }
    // Time up to the next interrupt, and the routine's work on it.
    void wait() { f.machine().advance(pc::PS_PER_SECOND / TIMER_RATE); }
    void work() {
        gus_timer_work(p);
        ++interrupts;
    }
    void interrupt() {
        wait();
        work();
    }
    void run_to(int n) {
        while (interrupts < n) interrupt();
    }

    struct Voice {
        uint8_t control, ramp_control;
        uint16_t volume, frequency;
        uint32_t address;
    };
    Voice voice(uint8_t v = 0) {
        return Voice{testing::voice_register8(v, 0x80), testing::voice_register8(v, 0x8D),
                     testing::voice_register16(v, 0x89), testing::voice_register16(v, 0x81),
                     testing::voice_address(v)};
    }
};

bool stopped(const Stages::Voice& v) {
    return (v.control & 0x03) != 0;
}
bool ramping_down(const Stages::Voice& v) {
    return (v.ramp_control & 0x43) == 0x40;
}
bool ramping_up(const Stages::Voice& v) {
    return (v.ramp_control & 0x43) == 0x00;
}

// Samples 1 and 2 loop over their whole length so that a voice plays on.
ModuleSpec looped_samples() {
    ModuleSpec spec;
    spec.song_length = 1;
    spec.sample(1, 4000, 64).loop_length_words = 4000;
    spec.sample(2, 4000, 64).loop_length_words = 4000;
    spec.cell(0, 63, 0) = FileCell{};
    return spec;
}

TEST(GusStages, TicksFallWhereTheTempoAccumulatorCarries) {
    Stages s(looped_samples());
    std::vector<int> ticks;
    for (int i = 1; i <= 1024; ++i) {
        s.interrupt();
        if (s.p.handler.stage_counter == 0) ticks.push_back(i);
    }
    ASSERT_EQ(ticks.size(), 50u);
    for (int k = 1; k <= 50; ++k) EXPECT_EQ(ticks[k - 1], tick_interrupt(k)) << k;
}

TEST(GusStages, NewNoteFadesAtThreeAndStartsAtSixInterruptsAfterItsTick) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(0, 1, 0) = FileCell{214, 1, 0, 0};
    Stages s(spec);
    const int first = tick_interrupt(1);
    s.run_to(first + 5);
    EXPECT_TRUE(stopped(s.voice()));
    s.interrupt();  // apply stage of the first row
    Stages::Voice v = s.voice();
    EXPECT_EQ(v.control, VOICE_PLAY_LOOP);
    EXPECT_EQ(v.frequency, 348);
    EXPECT_TRUE(ramping_up(v));
    EXPECT_LT(v.address, 8u);

    const int second = tick_interrupt(7);  // row 1 at speed 6
    s.run_to(second + 2);
    v = s.voice();
    EXPECT_FALSE(stopped(v));
    EXPECT_EQ(v.volume, 0xEF80);  // every apply stage writes the unchanged volume again
    EXPECT_GT(v.address, 100u);
    s.interrupt();  // ramp-down stage
    EXPECT_TRUE(ramping_down(s.voice()));
    s.run_to(second + 5);
    EXPECT_TRUE(ramping_down(s.voice()));
    s.wait();
    v = s.voice();
    EXPECT_EQ(v.volume, 0x1000);  // faded out before the new note starts
    EXPECT_EQ(v.frequency, 348);
    s.work();  // apply stage: stopped, moved back to the start and started again
    v = s.voice();
    EXPECT_EQ(v.control, VOICE_PLAY_LOOP);
    EXPECT_LT(v.address, 8u);
    EXPECT_EQ(v.frequency, 697);
    EXPECT_TRUE(ramping_up(v));
    EXPECT_EQ(s.p.handler.stage_counter, 16);
    EXPECT_EQ(s.p.channels[0].trigger, TRIGGER_NONE);
}

// The position is written before the new end, so the switch goes from the sample higher in
// card memory to the lower one: a new position past the old end would wrap on the old loop
// for the few microseconds until the end is written.
TEST(GusStages, NewSampleWithoutANoteGoesOnFromTheOffsetReached) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 0) = FileCell{428, 2, 0, 0};
    spec.cell(0, 1, 0) = FileCell{0, 1, 0, 0};
    Stages s(spec);
    const uint32_t sample2 = s.p.samples[2].address;
    EXPECT_EQ(sample2, 8032u);
    const int second = tick_interrupt(7);
    s.run_to(second + 5);
    const uint32_t reached = s.voice().address - sample2;
    EXPECT_GT(reached, 900u);
    s.interrupt();
    const Stages::Voice v = s.voice();
    EXPECT_GE(v.address, reached);       // sample 1 starts at 0
    EXPECT_LE(v.address, reached + 12);  // one interrupt of playing at 348
    EXPECT_EQ(v.control, VOICE_PLAY_LOOP);
}

TEST(GusStages, SameSampleAgainOnlyResetsTheVolume) {
    ModuleSpec spec = looped_samples();
    spec.samples[1].volume = 40;
    spec.cell(0, 0, 0) = FileCell{428, 1, 0xC, 0x20};
    spec.cell(0, 1, 0) = FileCell{0, 1, 0x9, 0x04};  // its own sample: the 9xx does not move it
    Stages s(spec);
    const int second = tick_interrupt(7);
    s.run_to(second + 2);
    const uint32_t before = s.voice().address;
    s.interrupt();
    EXPECT_FALSE(ramping_down(s.voice()));
    s.run_to(second + 6);
    const Stages::Voice v = s.voice();
    EXPECT_GT(v.address, before);
    EXPECT_LT(v.address, before + 60);
    EXPECT_TRUE(ramping_up(v));  // 32 to 40
}

TEST(GusStages, SampleOffsetWithoutANoteMovesAPlayingVoiceAfterAFade) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(0, 1, 0) = FileCell{0, 0, 0x9, 0x04};
    Stages s(spec);
    const int second = tick_interrupt(7);
    s.run_to(second + 3);
    EXPECT_TRUE(ramping_down(s.voice()));
    s.run_to(second + 6);
    const Stages::Voice v = s.voice();
    EXPECT_GE(v.address, 1024u);
    EXPECT_LT(v.address, 1030u);
    EXPECT_FALSE(stopped(v));
}

TEST(GusStages, SampleOffsetOnAStoppedVoiceOnlyMovesIt) {
    ModuleSpec spec = looped_samples();
    spec.sample(3, 500, 64);  // 1000 bytes, once: over within 60 ms at period 214
    spec.cell(0, 0, 0) = FileCell{214, 3, 0, 0};
    spec.cell(0, 1, 0) = FileCell{0, 0, 0x9, 0x02};
    Stages s(spec);
    const uint32_t start = s.p.samples[3].address;
    s.run_to(tick_interrupt(7) + 5);
    EXPECT_TRUE(stopped(s.voice()));
    EXPECT_EQ(s.voice().address, start + 1000);
    s.interrupt();
    const Stages::Voice v = s.voice();
    EXPECT_TRUE(stopped(v));
    EXPECT_EQ(v.address, start + 512);
    s.run_to(tick_interrupt(8));
    EXPECT_EQ(s.voice().address, start + 512);
}

TEST(GusStages, VolumeChangeWithinOneHighByteIsWrittenDirectly) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(0, 1, 0) = FileCell{0, 0, 0xC, 63};  // entry 63 to 62: EF80h to EF00h
    spec.cell(0, 2, 0) = FileCell{0, 0, 0xC, 32};  // to DF00h: a ramp
    Stages s(spec);
    s.run_to(tick_interrupt(7) + 6);
    Stages::Voice v = s.voice();
    EXPECT_EQ(v.volume, 0xEF00);
    EXPECT_EQ(v.ramp_control & 0x03, 0x03);
    s.run_to(tick_interrupt(13) + 6);
    EXPECT_TRUE(ramping_down(s.voice()));
    s.run_to(tick_interrupt(13) + 9);
    EXPECT_EQ(s.voice().volume, 0xDF00);
}

TEST(GusStages, MutedOutputHoldsEveryVoiceAtSilence) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(0, 0, 1) = FileCell{214, 2, 0, 0};
    Stages s(spec);
    s.p.song.output_flags = OUTPUT_MUTED;
    s.run_to(tick_interrupt(3) + 6);
    for (uint8_t voice = 0; voice < 2; ++voice) {
        const Stages::Voice v = s.voice(voice);
        EXPECT_FALSE(stopped(v));
        EXPECT_EQ(v.volume, 0x1000);
    }
    EXPECT_EQ(s.p.channels[0].volume, 64);  // the sequencer goes on
}

TEST(GusStages, NoteCutHoldsTheVoiceAtItsPosition) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 0) = FileCell{428, 1, 0xE, 0xC3};
    Stages s(spec);
    s.run_to(tick_interrupt(4) + 6);
    const Stages::Voice v = s.voice();
    EXPECT_EQ(v.frequency, 0);
    EXPECT_EQ(v.volume, 0xEF80);
    s.run_to(tick_interrupt(6));
    EXPECT_EQ(s.voice().address, v.address);
}

TEST(GusStages, PanIsWrittenWhenTheWantedOneChanges) {
    ModuleSpec spec = looped_samples();
    spec.cell(0, 0, 1) = FileCell{0, 0, 0xE, 0x87};
    Stages s(spec);
    s.run_to(tick_interrupt(1) + 5);
    EXPECT_EQ(testing::voice_register8(1, 0x8C), 12);
    s.interrupt();
    EXPECT_EQ(testing::voice_register8(1, 0x8C), 7);
    EXPECT_EQ(s.p.channels[1].pan, 0x77);
}

TEST(GusStages, AfterTheSongEndsEveryChannelIsSilencedOnEveryTick) {
    ModuleSpec spec = looped_samples();
    spec.restart = 127;
    spec.cell(0, 0, 0) = FileCell{428, 1, 0xD, 0x00};
    Stages s(spec);
    s.run_to(tick_interrupt(8) + 6);
    EXPECT_EQ(s.p.song.song_end, SONG_END);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(s.p.channels[c].volume, 0) << c;
        EXPECT_EQ(s.p.channels[c].frequency, 0) << c;
        EXPECT_EQ(s.p.channels[c].period, 0) << c;
    }
    s.run_to(tick_interrupt(20) + 6);
    EXPECT_EQ(s.voice().frequency, 0);
    EXPECT_EQ(s.voice().volume, 0x1000);
    EXPECT_EQ(s.p.song.order_position, 0);
}

// A sample with no data (sample 3 here, lying at address 0 like every empty one) has nothing
// for a 9xx to move into: the voice must not be sent into the card memory beside it, which
// holds sample 1's loud looped bytes.
struct NoDataCase {
    const char* name;
    FileCell row0, row1;
    bool empty_sample_loops;  // its header names a loop all the same
};

void PrintTo(const NoDataCase& c, std::ostream* os) {
    *os << c.name;
}

class GusNoDataOffset : public ::testing::TestWithParam<NoDataCase> {};

TEST_P(GusNoDataOffset, VoiceStaysOnItsOwnDataOrFallsSilent) {
    const NoDataCase c = GetParam();
    ModuleSpec spec = looped_samples();
    spec.sample(3, 0);
    if (c.empty_sample_loops) {
        spec.samples[3].loop_start_words = 100;
        spec.samples[3].loop_length_words = 400;
    }
    spec.cell(0, 0, 0) = c.row0;
    spec.cell(0, 1, 0) = c.row1;
    Stages s(spec);
    ASSERT_EQ(s.p.samples[3].length, 0);
    s.run_to(tick_interrupt(7) + 6);
    s.f.machine().advance(pc::PS_PER_SECOND / 100);
    const Stages::Voice v = s.voice();
    EXPECT_TRUE(stopped(v));
    EXPECT_LE(v.address, 2u);  // where the empty sample starts, not 255 bytes on
}

INSTANTIATE_TEST_SUITE_P(
    EmptySample, GusNoDataOffset,
    ::testing::Values(
        NoDataCase{"offset alone on a channel with no sample", {}, {0, 0, 0x9, 0x01}, false},
        NoDataCase{"note and offset", {}, {428, 3, 0x9, 0x01}, false},
        NoDataCase{"note and offset, looped header", {}, {428, 3, 0x9, 0x01}, true},
        NoDataCase{"sample change and offset on a playing voice",
                   {428, 1, 0, 0},
                   {0, 3, 0x9, 0x01},
                   false},
        NoDataCase{
            "offset after a note of the empty sample", {428, 3, 0, 0}, {0, 0, 0x9, 0x01}, false}));

}  // namespace
}  // namespace ultrasound
