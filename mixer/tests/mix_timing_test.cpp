// The player's timer: what install_interrupts changes and gives back for either timer
// source and for IRQs on either controller, the shared clock's rate, the PIT chain to the
// previous handler, the tick rate at 125 BPM, and the re-entry guard.
#include "mixer/mix_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/pc_equates.h"
#include "mixer/mix_player.h"
#include "mixer/player_state.h"
#include "mixer/sb_output.h"
#include "mixer/tests/player_fixture.h"
#include "platform/chips/cmos.h"
#include "platform/chips/pit.h"

namespace mixer {
namespace {

using testing::PlayerFixture;
using testing::RecordingCard;

struct MaskCase {
    uint8_t irq;
    uint8_t vector;
    uint16_t mask_port;
    uint8_t mask_bit;
};

class InstallWithRealTimeClock : public ::testing::TestWithParam<MaskCase> {};

// The same function is called twice: the first call installs, the second gives back. The two
// settings it depends on here are written straight into the state block, without player_init.
TEST_P(InstallWithRealTimeClock, TakesAndGivesBackVectorsMasksAndTheClockChip) {
    const MaskCase& c = GetParam();
    PlayerFixture f(testing::settings_with_card(0));
    pc::Machine& m = f.machine();
    mix_player.irq_number = c.irq;
    mix_player.timer_source = TIMER_SOURCE_RTC;
    const pc::FarPtr old_rtc = m.get_vector(common::VECTOR_RTC);
    const pc::FarPtr old_card = m.get_vector(c.vector);
    const pc::FarPtr old_pit = m.get_vector(common::VECTOR_PIT);
    const uint8_t master = m.in8(0x21), slave = m.in8(0xA1);
    const uint32_t pit_divisor = m.pit().divisor();

    install_interrupts();
    EXPECT_EQ(m.get_vector(common::VECTOR_RTC), pc::far_address(mix_timer_handler));
    EXPECT_EQ(m.get_vector(c.vector), pc::far_address(dsp_irq_handler));
    EXPECT_EQ(m.get_vector(common::VECTOR_PIT), old_pit);
    const uint8_t card_bit = uint8_t(1 << c.mask_bit);
    // A cleared mask bit lets an interrupt through. The slave also loses bit 0, the clock chip's
    // IRQ 8, so with IRQ 10 both bits 0 and 2 are cleared.
    const uint8_t master_now = m.in8(0x21), slave_now = m.in8(0xA1);
    EXPECT_EQ(master_now, c.mask_port == 0x21 ? uint8_t(master & ~card_bit) : master);
    EXPECT_EQ(slave_now,
              uint8_t((c.mask_port == 0xA1 ? uint8_t(slave & ~card_bit) : slave) & ~0x01));
    // Rate 6 divides the chip's 32,768 Hz by 32, which gives 1,024 interrupts per second.
    EXPECT_EQ(m.cmos().reg(0x0A) & 0x0F, 0x06);
    // Of the three interrupt enables, periodic is on while alarm and update-ended are off.
    EXPECT_EQ(m.cmos().reg(0x0B) & 0x70, 0x40);
    EXPECT_EQ(m.cmos().periodic_rate_hz(), 1024u);
    EXPECT_EQ(m.pit().divisor(), pit_divisor);
    // The vectors are changed with a handler possibly pending, so interrupts must be enabled again
    // on return.
    EXPECT_TRUE(m.interrupt_flag());

    install_interrupts();
    EXPECT_EQ(m.get_vector(common::VECTOR_RTC), old_rtc);
    EXPECT_EQ(m.get_vector(c.vector), old_card);
    // Giving back sets the card's mask bit whatever it was before; it does not restore the saved
    // mask.
    EXPECT_EQ(m.in8(0x21), c.mask_port == 0x21 ? uint8_t(master | card_bit) : master);
    EXPECT_EQ(m.in8(0xA1),
              uint8_t((c.mask_port == 0xA1 ? uint8_t(slave | card_bit) : slave) | 0x01));
    // All three interrupt enables are off again, so the chip raises no more IRQ 8.
    EXPECT_EQ(m.cmos().reg(0x0B) & 0x70, 0x00);
}

INSTANTIATE_TEST_SUITE_P(Irqs, InstallWithRealTimeClock,
                         ::testing::Values(MaskCase{7, 0x0F, 0x21, 7}, MaskCase{10, 0x72, 0xA1, 2},
                                           MaskCase{5, 0x0D, 0x21, 5}),
                         [](const auto& param_info) {
                             return "Irq" + std::to_string(param_info.param.irq);
                         });

// The PIT's 1,193,182 Hz over 1165 is about 1,024.2, close enough to the clock chip's rate for the
// same tempo and clock arithmetic to serve both sources.
TEST(InstallWithPit, ProgramsDivisor1165AndBackLeavingTheClockChip) {
    PlayerFixture f(testing::settings_with_card(0));
    pc::Machine& m = f.machine();
    mix_player.timer_source = TIMER_SOURCE_PIT;
    mix_player.irq_number = 7;
    const pc::FarPtr old_pit = m.get_vector(common::VECTOR_PIT);
    const pc::FarPtr old_rtc = m.get_vector(common::VECTOR_RTC);
    const uint8_t register_b = m.cmos().reg(0x0B);
    const uint8_t master = m.in8(0x21), slave = m.in8(0xA1);

    install_interrupts();
    EXPECT_EQ(m.get_vector(common::VECTOR_PIT), pc::far_address(mix_timer_handler));
    EXPECT_EQ(m.get_vector(common::VECTOR_RTC), old_rtc);
    EXPECT_EQ(m.get_vector(0x0F), pc::far_address(dsp_irq_handler));
    EXPECT_EQ(m.pit().divisor(), 1165u);
    EXPECT_EQ(m.pit().mode(), 3);
    EXPECT_EQ(m.cmos().reg(0x0B), register_b);
    EXPECT_EQ(m.in8(0x21), uint8_t(master & ~0x80));
    // Neither IRQ 0 nor IRQ 7 is on the second controller, so its mask must not change.
    EXPECT_EQ(m.in8(0xA1), slave);

    install_interrupts();
    EXPECT_EQ(m.get_vector(common::VECTOR_PIT), old_pit);
    // 65536 is the BIOS's own divisor, which brings back 18.2 ticks per second.
    EXPECT_EQ(m.pit().divisor(), 65536u);
    EXPECT_EQ(m.in8(0x21), uint8_t(master | 0x80));
}

// The previous interrupt 08h routine notes at which of the player's interrupts it runs.
std::vector<uint64_t> previous_handler_entries;
// Installed as an interrupt vector, so it is a plain function that cannot capture anything; its
// record therefore lives in a global that the test clears first.
void previous_timer_handler() {
    previous_handler_entries.push_back(testing::player_interrupts());
}

TEST(InstallWithPit, PreviousHandlerRunsOnEveryTenthInterrupt) {
    PlayerFixture f(testing::settings_with_card(0));
    pc::Machine& m = f.machine();
    previous_handler_entries.clear();
    // Must come before install_interrupts, which keeps the vector it finds as the one to chain to.
    m.set_vector(common::VECTOR_PIT, m.far_address(previous_timer_handler));
    mix_player.timer_source = TIMER_SOURCE_PIT;
    install_interrupts();
    while (testing::player_interrupts() < 35) m.idle(pc::PS_PER_MS);
    // Stopping soon after 35 interrupts leaves the fortieth out. The first entry is 10, not 9, so
    // the player counts an interrupt before it chains.
    EXPECT_EQ(previous_handler_entries, (std::vector<uint64_t>{10, 20, 30}));
    install_interrupts();
}

TEST(SharedClock, RealTimeClockAdvancesItEvery80InterruptsWhileIdle) {
    PlayerFixture f(testing::settings_with_card(0));
    pc::Machine& m = f.machine();
    mix_player.timer_source = TIMER_SOURCE_RTC;
    install_interrupts();
    testing::run_for(m, 10.0);
    // 10 s at 1,024 per second: 128 steps from the writer's 1.
    EXPECT_EQ(mix_player.clock.clock_value, 129u);
    // The same count must be readable at physical address 4F0h, where other programs can find it.
    EXPECT_EQ(m.peek32(0x4F0), 129u);
    install_interrupts();
    // A second would add twelve steps if the handler were still installed.
    testing::run_for(m, 1.0);
    EXPECT_EQ(mix_player.clock.clock_value, 129u) << "no writer once removed";
}

// A started player on the stand-in card; counts sequencer ticks by watching the song's tick.
class Ticks : public ::testing::Test {
  protected:
    Ticks() : card_(f_.machine(), 0x220, 0x0302) {}

    void start() {
        f_.write_module(testing::small_module());
        launcher::SoundConfig config = testing::config_for(launcher::CARD_SB_MONO);
        player_init(launcher::PLAYER_INIT_GUARD, &config);
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        ASSERT_TRUE(player_start());
    }
    // Ticks within the next `interrupts` timer interrupts.
    int count_ticks(uint64_t interrupts) {
        // The end is set in interrupts, not ticks, so the loop finishes even when the song stands
        // still. One step is about one interrupt and ticks are some 20 apart, so no change of
        // song.tick is missed.
        const uint64_t end = testing::player_interrupts() + interrupts;
        int ticks = 0;
        uint8_t last_tick = mixer::mix_playback.song.tick;
        while (testing::player_interrupts() < end) {
            f_.machine().idle(pc::PS_PER_MS);
            if (mixer::mix_playback.song.tick != last_tick) ++ticks;
            last_tick = mixer::mix_playback.song.tick;
        }
        return ticks;
    }

    PlayerFixture f_{testing::settings_with_card(0)};
    RecordingCard card_;
};

// A tick falls due every 20.48 interrupts on average, so single gaps vary. The second count shows
// that the fraction is carried over and no tick is gained or lost between seconds.
TEST_F(Ticks, At125BpmThe1024InterruptsOfASecondGive50Ticks) {
    f_.run([&] {
        start();
        EXPECT_EQ(count_ticks(1024), 50);
        EXPECT_EQ(count_ticks(1024), 50);
        player_stop();
        player_release();
    });
}

TEST_F(Ticks, CarryDuringABusyTickIsLost) {
    f_.run([&] {
        start();
        // Stands for a tick still being worked on when the next interrupts arrive.
        mix_player.tick_busy = 1;
        const uint32_t accumulator = mixer::mix_playback.tempo_accumulator;
        EXPECT_EQ(count_ticks(500), 0);
        // The tempo keeps accumulating while ticks are refused: 500 interrupts are 24.4 tick
        // periods, so the remainder differs from the one at the start.
        EXPECT_NE(mixer::mix_playback.tempo_accumulator, accumulator);
        mix_player.tick_busy = 0;
        // The usual 50 and no more: the 24 or so ticks that fell due meanwhile are not made up.
        EXPECT_EQ(count_ticks(1024), 50);
        player_stop();
        player_release();
    });
}

}  // namespace
}  // namespace mixer
