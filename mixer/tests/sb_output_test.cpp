// What the player sends to the card and the DMA controller, recorded by a stand-in card: the
// byte sequences of the three output cases, the mixer chip, the DMA programming, and the
// card's interrupt routine with its end-of-interrupts.
#include "mixer/sb_output.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/pc_access.h"
#include "mixer/mix_player.h"
#include "mixer/player_state.h"
#include "mixer/tests/player_fixture.h"
#include "platform/chips/dma.h"
#include "platform/chips/pic.h"
#include "platform/machine/port_bus.h"
#include "platform/sound/sound_blaster/sound_blaster.h"
#include "platform/machine/virtual_time.h"

namespace mixer {
namespace {

using testing::PlayerFixture;
using testing::RecordingCard;
using Bytes = std::vector<uint8_t>;
using MixerWrites = std::vector<std::pair<uint8_t, uint8_t>>;

struct OutputCase {
    const char* name;
    uint8_t card_type;
    uint16_t dsp_version;
    Bytes at_start;      // through player_start
    Bytes at_first_mix;  // the start command, sent by the first tick
    MixerWrites mixer_at_start;
    uint16_t dma_count;
};

class OutputSequences : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputSequences, DspBytesMixerAndDma) {
    const OutputCase& c = GetParam();
    PlayerFixture f(testing::settings_with_card(0));
    RecordingCard card(f.machine(), 0x220, c.dsp_version);
    f.write_module(testing::small_module());
    launcher::SoundConfig config = testing::config_for(c.card_type);
    f.run([&] {
        player_init(launcher::PLAYER_INIT_GUARD, &config);
        ASSERT_TRUE(player_load(testing::MODULE_FILE));
        ASSERT_TRUE(player_start());
        EXPECT_EQ(card.dsp_bytes, c.at_start);
        EXPECT_EQ(card.mixer_writes, c.mixer_at_start);
        card.dsp_bytes.clear();
        testing::run_for(f.machine(), 0.05);
        EXPECT_EQ(card.dsp_bytes, c.at_first_mix);

        pc::Dma& dma = *f.machine().dma();
        EXPECT_EQ(dma.mode(1), 0x59);
        EXPECT_EQ(dma.base_count(1), c.dma_count);
        EXPECT_EQ(dma.base_address(1), uint16_t(mix_player.mix_region));
        EXPECT_EQ(dma.page(1), uint8_t(mix_player.mix_region >> 16));
        EXPECT_FALSE(dma.masked(1));
        player_stop();
        player_release();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cards, OutputSequences,
    ::testing::Values(
        OutputCase{"MonoDsp3",
                   launcher::CARD_SB_MONO,
                   0x0302,
                   {0xD0, 0xD3, 0xE1, 0xD1, 0x40, 0xD3},
                   {0x14, 0xF0, 0xFF},
                   {{0x22, 0xFF}, {0x04, 0xFF}, {0x0E, 0x00}},
                   7039},
        OutputCase{"StereoDsp3",
                   launcher::CARD_SB_PRO_STEREO,
                   0x0302,
                   {0xD3, 0xE1, 0xD1, 0x40, 0xEA},
                   {0x48, 0xF0, 0xFF, 0x90},
                   {{0x22, 0x00}, {0x04, 0x00}, {0x22, 0xFF}, {0x04, 0xFF}, {0x0E, 0x02}},
                   6527},
        OutputCase{"StereoDsp4",
                   launcher::CARD_SB_PRO_STEREO,
                   0x0405,
                   {0xD3, 0xE1, 0xD1, 0x41, 0x55, 0xF0},
                   {0xC6, 0x20, 0xF0, 0xFF},
                   {{0x22, 0x00}, {0x04, 0x00}, {0x22, 0xFF}, {0x04, 0xFF}, {0x0E, 0x02}},
                   6527}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PlayerSilence, SoundBlasterProVolumesGoToZeroAndTheNextResetRestoresThem) {
    PlayerFixture f(testing::settings_with_card(0));
    RecordingCard card(f.machine(), 0x220, 0x0302);
    mix_player.stereo = 1;
    player_silence();
    EXPECT_EQ(card.mixer[0x22], 0x00);
    EXPECT_EQ(card.mixer[0x04], 0x00);
    EXPECT_EQ(card.dsp_bytes, Bytes({0xD3}));
    ASSERT_TRUE(dsp_reset());
    EXPECT_EQ(card.mixer[0x22], 0xFF);
    EXPECT_EQ(card.mixer[0x04], 0xFF);
    EXPECT_EQ(card.mixer[0x0E], 0x02);
}

TEST(PlayerSilence, SoundBlasterMasksTheDmaChannelAndHalts) {
    PlayerFixture f(testing::settings_with_card(0));
    RecordingCard card(f.machine(), 0x220, 0x0302);
    mix_player.dma_channel = 3;
    f.machine().out8(0x0A, 0x03);  // channel 3 unmasked
    player_silence();
    EXPECT_TRUE(f.machine().dma()->masked(3));
    EXPECT_EQ(card.dsp_bytes, Bytes({0xD0, 0xD3}));
}

TEST(DspReset, FailsWithoutACardAndReadsTheMajorVersionWithOne) {
    {
        PlayerFixture f(testing::settings_with_card(0));
        EXPECT_FALSE(dsp_reset());
    }
    {
        PlayerFixture f(testing::settings_with_card(0x0405));
        EXPECT_TRUE(dsp_reset());
        EXPECT_EQ(mix_player.dsp_major_version, 4);
    }
}

TEST(Rates, TimeConstants) {
    EXPECT_EQ(time_constant_for(22000, false), 0xD3);
    EXPECT_EQ(time_constant_for(22000, true), 0xEA);
    EXPECT_EQ(time_constant_for(22222, false), 0xD3);
    EXPECT_EQ(time_constant_for(11025, false), 0xA6);
}

// The steps follow the rate the card plays: the time constant's 45 us a byte in mono
// (22,222 Hz) and 22 us a byte in stereo (22,727 frames); from DSP 4 the rate asked for.
TEST(Rates, StepNumeratorsFollowWhatTheCardPlays) {
    struct Case {
        uint16_t mix_rate;
        bool stereo;
        uint8_t dsp_major;
        uint32_t numerator;
    };
    const Case cases[] = {
        {22000, false, 3, 41236}, {22000, true, 3, 40319}, {22000, true, 2, 40319},
        {22000, false, 4, 41652}, {22000, true, 4, 41652}, {11025, true, 3, 82472},
        {8000, false, 1, 114545},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(card_step_numerator(c.mix_rate, c.stereo, c.dsp_major), c.numerator)
            << c.mix_rate << (c.stereo ? " stereo" : " mono") << " DSP " << int(c.dsp_major);
    }
}

TEST(DelayUnits, EachUnitIsAboutHalfAMillisecond) {
    PlayerFixture f(testing::settings_with_card(0));
    const pc::VirtualTime start = f.machine().now();
    delay_units(100);
    EXPECT_NEAR(pc::to_seconds(f.machine().now() - start), 0.05, 0.002);
}

// A card that is there but never gets ready: always busy, never an answer but AAh.
class StuckCard : public pc::PortDevice {
  public:
    StuckCard(pc::Machine& machine, uint16_t base)
        : claim_(machine.bus(), uint16_t(base + 4), 11, *this) {}
    uint8_t read8(uint16_t port) override { return (port & 0xF) == 0xA ? 0xAA : 0xFF; }
    void write8(uint16_t, uint8_t) override {}

  private:
    pc::PortClaim claim_;
};

// The DSP waits read a port on every pass, and every port access costs a bus slice: each
// lasts what the card needs (the emulated DSP is busy 4 us after a byte, answers a reset after
// 50 us) and gives up on a card that never gets ready after a stretch of virtual time that
// does not depend on the speed of the host (about 4 ms for a write, 65 ms for a read).
TEST(DspWaits, AStuckCardIsGivenUpOnAfterAFixedVirtualTime) {
    PlayerFixture f(testing::settings_with_card(0));
    StuckCard card(f.machine(), 0x220);
    pc::VirtualTime start = f.machine().now();
    dsp_write(0xD1);
    // (and the few slices of the BIOS clock tick that may fall into the wait)
    const pc::VirtualTime ticks = 20 * pc::BUS_SLICE;
    EXPECT_GE(f.machine().now() - start, (DSP_WRITE_TRIES + 1) * pc::BUS_SLICE);
    EXPECT_LE(f.machine().now() - start, (DSP_WRITE_TRIES + 1) * pc::BUS_SLICE + ticks);
    start = f.machine().now();
    EXPECT_EQ(dsp_read(), 0xAA);
    EXPECT_GE(f.machine().now() - start, DSP_READ_TRIES * pc::BUS_SLICE);
    EXPECT_LE(f.machine().now() - start, DSP_READ_TRIES * pc::BUS_SLICE + ticks);
}

// A working DSP is waited for just as long as it is busy with the byte before.
TEST(DspWaits, AWriteWaitsOutTheBusyTimeOfTheByteBefore) {
    PlayerFixture f(testing::settings_with_card(0x0302));
    ASSERT_TRUE(dsp_reset());
    dsp_write(DSP_SPEAKER_OFF);
    const pc::VirtualTime start = f.machine().now();
    dsp_write(DSP_SPEAKER_ON);
    const pc::VirtualTime spent = f.machine().now() - start;
    EXPECT_GE(spent, pc::SoundBlaster::BYTE_BUSY_TIME - pc::BUS_SLICE);
    EXPECT_LE(spent, pc::SoundBlaster::BYTE_BUSY_TIME + 2 * pc::BUS_SLICE);
}

// An interrupt routine that leaves its interrupt in service.
void no_end_of_interrupt() {}

TEST(DspIrqHandler, Irq10AcknowledgesBothControllers) {
    PlayerFixture f(testing::settings_with_card(0));
    RecordingCard card(f.machine(), 0x220, 0x0302);
    pc::Machine& m = f.machine();
    mix_player.irq_number = 10;
    mix_player.stereo = 1;
    m.set_vector(common::irq_vector(10), m.far_address(dsp_irq_handler));
    m.out8(0xA1, uint8_t(m.in8(0xA1) & ~0x04));
    m.pic().request(10);
    m.take_interrupts();
    EXPECT_EQ(card.acknowledges, 1);
    EXPECT_EQ(m.pic().in_service(0), 0);
    EXPECT_EQ(m.pic().in_service(1), 0);
    EXPECT_TRUE(card.dsp_bytes.empty()) << "stereo needs no restart";
}

TEST(DspIrqHandler, Irq7EndsOnlyOnTheMasterAndRestartsTheMonoBlock) {
    PlayerFixture f(testing::settings_with_card(0));
    RecordingCard card(f.machine(), 0x220, 0x0302);
    pc::Machine& m = f.machine();
    // IRQ 9 stays in service on the slave: only an EOI to A0h would end it.
    m.set_vector(0x71, m.far_address(no_end_of_interrupt));
    m.out8(0xA1, uint8_t(m.in8(0xA1) & ~0x02));
    m.pic().request(9);
    m.take_interrupts();
    ASSERT_EQ(m.pic().in_service(1), 0x02);
    mix_player.irq_number = 7;
    mix_player.stereo = 0;
    dsp_irq_handler();
    EXPECT_EQ(m.pic().in_service(1), 0x02);
    EXPECT_EQ(m.pic().in_service(0), 0x00) << "the non-specific EOI went to the master";
    EXPECT_EQ(card.acknowledges, 1);
    EXPECT_EQ(card.dsp_bytes, Bytes({0x14, 0xF0, 0xFF}));
    EXPECT_EQ(common::irq_vector(7), 0x0F);
    EXPECT_EQ(common::irq_vector(10), 0x72);
}

}  // namespace
}  // namespace mixer
