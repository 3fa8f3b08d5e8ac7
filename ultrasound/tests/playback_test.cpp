// GusPlayer on the virtual PC with its timer interrupt: installing and removing the timer,
// the shared clock it keeps, and the music that reaches the machine's sound output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>

#include "clock/clock.h"
#include "platform/chips/cmos.h"
#include "platform/machine/machine.h"
#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

using testing::FileCell;
using testing::MachineFixture;
using testing::ModuleSpec;

class GusPlayback : public ::testing::Test {
  protected:
    // The timer handler and the player calls work on this one global object, so a fresh value on
    // both sides of a test keeps clock counts and a loaded song out of the next one.
    void SetUp() override { gus_player = GusPlayer{}; }
    void TearDown() override { gus_player = GusPlayer{}; }
};

// Four channels of looped tones, one note each on row 0, a new note on every 8th row.
ModuleSpec tune() {
    ModuleSpec spec;
    spec.song_length = 2;
    spec.order[1] = 1;
    for (uint8_t s = 1; s <= 2; ++s) {
        // 1000 words are the 2000 bytes below, looped whole. Played once at period 214 they would
        // end after about 0.12 s, long before the channel's next note, 8 rows or 0.96 s later at
        // speed 6.
        spec.sample(s, 1000, 64).loop_length_words = 1000;
        spec.samples[s].data.resize(2000);
        // The sign flips every s * 8 bytes, so sample 1 is a square wave of 16 bytes a cycle and
        // sample 2 one of 32.
        for (int k = 0; k < 2000; ++k)
            spec.samples[s].data[k] = int8_t((k / (s * 8)) % 2 ? 90 : -90);
    }
    // Channels 0 to 3 get periods 214, 321, 428 and 535, with samples 1, 2, 1, 2.
    for (uint16_t pattern = 0; pattern < 2; ++pattern)
        for (uint8_t row = 0; row < 64; row += 8)
            for (uint8_t c = 0; c < 4; ++c)
                spec.cell(pattern, row, c) =
                    FileCell{uint16_t(214 + 107 * c), uint8_t(1 + c % 2), 0, 0};
    return spec;
}

uint32_t shared_clock_value() {
    return pc::Machine::current().peek32(0x400 + 0xF0);
}

// The clock writer's interrupts so far.
uint64_t interrupts_seen() {
    const shared_clock::ClockWriter& w = gus_player.handler.clock;
    // clock_value starts at 1 and steps when interrupt_count comes round to 0 after 80 interrupts.
    // A value of 13 with a count of 64 gives 12 * 80 + 64 = 1024.
    return uint64_t(w.clock_value - 1) * 80 + w.interrupt_count;
}

// Largest absolute value in [first, last), cut off at the end of the recording. An empty range
// gives 0, so a check for silence holds on it too.
double peak(const std::vector<int16_t>& sound, size_t first, size_t last) {
    int peak = 0;
    for (size_t i = first; i < last && i < sound.size(); ++i)
        peak = std::max(peak, std::abs(int(sound[i])));
    return peak;
}

TEST_F(GusPlayback, RealTimeClockIsInstalledAndRemoved) {
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, tune().file_bytes());
    testing::run_program(f, [&] {
        const pc::FarPtr before = pc::get_vector(0x70);
        const launcher::SoundConfig c = testing::config_for_card(1, 0);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        player_load(testing::MODULE_NAME);
        player_start();
        pc::Machine& m = f.machine();
        EXPECT_EQ(pc::get_vector(0x70), pc::far_address(gus_timer_handler));
        // Rate select 6 gives 32768 >> (6 - 1) = 1024 interrupts a second.
        EXPECT_EQ(m.cmos().reg(0x0A) & 0x0F, 0x06);
        // Of the interrupt enables in bits 4 to 6, just the periodic one (40h) may be on.
        EXPECT_EQ(m.cmos().reg(0x0B) & 0x70, 0x40);
        // The clock is IRQ 8, bit 0 of the second controller's mask; a clear bit lets it through.
        EXPECT_EQ(m.pic().mask(1) & 0x01, 0);
        EXPECT_EQ(m.cmos().periodic_rate_hz(), 1024u);
        player_stop();
        EXPECT_EQ(pc::get_vector(0x70), before);
        EXPECT_EQ(m.cmos().reg(0x0B) & 0x40, 0);
        EXPECT_EQ(m.pic().mask(1) & 0x01, 0x01);
        const uint64_t stopped_at = interrupts_seen();
        // About 51 interrupts would fall in these 50 ms if the clock still ran.
        testing::spend(0.05);
        EXPECT_EQ(interrupts_seen(), stopped_at);
        player_release();
    });
}

uint32_t chained = 0;
// Takes the place of the BIOS tick handler and, like it, acknowledges the interrupt at the first
// controller; without that IRQ 0 would stay in service and hold back the ticks after it.
void counting_timer_handler() {
    ++chained;
    pc::out8(0x20, 0x20);
}

TEST_F(GusPlayback, PitPassesEvery56thInterruptOn) {
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, tune().file_bytes());
    testing::run_program(f, [&] {
        pc::cli();
        const pc::FarPtr bios = pc::get_vector(0x08);
        // Set before the player starts, so that this handler is the one passed on to and put back
        // at the stop. Interrupts are off so that no tick arrives during the change.
        pc::set_vector(0x08, pc::far_address(counting_timer_handler));
        pc::sti();
        const launcher::SoundConfig c = testing::config_for_card(1, 1);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        player_load(testing::MODULE_NAME);
        // Drops the ordinary ticks counted while the module was loading.
        chained = 0;
        player_start();
        // 1193182 / 1165 is about 1024.19 interrupts a second. One in 56 passed on makes about
        // 18.3 a second, close to the BIOS rate of 18.2.
        EXPECT_EQ(f.machine().pit().divisor(), 1165u);
        EXPECT_EQ(pc::get_vector(0x08), pc::far_address(gus_timer_handler));
        testing::spend(1.0);
        const uint64_t interrupts = interrupts_seen();
        EXPECT_NEAR(double(interrupts), 1024.19, 2.0);
        // The division rounds down: 1024 interrupts give 18 passed on, and the 19th comes at 1064.
        EXPECT_EQ(chained, uint32_t(interrupts / 56));
        player_stop();
        // The full count of 65536 is the BIOS rate again.
        EXPECT_EQ(f.machine().pit().divisor(), 65536u);
        EXPECT_EQ(pc::get_vector(0x08), pc::far_address(counting_timer_handler));
        player_release();
        pc::cli();
        pc::set_vector(0x08, bios);
        pc::sti();
    });
}

TEST_F(GusPlayback, SharedClockStepsEvery80Interrupts) {
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, tune().file_bytes());
    testing::run_program(f, [&] {
        const launcher::SoundConfig c = testing::config_for_card(0, 0);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        player_load(testing::MODULE_NAME);
        const uint32_t before = shared_clock_value();
        player_start();
        while (gus_player.handler.clock.interrupt_count < 79) pc::in8(0x80);
        // 79 interrupts have left the stored value alone; the 80th, which takes the count back to
        // 0, writes it.
        EXPECT_EQ(shared_clock_value(), before);
        while (gus_player.handler.clock.interrupt_count != 0) pc::in8(0x80);
        EXPECT_EQ(shared_clock_value(), 2u);  // the writer's first value
        player_stop();
        player_release();
    });
}

struct EndToEndCase {
    uint8_t dma_channel;
    uint8_t timer_source;
    // Interrupt rate over 80: 1024 / 80 = 12.8 for the CMOS clock, 1024.19 / 80 = 12.802 for the
    // PIT.
    double steps_per_second;
};

void PrintTo(const EndToEndCase& c, std::ostream* os) {
    *os << "dma " << int(c.dma_channel) << (c.timer_source ? ", PIT" : ", CMOS clock");
}

class GusEndToEnd : public ::testing::TestWithParam<EndToEndCase> {
  protected:
    void SetUp() override { gus_player = GusPlayer{}; }
    void TearDown() override { gus_player = GusPlayer{}; }
};

// The launcher's order of calls on a small module: two seconds of music from the card, the
// shared clock going at 12.8 steps a second, and silence after the stop.
TEST_P(GusEndToEnd, TwoSecondsOfMusicAndOfTheSharedClock) {
    const EndToEndCase c = GetParam();
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, tune().file_bytes());
    uint32_t clock_start = 0, clock_end = 0;
    size_t stop_frame = 0;
    testing::run_program(f, [&] {
        const launcher::SoundConfig config =
            testing::config_for_card(c.dma_channel, c.timer_source);
        const launcher::PlayerEntryTable& e = gus_player_entries();
        e.player_init(launcher::PLAYER_INIT_GUARD, &config);
        EXPECT_TRUE(e.player_load(testing::MODULE_NAME));
        e.player_start();
        testing::spend(0.1);  // past the writer's first store
        // The first store comes 80 / 1024 s, about 78 ms, after the start. Read earlier, this
        // would be whatever the memory held before, and the difference below would mean nothing.
        clock_start = shared_clock_value();
        testing::spend(2.0);
        clock_end = shared_clock_value();
        e.player_stop();
        // Brings the recording up to the present, so that its size marks the moment of the stop.
        // The size counts single values, two to a stereo frame.
        f.machine().audio().render_to(f.machine().now());
        stop_frame = f.sound().size();
        testing::spend(0.1);
        e.player_release();
    });
    // The clock moves in whole steps, so 25.6 expected steps show up as 25 or 26.
    EXPECT_NEAR(double(clock_end - clock_start), 2.0 * c.steps_per_second, 1.0);
    const std::vector<int16_t>& sound = f.sound();
    // Makes sure that something was recorded after the stop, as the silence check at the end would
    // pass on nothing.
    ASSERT_GT(sound.size(), stop_frame);
    // 48 kHz stereo: the second half of the music is loud on both sides
    const size_t second = 2 * 48000;
    EXPECT_GT(peak(sound, stop_frame - second, stop_frame), 500);
    double left = 0, right = 0;
    // Left values lie at even indexes and right ones at odd; stop_frame and second are both even,
    // so the pairs stay aligned.
    for (size_t i = stop_frame - second; i < stop_frame; i += 2) {
        left += std::abs(sound[i]);
        right += std::abs(sound[i + 1]);
    }
    EXPECT_GT(left, 0.0);
    EXPECT_GT(right, 0.0);
    EXPECT_EQ(peak(sound, stop_frame + 2 * 480, sound.size()), 0);  // silent 10 ms after the stop
}

INSTANTIATE_TEST_SUITE_P(UploadsAndTimers, GusEndToEnd,
                         ::testing::Values(EndToEndCase{1, 0, 12.8}, EndToEndCase{0, 0, 12.8},
                                           EndToEndCase{5, 1, 12.802}));

TEST_F(GusPlayback, WrongGuardPlaysWithTheDefaultsAt220h) {
    pc::MachineSettings settings;
    settings.sb_dsp_version = 0;
    settings.gus_port = 0x220;
    MachineFixture f(settings);
    f.drive().write(testing::MODULE_NAME, tune().file_bytes());
    testing::run_program(f, [&] {
        const launcher::SoundConfig c = testing::config_for_card(0, 1);
        // A guard of 0 makes the player ignore the configuration. It asks for the PIT, so finding
        // the handler on vector 70h below shows that the default timer was taken instead.
        player_init(0, &c);
        EXPECT_TRUE(player_load(testing::MODULE_NAME));
        player_start();
        EXPECT_EQ(pc::get_vector(0x70), pc::far_address(gus_timer_handler));
        testing::spend(0.5);
        player_stop();
        player_release();
    });
    EXPECT_GT(peak(f.sound(), 0, f.sound().size()), 500);
}

TEST_F(GusPlayback, MutedByTheFlagsWhileSequencingGoesOn) {
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, tune().file_bytes());
    size_t muted_from = 0, unmuted_from = 0;
    testing::run_program(f, [&] {
        const launcher::SoundConfig c = testing::config_for_card(1, 0);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        player_load(testing::MODULE_NAME);
        player_start();
        testing::spend(0.3);
        // The result is the flags kept, here the low two bits of FFh. Setting 1 later brings the
        // sound back, so the bit of value 2 is the one that mutes.
        EXPECT_EQ(player_set_flags(0xFF), 3);
        // More than two ticks of 20 ms, enough for the voices to ramp down before the muted
        // stretch is measured.
        testing::spend(0.05);
        f.machine().audio().render_to(f.machine().now());
        muted_from = f.sound().size();
        const PlayerPosition before = player_get_position();
        testing::spend(0.5);
        const PlayerPosition after = player_get_position();
        // 0.5 s is 25 ticks, about four rows at speed 6, too few to come round to the same row.
        EXPECT_NE(before.row, after.row);
        f.machine().audio().render_to(f.machine().now());
        unmuted_from = f.sound().size();
        EXPECT_EQ(player_set_flags(0x01), 1);
        testing::spend(0.5);
        player_stop();
        player_release();
    });
    EXPECT_GT(peak(f.sound(), 0, muted_from), 500);
    EXPECT_LT(peak(f.sound(), muted_from, unmuted_from), 2);  // volume 1000h: a trace
    EXPECT_GT(peak(f.sound(), unmuted_from, f.sound().size()), 500);
}

TEST_F(GusPlayback, ShowModulePlays) {
    std::ifstream in(SHOW_MODULE_PATH, std::ios::binary);
    ASSERT_TRUE(in) << "the show's module is made by assets/music before the tests are built";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    MachineFixture f;
    f.drive().write("orbe.$$$", bytes);
    testing::run_program(f, [&] {
        const launcher::SoundConfig c = testing::config_for_card(1, 0);
        player_init(launcher::PLAYER_INIT_GUARD, &c);
        EXPECT_TRUE(player_load("orbe.$$$"));
        player_start();
        testing::spend(3.0);
        player_stop();
        player_release();
    });
    // Skips the first second of the recording, 48000 frames of two values.
    EXPECT_GT(peak(f.sound(), 48000 * 2, f.sound().size()), 500);
}

}  // namespace
}  // namespace ultrasound
