// MixPlayer through its entries: settings and the guard, the state machine, start without a
// card or module, positions, the output block, and the module playing on the emulated card.
#include "mixer/mix_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixer/mix_timing.h"
#include "mixer/player_state.h"
#include "mixer/sb_output.h"
#include "mixer/tests/player_fixture.h"
#include "platform/chips/cmos.h"
#include "platform/firmware/dos.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/sound/sound_blaster/sound_blaster.h"

namespace mixer {
namespace {

using testing::PlayerFixture;
using testing::RecordingCard;

// Run before and after a refused player_init, so the same values prove both the reset state and
// that nothing was written. The DSP port is derived from the base: 220h + 0Ch = 22Ch.
void expect_defaults(const MixPlayer& m) {
    EXPECT_EQ(m.port_base, 0x220);
    EXPECT_EQ(m.ports.dsp_write, 0x22C);
    EXPECT_EQ(m.dma_channel, 1);
    EXPECT_EQ(m.irq_number, 7);
    EXPECT_EQ(m.mix_rate, 22222);
    EXPECT_EQ(m.stereo, 0);
    EXPECT_EQ(m.timer_source, TIMER_SOURCE_RTC);
    EXPECT_EQ(m.start_order, 0);
    EXPECT_EQ(m.output_flags, 0);
    EXPECT_EQ(m.music_scale, 255);
    EXPECT_EQ(m.extra_scale, 255);
}

// Several fields carry bits beyond those the player keeps, so a test can tell a masked field from
// a copied one: DMA 0Bh is kept as 3, IRQ 1Ah as 10, start order 85h as 5 and flags FEh as 02h.
launcher::SoundConfig unusual_config() {
    launcher::SoundConfig c;
    c.port_base = 0x290;
    c.dma_channel = 0x0B;
    c.irq_number = 0x1A;
    c.mix_rate = 11025;
    c.card_type = launcher::CARD_SB_PRO_STEREO;
    c.timer_source = 0x03;
    c.start_order = 0x85;
    c.restart_order = 0x11;
    c.output_flags = 0xFE;
    c.master_volume = 100;
    c.music_volume = 100;
    c.extra_volume = 50;
    return c;
}

TEST(PlayerInit, WrongGuardLeavesTheDefaults) {
    PlayerFixture f;
    expect_defaults(mix_player);
    const launcher::SoundConfig c = unusual_config();
    // One flipped bit in the guard must be enough for the whole record to be refused.
    player_init(uint16_t(launcher::PLAYER_INIT_GUARD ^ 1), &c);
    expect_defaults(mix_player);
}

TEST(PlayerInit, TakesTheRecordsFieldsAsItKeepsThem) {
    PlayerFixture f;
    const launcher::SoundConfig c = unusual_config();
    player_init(launcher::PLAYER_INIT_GUARD, &c);
    const MixPlayer& m = mix_player;
    // The ports follow the new base: 290h + 4 = 294h and 290h + 0Eh = 29Eh.
    EXPECT_EQ(m.ports.mixer_index, 0x294);
    EXPECT_EQ(m.ports.dsp_read_status, 0x29E);
    EXPECT_EQ(m.dma_channel, 3);
    EXPECT_EQ(m.irq_number, 10);
    EXPECT_EQ(m.mix_rate, 11025);
    EXPECT_EQ(m.stereo, 1);
    EXPECT_EQ(m.timer_source, TIMER_SOURCE_PIT);
    EXPECT_EQ(m.start_order, 5);
    // The restart order goes to the module's state in mix_playback, not to mix_player, and keeps
    // its full value.
    EXPECT_EQ(mixer::mix_playback.module.restart_order, 0x11);
    EXPECT_EQ(m.output_flags, 0x02);
    // Each scale is master times its own volume, brought back to a byte. 100 * 50 over 255 or 256
    // lies above 19.5, so 19 shows that the fraction is dropped rather than rounded.
    EXPECT_EQ(m.music_scale, 39);
    EXPECT_EQ(m.extra_scale, 19);
}

TEST(PlayerInit, OnlyBitZeroOfTheCardTypeCounts) {
    PlayerFixture f;
    // The GUS type has bit zero set, so it selects stereo just as the Sound Blaster Pro does.
    for (auto [card_type, stereo] :
         {std::pair{launcher::CARD_SB_MONO, 0}, std::pair{launcher::CARD_SB_PRO_STEREO, 1},
          std::pair{launcher::CARD_GUS, 1}}) {
        launcher::SoundConfig c;
        c.card_type = card_type;
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        EXPECT_EQ(mix_player.stereo, stereo) << int(card_type);
    }
}

TEST(PlayerSetVolumes, MusicScale) {
    PlayerFixture f;
    // Full volumes must give full scale: dividing 255 * 255 by 256 and dropping the fraction would
    // give 254.
    player_set_volumes(255, 255, 0);
    EXPECT_EQ(mix_player.music_scale, 255);
    player_set_volumes(0, 255, 0);
    EXPECT_EQ(mix_player.music_scale, 0);
    player_set_volumes(100, 100, 100);
    EXPECT_EQ(mix_player.music_scale, 39);
}

TEST(EntryTable, NineEntriesInTheirOrder) {
    const MixPlayerEntryTable& t = mix_player_entries();
    // The entries the launcher calls are read through its own table type, which checks that the
    // player's larger table can stand in for the contract.
    const launcher::PlayerEntryTable& contract = t;
    EXPECT_EQ(contract.player_init, &player_init);
    EXPECT_EQ(contract.player_load, &player_load);
    EXPECT_EQ(contract.player_start, &player_start);
    EXPECT_EQ(contract.player_stop, &player_stop);
    EXPECT_EQ(contract.player_release, &player_release);
    EXPECT_EQ(t.player_get_position, &player_get_position);
    EXPECT_EQ(t.player_set_volumes, &player_set_volumes);
    EXPECT_EQ(t.player_silence, &player_silence);
    EXPECT_EQ(t.player_reset_card, &player_reset_card);
}

// What a start must not touch when it fails.
struct MachineTimerState {
    pc::FarPtr pit_vector, rtc_vector, card_vector;
    uint32_t pit_divisor;
    uint8_t master_mask, slave_mask, cmos_a, cmos_b;
    // The defaulted comparison takes in all members, so a field added here is checked as soon as
    // timer_state fills it.
    bool operator==(const MachineTimerState&) const = default;
};

// The initializers must stay in the order of the struct's fields. Vector 0Fh belongs to IRQ 7, so
// card_vector is meaningful for configurations that use that line, as config_for does by default.
MachineTimerState timer_state(pc::Machine& m) {
    return MachineTimerState{m.get_vector(0x08), m.get_vector(0x70), m.get_vector(0x0F),
                             m.pit().divisor(),  m.pic().mask(0),    m.pic().mask(1),
                             m.cmos().reg(0x0A), m.cmos().reg(0x0B)};
}

TEST(PlayerStart, WithoutACardFailsAndLeavesTimerAndVectorsAlone) {
    // Both sources are tried because they take over different hardware: the RTC changes vector 70h
    // and the clock chip, the PIT changes vector 08h and the divisor.
    for (uint8_t timer_source : {TIMER_SOURCE_RTC, TIMER_SOURCE_PIT}) {
        PlayerFixture f(testing::settings_with_card(0));
        f.write_module(testing::small_module());
        f.run([&] {
            launcher::SoundConfig c = testing::config_for(launcher::CARD_SB_PRO_STEREO);
            c.timer_source = timer_source;
            player_init(launcher::PLAYER_INIT_GUARD, &c);
            ASSERT_TRUE(player_load(testing::MODULE_FILE));
            // Taken after the load, so that a difference can come from player_start alone.
            const MachineTimerState before = timer_state(f.machine());
            EXPECT_FALSE(player_start());
            EXPECT_EQ(timer_state(f.machine()), before);
            EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_IDLE);
            // The launcher stops the player all the same; nothing is to be given back.
            player_stop();
            // install_interrupts installs on one call and gives back on the next, so a stop that
            // called it after a failed start would install the handlers. This comparison would
            // catch that.
            EXPECT_EQ(timer_state(f.machine()), before);
            testing::run_for(f.machine(), 0.5);
            // Half a second at 1,024 interrupts is 512, or six steps of 80, so a handler left
            // installed would have moved the clock off its initial 1.
            EXPECT_EQ(mix_player.clock.clock_value, 1u) << "no clock writer";
            player_release();
        });
    }
}

TEST(PlayerStart, WithoutAModuleFailsBeforeTheCard) {
    PlayerFixture f(testing::settings_with_card(0));
    // A card that would answer is present here, so the failure must come from the missing module.
    RecordingCard card(f.machine(), 0x220, 0x0302);
    f.run([&] {
        launcher::SoundConfig c = testing::config_for(launcher::CARD_SB_MONO);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        EXPECT_FALSE(player_load("NONE.MOD"));
        const MachineTimerState before = timer_state(f.machine());
        EXPECT_FALSE(player_start());
        EXPECT_EQ(timer_state(f.machine()), before);
        // An empty record shows that no DSP command was sent, not even the version query E1h.
        EXPECT_TRUE(card.dsp_bytes.empty());
        player_stop();
        player_release();
    });
}

// The machine has no card of its own, which leaves port 220h to the recording one. card_ is
// declared after f_ because it needs the machine while it is built and while it is destroyed.
class Started : public ::testing::Test {
  protected:
    Started() : card_(f_.machine(), 0x220, 0x0302) {}
    // A failed ASSERT leaves this helper but not the test that called it, so later failures in the
    // same test may only follow from the first.
    void start(launcher::SoundConfig c, bool all_channels = false) {
        module::testing::ModuleSpec spec = testing::small_module(all_channels);
        // Eight orders instead of one make room for tests that begin further into the song, such
        // as at order 3.
        spec.song_length = 8;
        f_.write_module(spec);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        ASSERT_TRUE(player_start());
    }
    // Lets the timer run until the player has ticked `ticks` more times.
    void run_ticks(int ticks) {
        // A tick is seen as a change of song.tick. Polling each millisecond is fine enough for
        // ticks about 20 ms apart. The wait has no limit, so the player must still be ticking when
        // this is called.
        for (int i = 0; i < ticks; ++i) {
            const uint8_t tick = mixer::mix_playback.song.tick;
            while (mixer::mix_playback.song.tick == tick) f_.machine().idle(pc::PS_PER_MS);
        }
    }

    PlayerFixture f_{testing::settings_with_card(0)};
    RecordingCard card_;
};

TEST_F(Started, StateMachineFromPrimedToRunningAndBackToIdle) {
    f_.run([&] {
        start(testing::config_for(launcher::CARD_SB_MONO));
        EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_PRIMED);
        // The start mixes three ticks ahead before the card plays: 22,000 Hz mono at 50 ticks per
        // second is 440 bytes a tick, 1,320 in all.
        EXPECT_EQ(mix_player.write_offset, 3 * 440);
        run_ticks(1);
        // The first timer tick after the start is what turns a primed player into a running one.
        EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_RUNNING);
        player_stop();
        EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_IDLE);
        player_release();
    });
}

TEST_F(Started, PositionIsRowZeroAtStartAndRowOneDuringTheFirstRow) {
    f_.run([&] {
        launcher::SoundConfig c = testing::config_for(launcher::CARD_SB_MONO);
        // Bit 7 is dropped when the record is taken, so 83h starts at order 3.
        c.start_order = 0x83;
        start(c);
        PlayerPosition at_start = player_get_position();
        EXPECT_EQ(at_start.row, 0);
        EXPECT_EQ(at_start.order_position, 3);
        // Three ticks were already mixed by the start, so these two make five and the next one is
        // the sixth.
        run_ticks(2);  // the sixth tick reads the first row
        EXPECT_EQ(player_get_position().row, 0);
        run_ticks(1);
        PlayerPosition first_row = player_get_position();
        // Once a row has been read the position points past it, so row 1 is reported while row 0
        // sounds.
        EXPECT_EQ(first_row.row, 1);
        EXPECT_EQ(first_row.order_position, 3);
        player_stop();
        player_release();
    });
}

TEST_F(Started, HoldFlagFromTheStartPlaysOneTickThenHoldsThePlace) {
    f_.run([&] {
        launcher::SoundConfig c = testing::config_for(launcher::CARD_SB_MONO);
        // This is the one flag bit that survives player_init, so the hold is already in force at
        // the first tick.
        c.output_flags = 0x02;
        start(c);
        run_ticks(1);
        EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_HELD);
        // A copy, not a reference, so the later comparison is against the place where the song
        // stopped.
        const mixer::SongState song = mixer::mix_playback.song;
        // Long enough for about 25 ticks if the song were still moving.
        testing::run_for(f_.machine(), 0.5);
        EXPECT_EQ(mixer::mix_playback.song.tick, song.tick) << "the song holds its place";
        EXPECT_EQ(mixer::mix_playback.song.row, song.row);
        player_stop();
        player_release();
    });
}

// Uses the emulated card rather than the recording one, because silence has to be checked in the
// rendered sound.
TEST(Hold, HeldPlayerIsSilentAndGoesOnWhenReleased) {
    PlayerFixture f(testing::settings_with_card(0x0302));
    module::testing::ModuleSpec spec = testing::small_module();
    spec.song_length = 8;
    f.write_module(spec);
    f.run([&] {
        launcher::SoundConfig c = testing::config_for(launcher::CARD_SB_MONO);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        ASSERT_TRUE(player_start());
        testing::run_for(f.machine(), 1.0);
        // Set directly in the state block while the song plays: the player must notice the flag at
        // a later tick, without a call.
        mix_player.output_flags = OUTPUT_FLAG_HOLD;
        testing::run_for(f.machine(), 0.05);
        EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_HELD);
        const mixer::SongState song = mixer::mix_playback.song;
        // Rendering up to the present first makes the sound's length mark this moment.
        f.machine().audio().render_to(f.machine().now());
        // Samples are interleaved in pairs, so half the size is the frame count. The added 4,800
        // frames are 0.1 s, enough to play out what was mixed ahead: 1,760 bytes at 22,222 per
        // second last about 0.08 s.
        const size_t held_from = f.pc().sound().size() / 2 + 48000 / 10;
        testing::run_for(f.machine(), 0.5);
        f.machine().audio().render_to(f.machine().now());
        const std::vector<int16_t>& sound = f.pc().sound();
        // The further half second adds 24,000 frames, so some 19,200 are checked. Looking at the
        // left side is enough, since a mono card sounds the same on both.
        for (size_t i = held_from; i < sound.size() / 2; ++i) ASSERT_EQ(sound[2 * i], 0) << i;
        EXPECT_EQ(mixer::mix_playback.song.row, song.row);
        mix_player.output_flags = 0;
        // About ten ticks, more than the six of one row, so the row must have moved on.
        testing::run_for(f.machine(), 0.2);
        EXPECT_EQ(mixer::mix_playback.player_state, mixer::PLAYER_RUNNING);
        EXPECT_NE(mixer::mix_playback.song.row, song.row);
        player_stop();
        player_release();
    });
}

TEST(PlayerLoad, OutputBlockIsHeldFromLoadToReleaseWithTheMixRegionInOnePage) {
    PlayerFixture f(testing::settings_with_card(0));
    f.write_module(testing::small_module());
    f.run([&] {
        // Compared again after the release, so a block that is not given back to DOS shows up as
        // missing paragraphs.
        const uint16_t free_before = f.machine().dos().free_paragraphs();
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        ASSERT_NE(mix_player.output_block_segment, 0);
        const uint32_t block = pc::physical_address(mix_player.output_block_segment, 0);
        // The mix region takes 8 KB. Below offset E000h in a 64 KB page it fits at the start of
        // the block. From there on, as at F000h, the volume table goes first and pushes the region
        // into the next page.
        EXPECT_EQ(mix_player.mix_region,
                  block % 65536 < 0xE000 ? block : block + VOLUME_TABLE_BYTES);
        // The first and last byte must share their upper address bits, because the DMA
        // controller's address wraps at 64 KB and does not carry into the page register.
        EXPECT_EQ(mix_player.mix_region >> 16, (mix_player.mix_region + 8191) >> 16);
        player_release();
        EXPECT_EQ(mix_player.output_block_segment, 0);
        EXPECT_EQ(f.machine().dos().free_paragraphs(), free_before);
    });
}

// ---- on the emulated card ------------------------------------------------------------------

struct Loudness {
    double left = 0, right = 0;
    bool sides_equal = true;
};

// Sums absolute sample values per side from from_frame on. sides_equal stays true only if the two
// samples of each frame match exactly.
Loudness loudness(const std::vector<int16_t>& sound, size_t from_frame) {
    Loudness l;
    for (size_t i = from_frame; i < sound.size() / 2; ++i) {
        l.left += std::abs(sound[2 * i]);
        l.right += std::abs(sound[2 * i + 1]);
        l.sides_equal &= sound[2 * i] == sound[2 * i + 1];
    }
    return l;
}

struct CardCase {
    const char* name;
    uint16_t dsp_version;
    uint8_t card_type;
    uint8_t irq;
    // Counts bytes, not frames: a stereo frame takes two, so 44,000 bytes per second are 22,000
    // frames.
    double bytes_per_second;
    uint32_t step_numerator;  // STEP_CLOCK over the frames the card plays a second
    uint8_t timer_source = TIMER_SOURCE_RTC;
};

class OnTheCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(OnTheCard, ChannelZeroIsHeardOnItsSideAndTheClockRuns) {
    const CardCase& c = GetParam();
    // The card and the player's configuration get the same IRQ; if they differed, the player's
    // handler would not see the end of a block.
    PlayerFixture f(testing::settings_with_card(c.dsp_version, c.irq));
    module::testing::ModuleSpec spec = testing::small_module();
    spec.song_length = 8;
    f.write_module(spec);
    f.run([&] {
        launcher::SoundConfig config = testing::config_for(c.card_type, c.irq);
        config.timer_source = c.timer_source;
        player_init(launcher::PLAYER_INIT_GUARD, &config);
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        const uint32_t clock_before = mix_player.clock.clock_value;
        const uint32_t bios_ticks_before = f.machine().peek32(0x46C);
        ASSERT_TRUE(player_start());
        // The step follows the rate the card really plays, not the 22,000 Hz asked for: 41236 *
        // 22222 and 41652 * 22000 both come to about 916.3 million.
        EXPECT_EQ(mix_player.step_numerator, c.step_numerator);
        testing::run_for(f.machine(), 5.0);
        // 5 s of 1,024 interrupts: 64 clock steps, give or take the start's fraction.
        EXPECT_NEAR(double(mix_player.clock.clock_value - clock_before), 64.0, 1.0);
        // The BIOS's own count runs ten times slower than the PIT then, 102.4 per second.
        const double bios_ticks = f.machine().peek32(0x46C) - bios_ticks_before;
        if (c.timer_source == TIMER_SOURCE_PIT) {
            // (plus the few 18.2 Hz ticks of the start's own delays)
            EXPECT_NEAR(bios_ticks, 512.0 + 5, 8.0);
        }
        const uint64_t card_bytes = f.machine().sound_blaster()->bytes_played();
        // The card started at the first tick after the start, about 1/50 s later.
        EXPECT_NEAR(double(card_bytes), c.bytes_per_second * 4.98, c.bytes_per_second * 0.02);
        player_stop();
        player_release();
        EXPECT_FALSE(f.machine().sound_blaster()->transfer_running());
    });
    // Done after the program has ended, so the sound is complete up to the stop.
    f.machine().audio().render_to(f.machine().now());
    const std::vector<int16_t>& sound = f.pc().sound();
    ASSERT_GT(sound.size() / 2, 48000u * 5);
    // From the first row (a tenth of a second in) to the stop.
    const Loudness l = loudness(sound, 48000 / 2);
    // Spread over the roughly 4.5 s measured, this asks for a mean level above about 222.
    EXPECT_GT(l.left, 1000.0 * 48000);
    if (c.card_type == launcher::CARD_SB_MONO) {
        EXPECT_TRUE(l.sides_equal);
    } else {
        EXPECT_LT(l.right, l.left / 1000) << "channel 0 is a left channel";
    }
}

// A time constant is 256 minus the whole microseconds per byte. 22,000 bytes per second need
// 45.45, cut to 45, so 211 or D3h; 44,000 need 22.7, cut to 22, so 234 or EAh. The DSP 4 case is
// given the rate itself and plays it exactly. The name field becomes part of the test's name, so
// it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cards, OnTheCard,
    ::testing::Values(
        // Time constants D3h (22,222 bytes per second) and EAh (45,454), and 41h at 22,000 Hz.
        CardCase{"SoundBlasterIrq7", 0x0302, launcher::CARD_SB_MONO, 7, 1e6 / 45, 41236},
        CardCase{"SoundBlasterProIrq5", 0x0302, launcher::CARD_SB_PRO_STEREO, 5, 1e6 / 22, 40319},
        CardCase{"SoundBlasterProDsp4Irq10", 0x0405, launcher::CARD_SB_PRO_STEREO, 10, 44000,
                 41652},
        CardCase{"SoundBlasterProOnThePit", 0x0302, launcher::CARD_SB_PRO_STEREO, 5, 1e6 / 22,
                 40319, TIMER_SOURCE_PIT}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OnTheCardMono, DspIsRestartedAfterEveryBlock) {
    // A mono block is 65,521 bytes, about three seconds at 22,222 bytes per second.
    PlayerFixture f(testing::settings_with_card(0x0302, 7));
    module::testing::ModuleSpec spec = testing::small_module();
    f.write_module(spec);
    f.run([&] {
        launcher::SoundConfig config = testing::config_for(launcher::CARD_SB_MONO, 7);
        player_init(launcher::PLAYER_INIT_GUARD, &config);
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        ASSERT_TRUE(player_start());
        testing::run_for(f.machine(), 10.0);
        // 65,521 bytes last 2.95 s, so 10 s hold three whole blocks and part of a fourth.
        EXPECT_EQ(f.machine().sound_blaster()->blocks_ended(), 3u);
        // The fourth block runs only if the interrupt handler restarted the DSP after the third.
        EXPECT_TRUE(f.machine().sound_blaster()->transfer_running());
        player_stop();
        player_release();
    });
}

}  // namespace
}  // namespace mixer
