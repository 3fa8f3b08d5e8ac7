// GusPlayer's entries on the program's one state block: settings, the setters and getters,
// dispatch by number, release, and the launcher's view of the first five.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

using testing::FileCell;
using testing::MachineFixture;
using testing::ModuleSpec;

// Checks the player's entries through their effects on the global gus_player, which the setters
// write, the getters read and both entry tables work on. The fixture puts that block back to its
// defaults around each test, so the tests do not depend on their order. Tests of plain settings
// call the entries directly, while those that load or play a module run inside an emulated
// machine, in the order init, load, start, stop, release. Two further tests tie the dispatch
// numbers and the table slots to the same entries.
class GusEntries : public ::testing::Test {
  protected:
    // A fresh GusPlayer{} carries the defaults itself, so a test can read valid settings without
    // calling player_init first.
    void SetUp() override { gus_player = GusPlayer{}; }
    // The block outlives the fixture, so settings and pointers left by a test would otherwise
    // reach whatever runs next in the same program.
    void TearDown() override { gus_player = GusPlayer{}; }
};

// Two orders play patterns 0 and 1, each with a single note in row 0 of channel 0. The second note
// has half the period of the first, 214 against 428, and so sounds an octave higher. The sample
// loops over its whole 2000 words.
ModuleSpec two_row_module() {
    ModuleSpec spec;
    spec.song_length = 2;
    spec.order[1] = 1;
    spec.sample(1, 2000, 64).loop_length_words = 2000;
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(1, 0, 0) = FileCell{214, 1, 0, 0};
    return spec;
}

TEST_F(GusEntries, DefaultsBeforeInit) {
    const GusPlayer& p = gus_player;
    EXPECT_EQ(p.card.port_base, 0x220);
    // The codec port follows the base port at a fixed distance: 0x220 + 0x10C = 0x32C here, and
    // 0x260 + 0x10C = 0x36C after the init in the next test.
    EXPECT_EQ(p.card.codec_port, 0x32C);
    EXPECT_EQ(p.card.dma_channel, 1);
    EXPECT_EQ(p.settings.timer_source, 0);
    EXPECT_EQ(p.settings.start_order, 0);
    EXPECT_EQ(p.song.output_flags, 0);
    EXPECT_EQ(p.song.music_scale, 255);
    EXPECT_EQ(p.settings.extra_scale, 255);
    EXPECT_EQ(p.song.channel_count, 4);
    EXPECT_EQ(p.song.tempo_bpm, 125);
    const PlayerVolumes v = player_get_volumes();
    EXPECT_EQ(v.master, 255);
    EXPECT_EQ(v.music, 255);
    EXPECT_EQ(v.extra, 255);
}

TEST_F(GusEntries, InitTakesTheSettingsMasked) {
    launcher::SoundConfig c;
    c.port_base = 0x260;
    // Several values carry bits above their field's range to show what init cuts off: 0x0D keeps
    // its low three bits and gives channel 5, 0x03 keeps one bit and gives 1, 0x85 loses its top
    // bit and gives 5, and 0xFE keeps two bits and gives 2.
    c.dma_channel = 0x0D;
    c.timer_source = 0x03;
    c.start_order = 0x85;
    c.restart_order = 0x93;
    c.output_flags = 0xFE;
    c.master_volume = 100;
    c.music_volume = 100;
    c.extra_volume = 50;
    player_init(launcher::PLAYER_INIT_GUARD, &c);
    const GusPlayer& p = gus_player;
    EXPECT_EQ(p.card.port_base, 0x260);
    EXPECT_EQ(p.card.codec_port, 0x36C);
    EXPECT_EQ(p.card.dma_channel, 5);
    EXPECT_EQ(p.settings.timer_source, 1);
    EXPECT_EQ(p.settings.start_order, 5);
    // Unlike the start order, the restart order is stored whole, top bit included.
    EXPECT_EQ(p.song.restart_order, 0x93);
    EXPECT_EQ(p.song.output_flags, 2);
    // The scale is (master + 1) x volume / 256, rounded down: 101 x 100 = 10100 gives 39, and 101
    // x 50 = 5050 gives 19 for the extra volume.
    EXPECT_EQ(p.song.music_scale, 39);
    EXPECT_EQ(p.settings.extra_scale, 19);
}

TEST_F(GusEntries, WrongGuardLeavesTheDefaults) {
    launcher::SoundConfig c;
    c.port_base = 0x260;
    c.dma_channel = 3;
    c.timer_source = 1;
    // The guard is off by a single bit, and the configuration differs from the defaults in port,
    // DMA channel and timer source, so an init that took any of these would show below.
    player_init(uint16_t(launcher::PLAYER_INIT_GUARD ^ 1), &c);
    EXPECT_EQ(gus_player.card.port_base, 0x220);
    EXPECT_EQ(gus_player.card.dma_channel, 1);
    EXPECT_EQ(gus_player.settings.timer_source, 0);
    EXPECT_EQ(gus_player.song.music_scale, 255);
}

TEST_F(GusEntries, VolumesGiveTheMusicScale) {
    // Adding 1 to the master volume lets 255 pass the other volume through unchanged: 256 x 255 /
    // 256 = 255. Master 0 still silences, since 1 x 255 / 256 rounds down to 0, and 127 halves
    // exactly: 128 x 200 / 256 = 100.
    const struct {
        uint8_t m, u, e, music_scale, extra_scale;
    } cases[] = {{100, 100, 100, 39, 39},
                 {255, 255, 0, 255, 0},
                 {0, 255, 128, 0, 0},
                 {127, 200, 64, 100, 32}};
    for (const auto& c : cases) {
        player_set_volumes(c.m, c.u, c.e);
        EXPECT_EQ(gus_player.song.music_scale, c.music_scale);
        EXPECT_EQ(gus_player.settings.extra_scale, c.extra_scale);
        // The getter returns the three volumes as they were set, which the rounded scales could
        // not give back.
        const PlayerVolumes v = player_get_volumes();
        EXPECT_EQ(v.master, c.m);
        EXPECT_EQ(v.music, c.u);
        EXPECT_EQ(v.extra, c.e);
    }
    // 64 x 39 / 256: a channel at full volume plays at entry 9
    EXPECT_EQ((64 * 39) >> 8, 9);
}

TEST_F(GusEntries, FlagsKeepTheLowTwoBits) {
    EXPECT_EQ(player_set_flags(0xFF), 3);
    EXPECT_EQ(player_get_flags(), 3);
    EXPECT_EQ(player_set_flags(0x01), 1);
    EXPECT_EQ(player_get_flags(), 1);
}

TEST_F(GusEntries, SetPositionStartsThatOrderAtTheNextRowTick) {
    gus_player.song.tick_countdown = 4;
    // Every channel gets a volume and a pending note, so that the zeros found afterwards are the
    // work of player_set_position.
    for (GusChannel& ch : gus_player.channels) {
        ch.volume = 50;
        ch.trigger = TRIGGER_NOTE;
    }
    // Only the low seven bits count as an order: 0x90 becomes 0x10.
    player_set_position(0x90);
    EXPECT_EQ(gus_player.song.order_position, 0x10);
    // Rows run from 0 to 63, so 64 marks the pattern as finished and the next row tick opens the
    // one at order_position. The countdown stays at 4, so the jump waits for that tick instead of
    // cutting the current row short.
    EXPECT_EQ(gus_player.song.row, 64);
    EXPECT_EQ(gus_player.song.tick_countdown, 4);
    for (const GusChannel& ch : gus_player.channels) {
        EXPECT_EQ(ch.volume, 0);
        EXPECT_EQ(ch.trigger, TRIGGER_NONE);
    }
    player_set_restart(7);
    EXPECT_EQ(gus_player.song.restart_order, 7);
}

TEST_F(GusEntries, DispatchCallsEntryNumberMinusOne) {
    PlayerCall call;
    call.function = 12;
    call.arg[0] = 0xFF;
    EXPECT_EQ(player_dispatch(call), 0);
    EXPECT_EQ(call.result[0], 3);
    // A fresh call clears the old arguments and results, so a value checked later cannot be left
    // over from an earlier entry.
    call = PlayerCall{};
    call.function = 8;
    call.arg[0] = 100;
    call.arg[1] = 100;
    call.arg[2] = 7;
    EXPECT_EQ(player_dispatch(call), 0);
    call = PlayerCall{};
    call.function = 7;
    EXPECT_EQ(player_dispatch(call), 0);
    EXPECT_EQ(call.result[0], 100);
    EXPECT_EQ(call.result[2], 7);
    EXPECT_EQ(gus_player.song.music_scale, 39);
    call = PlayerCall{};
    call.function = 10;
    call.arg[0] = 0x90;
    player_dispatch(call);
    call = PlayerCall{};
    call.function = 6;
    player_dispatch(call);
    // The position entry reports one less than the stored order, because order_position already
    // names the pattern to be opened next: 0x90 is stored as 0x10 and read back as 0x0F.
    EXPECT_EQ(call.result[0], 0x0F);
    EXPECT_EQ(call.result[1], 64);
    call = PlayerCall{};
    call.function = 11;
    player_dispatch(call);
    // Function 11 reads the flags that function 12 set at the top of the test; the calls in
    // between left them alone.
    EXPECT_EQ(call.result[0], 3);
    // Valid numbers are 1 to 14, so 0 and 15 are the nearest values outside on either side.
    for (uint8_t invalid : std::initializer_list<uint8_t>{0, 15, 255}) {
        call = PlayerCall{};
        call.function = invalid;
        EXPECT_EQ(player_dispatch(call), 1) << int(invalid);
    }
}

TEST_F(GusEntries, DispatchReportsAFailedLoad) {
    MachineFixture f;
    testing::run_program(f, [] {
        PlayerCall call;
        call.function = 2;
        call.file_name = "missing.mod";
        // A failed load gives the same 1 as an invalid function number, so the return value alone
        // does not tell a caller which of the two happened.
        EXPECT_EQ(player_dispatch(call), 1);
    });
}

TEST_F(GusEntries, TableHoldsTheEntriesInOrder) {
    const GusEntryTable& t = gus_entries();
    // The entries have different signatures, so they are cast to one pointer type to be compared
    // in a loop. Slot i answers to dispatch number i + 1, which makes the order of the table part
    // of its interface.
    const void* in_order[GUS_ENTRY_COUNT] = {reinterpret_cast<const void*>(t.player_init),
                                             reinterpret_cast<const void*>(t.player_load),
                                             reinterpret_cast<const void*>(t.player_start),
                                             reinterpret_cast<const void*>(t.player_stop),
                                             reinterpret_cast<const void*>(t.player_release),
                                             reinterpret_cast<const void*>(t.player_get_position),
                                             reinterpret_cast<const void*>(t.player_get_volumes),
                                             reinterpret_cast<const void*>(t.player_set_volumes),
                                             reinterpret_cast<const void*>(t.player_set_restart),
                                             reinterpret_cast<const void*>(t.player_set_position),
                                             reinterpret_cast<const void*>(t.player_get_flags),
                                             reinterpret_cast<const void*>(t.player_set_flags),
                                             reinterpret_cast<const void*>(t.player_silence),
                                             reinterpret_cast<const void*>(t.player_reset_card)};
    const void* expected[GUS_ENTRY_COUNT] = {reinterpret_cast<const void*>(&player_init),
                                             reinterpret_cast<const void*>(&player_load),
                                             reinterpret_cast<const void*>(&player_start),
                                             reinterpret_cast<const void*>(&player_stop),
                                             reinterpret_cast<const void*>(&player_release),
                                             reinterpret_cast<const void*>(&player_get_position),
                                             reinterpret_cast<const void*>(&player_get_volumes),
                                             reinterpret_cast<const void*>(&player_set_volumes),
                                             reinterpret_cast<const void*>(&player_set_restart),
                                             reinterpret_cast<const void*>(&player_set_position),
                                             reinterpret_cast<const void*>(&player_get_flags),
                                             reinterpret_cast<const void*>(&player_set_flags),
                                             reinterpret_cast<const void*>(&player_silence),
                                             reinterpret_cast<const void*>(&player_reset_card)};
    for (int i = 0; i < GUS_ENTRY_COUNT; ++i) EXPECT_EQ(in_order[i], expected[i]) << i;

    const launcher::PlayerEntryTable& l = gus_player_entries();
    EXPECT_EQ(l.player_init, &player_init);
    EXPECT_EQ(l.player_load, &player_load);
    EXPECT_EQ(l.player_stop, &player_stop);
    EXPECT_EQ(l.player_release, &player_release);
}

TEST_F(GusEntries, PositionRightAfterStartIsBeforeTheFirstPattern) {
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, two_row_module().file_bytes());
    testing::run_program(f, [] {
        const launcher::SoundConfig c = testing::config_for_card(1);
        const launcher::PlayerEntryTable& e = gus_player_entries();
        e.player_init(launcher::PLAYER_INIT_GUARD, &c);
        EXPECT_TRUE(e.player_load(testing::MODULE_NAME));
        EXPECT_TRUE(e.player_start());
        const PlayerPosition at_start = player_get_position();
        // No pattern is open yet: the stored order is 0, and one less wraps to 0xFF in a byte.
        EXPECT_EQ(at_start.order_position, 0xFF);
        EXPECT_EQ(at_start.row, 64);
        testing::spend(0.03);  // past the first tick
        const PlayerPosition playing = player_get_position();
        EXPECT_EQ(playing.order_position, 0);
        // The row counter has already moved on to the next row to play, so it reads 1 once row 0
        // has been taken.
        EXPECT_EQ(playing.row, 1);
        e.player_stop();
        e.player_release();
    });
}

TEST_F(GusEntries, ReleaseGivesTheMemoryBackAndKeepsTheSettings) {
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, two_row_module().file_bytes());
    testing::run_program(f, [&] {
        const launcher::SoundConfig c = testing::config_for_card(0);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        const uint16_t free_before = f.machine().dos().free_paragraphs();
        ASSERT_TRUE(player_load(testing::MODULE_NAME));
        // The load must take DOS memory, or the equal figures after the release would prove
        // nothing.
        EXPECT_LT(f.machine().dos().free_paragraphs(), free_before);
        player_start();
        testing::spend(0.2);
        player_stop();
        // Read after the stop, when the clock should no longer advance, so that it can be compared
        // exactly after the release.
        const uint32_t clock = gus_player.handler.clock.clock_value;
        // These volumes are set just before the release, so the scale expected below is neither
        // the default 255 nor one from the configuration.
        player_set_volumes(10, 20, 30);
        player_release();
        EXPECT_EQ(f.machine().dos().free_paragraphs(), free_before);
        const GusPlayer& p = gus_player;
        EXPECT_EQ(p.memory.column_store_segment, 0);
        EXPECT_EQ(p.patterns.column_store, nullptr);
        EXPECT_EQ(p.patterns.column_count, 0);
        // The channel count returns to its default of 4, while the song length, row and order
        // position go to zero.
        EXPECT_EQ(p.song.channel_count, 4);
        EXPECT_EQ(p.song.song_length, 0);
        EXPECT_EQ(p.song.tempo_increment, 0u);
        EXPECT_EQ(p.song.row, 0);
        EXPECT_EQ(p.song.order_position, 0);
        EXPECT_EQ(p.samples[1].length, 0);
        EXPECT_EQ(p.channels[0].period, 0);
        EXPECT_EQ(p.frequency_table[0], 0);
        EXPECT_EQ(p.upload_address, 0u);
        EXPECT_EQ(p.handler.pit_chain_counter, 56);
        EXPECT_EQ(p.card.port_base, testing::CARD_PORT);
        // 11 x 20 = 220 is below 256, so the scale is 0.
        EXPECT_EQ(p.song.music_scale, (11 * 20) >> 8);
        EXPECT_EQ(p.song.tempo_bpm, 125);
        EXPECT_EQ(p.handler.clock.clock_value, clock);
        // Shows that the clock did run during playback, so the equality above compares a value
        // that had moved.
        EXPECT_GT(clock, 1u);
    });
}

}  // namespace
}  // namespace ultrasound
