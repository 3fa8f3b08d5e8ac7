// The sequencer where a case needs the voice moved on as the mixer would, or the player's
// state looked at between calls.
#include <gtest/gtest.h>

#include "mixer/sequencer.h"
#include "mixer/tempo.h"
#include "mixer/testing/direct_module.h"
#include "mixer/tests/sequencer_cells.h"

namespace mixer {
namespace {

using namespace sequencer_cells;
using testing::DirectModule;

// Steps the sequencer call by call over a module built in memory and checks song, channel and
// voice state between calls. Each test fills spec_ before start(), which builds the module from it
// into p_ and then starts the song. tick_to() takes a running total, not a number of further
// calls, so calls_ carries over from one use to the next. At the starting speed of 6, row 0 is
// read on call 6 and row 1 on call 12.
class Sequencer : public ::testing::Test {
  protected:
    void start(uint8_t start_order = 0) {
        direct_.build(spec_, p_);
        p_.player_state = PLAYER_RUNNING;
        song_start(p_, start_order);
    }
    void tick_to(int call) {
        while (calls_ < call) {
            sequencer_tick(p_);
            ++calls_;
        }
    }
    ModuleSpec spec_;
    DirectModule direct_;
    Playback p_{};
    int calls_ = 0;
};

TEST_F(Sequencer, RetriggerRestartsOnEveryMultipleOfY) {
    add_samples(spec_);
    spec_.cell(0, 0, 0) = cell(C2, 2, 0xE, 0x92);
    start();
    tick_to(at(0, 0));
    for (int tick = 1; tick < 6; ++tick) {
        // Planted values show whether a tick touched the voice: E92 restarts it on ticks 2 and 4,
        // while ticks 1, 3 and 5 must leave 777, 9 and 600 as they are.
        p_.voices[0].position = 777;
        p_.voices[0].fraction = 9;
        p_.voices[0].end = 600;  // as the mixer leaves it inside the loop
        tick_to(at(0, tick));
        const bool restarted = tick % 2 == 0;
        EXPECT_EQ(p_.voices[0].position, restarted ? 0 : 777) << tick;
        EXPECT_EQ(p_.voices[0].fraction, restarted ? 0 : 9) << tick;
        EXPECT_EQ(p_.voices[0].end, restarted ? 2000 : 600) << tick;
        EXPECT_EQ(p_.voices[0].loop_end, 600) << tick;
    }
}

TEST_F(Sequencer, AnEndedVoiceStaysSilentWithoutANewNote) {
    add_samples(spec_);
    spec_.cell(0, 0, 0) = cell(C2, 1);
    // A sample number with no period: the volume command still takes effect, but nothing here may
    // give the voice its data back.
    spec_.cell(0, 1, 0) = cell(0, 1, 0xC, 0x30);
    start();
    tick_to(at(0, 3));
    p_.voices[0].data = nullptr;  // the mixer ran past the end of the sample
    tick_to(at(1, 0));
    EXPECT_EQ(p_.voices[0].data, nullptr);
    EXPECT_EQ(p_.channels[0].output_volume, 0x30);
}

TEST_F(Sequencer, TheWrapSetsTheTempoAccumulatorToZero) {
    add_samples(spec_);
    spec_.cell(0, 0, 0) = cell(0, 0, 0xD, 0x00);
    start();
    tick_to(11);  // the song's only row to play, whose D00 runs past the end
    EXPECT_EQ(p_.song_wraps, 0u);
    // Non-zero, so that the zero after call 12 has to come from the wrap.
    p_.tempo_accumulator = 0x12345678;
    tick_to(12);
    EXPECT_EQ(p_.song.song_position, 0);
    EXPECT_EQ(p_.tempo_accumulator, 0u);
    EXPECT_EQ(p_.song_wraps, 1u);
}

TEST_F(Sequencer, AHeldPlayerIsInert) {
    add_samples(spec_);
    spec_.cell(0, 0, 0) = cell(C2, 1, 0x1, 0x01);
    start();
    tick_to(7);
    p_.player_state = PLAYER_HELD;
    const SongState before = p_.song;
    // Held calls still count in calls_, so call 41 is a single live tick: the slide resumes from
    // the C2 - 1 it reached on call 7.
    tick_to(40);
    EXPECT_EQ(p_.song.tick, before.tick);
    EXPECT_EQ(p_.song.row, before.row);
    EXPECT_EQ(p_.voices[0].pitch, C2 - 1);
    p_.player_state = PLAYER_RUNNING;
    tick_to(41);
    EXPECT_EQ(p_.voices[0].pitch, C2 - 2);
}

TEST_F(Sequencer, SongStartSetsTheStartValues) {
    add_samples(spec_);
    start();
    p_.song.speed = 3;
    p_.channels[2].volume = 17;
    p_.voices[1].data = p_.module.samples[1].data;
    p_.tempo_accumulator = 99;
    // 0x85 is 133; the position of 5 expected below is what remains without the top bit.
    song_start(p_, 0x85);
    EXPECT_EQ(p_.song.speed, 6);
    EXPECT_EQ(p_.song.tick, 0);
    EXPECT_EQ(p_.song.row, 0);
    EXPECT_EQ(p_.song.song_position, 5);
    EXPECT_EQ(p_.song.fine_slide_mask, 0xFF);
    EXPECT_EQ(p_.channels[2].volume, 0);
    EXPECT_EQ(p_.voices[1].data, nullptr);
    EXPECT_EQ(p_.tempo_increment, 0x0C800000u);
    EXPECT_EQ(p_.tempo_accumulator, 0u);
}

TEST_F(Sequencer, WithoutAModuleNothingHappens) {
    song_start(p_, 0);
    p_.player_state = PLAYER_RUNNING;
    // With a module at speed 6, calls 6, 12 and 18 would each have read a row.
    for (int i = 0; i < 20; ++i) sequencer_tick(p_);
    EXPECT_EQ(p_.song.tick, 0);
    EXPECT_EQ(p_.song.row, 0);
}

TEST_F(Sequencer, EightChannelsAreAllRead) {
    add_samples(spec_);
    spec_.signature = {'8', 'C', 'H', 'N'};
    spec_.channel_count = 8;
    for (uint8_t c = 0; c < 8; ++c) spec_.cell(0, 0, c) = cell(PERIOD_TABLE[0][c], 1);
    start();
    tick_to(6);
    for (uint8_t c = 0; c < 8; ++c) EXPECT_EQ(p_.voices[c].pitch, PERIOD_TABLE[0][c]) << int(c);
}

TEST_F(Sequencer, FourChannelModulesLeaveTheUpperVoicesAlone) {
    add_samples(spec_);
    for (uint8_t c = 0; c < 4; ++c) spec_.cell(0, 0, c) = cell(C2, 1);
    start();
    // Twelve calls take in two row reads, so a stray write to voices 4 to 7 has two chances to
    // show.
    tick_to(12);
    for (uint8_t c = 4; c < 8; ++c) {
        EXPECT_EQ(p_.voices[c].data, nullptr);
        EXPECT_EQ(p_.voices[c].pitch, 0);
    }
}

TEST_F(Sequencer, SampleNumbersAbove31AreNoSample) {
    add_samples(spec_);
    spec_.cell(0, 0, 0) = cell(C2, 1);
    // 0xF3 is 243: the note still moves the pitch to D2, but on sample 1, kept from row 0.
    spec_.cell(0, 1, 0) = cell(D2, 0xF3, 0xC, 0x10);
    start();
    tick_to(at(1, 0));
    EXPECT_EQ(p_.voices[0].data, p_.module.samples[1].data);
    EXPECT_EQ(p_.voices[0].pitch, D2);
    EXPECT_EQ(p_.channels[0].sample_number, 1);
}

}  // namespace
}  // namespace mixer
