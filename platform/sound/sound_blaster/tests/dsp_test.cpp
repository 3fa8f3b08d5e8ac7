// The Sound Blaster's DSP as a driver sees it through its ports: reset and answers, the
// status bits, transfers at their rates, the end-of-block interrupt, the speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/chips/dma.h"
#include "platform/chips/pic.h"
#include "platform/machine/machine.h"
#include "platform/sound/sound_blaster/sound_blaster.h"
#include "platform/sound/sound_blaster/tests/card_driver.h"
#include "platform/testing/machine_fixture.h"

namespace {

using namespace sb_test;

// Each version gets a fresh machine. The version word splits into two answers, high byte first:
// 0x0405 gives 4, then 5.
TEST(SoundBlaster, ResetAnswersAaAndVersionQueryGivesTheSetVersion) {
    struct Case {
        uint16_t version;
        int major, minor;
    };
    for (Case c : {Case{0x0302, 3, 2}, Case{0x0405, 4, 5}, Case{0x0201, 2, 1}}) {
        MachineFixture f(card(c.version));
        pc::Machine& m = f.machine();
        EXPECT_EQ(m.in8(P + 0xE) & 0x80, 0) << "nothing to read before a reset";
        ASSERT_TRUE(dsp_reset(m));
        // dsp_reset has already read the AAh, so a set bit here would mean a second, unexpected
        // answer.
        EXPECT_EQ(m.in8(P + 0xE) & 0x80, 0) << "the AAh was the only answer";
        dsp_write(m, 0xE1);
        EXPECT_EQ(dsp_read(m), c.major);
        EXPECT_EQ(dsp_read(m), c.minor);
    }
}

// The line is held for a full millisecond, and the same wait after the release does bring the
// answer, so the first silence comes from the held line and not from too short a wait.
TEST(SoundBlaster, AnswerComesOnlyAfterTheResetLineIsReleased) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    m.out8(P + 6, 1);
    run_for(m, 0.001);
    EXPECT_EQ(m.in8(P + 0xE) & 0x80, 0);
    m.out8(P + 6, 0);
    run_for(m, 0.001);
    EXPECT_NE(m.in8(P + 0xE) & 0x80, 0);
    EXPECT_EQ(m.in8(P + 0xA), 0xAA);
}

// Version 0 builds a machine without the card, though the DMA controller is still there. Reads
// that no device answers give FFh, even after a reset sequence.
TEST(SoundBlaster, NoCardLeavesThePortsUnclaimed) {
    MachineFixture f(card(0));
    pc::Machine& m = f.machine();
    EXPECT_EQ(m.sound_blaster(), nullptr);
    EXPECT_NE(m.dma(), nullptr);
    m.out8(P + 6, 1);
    m.out8(P + 6, 0);
    run_for(m, 0.001);
    for (uint16_t offset : std::initializer_list<uint16_t>{0x4, 0x5, 0xA, 0xC, 0xE})
        EXPECT_EQ(m.in8(uint16_t(P + offset)), 0xFF);
}

TEST(SoundBlaster, WriteStatusIsBusyJustAfterAByteAndClearsSoon) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    EXPECT_EQ(m.in8(P + 0xC) & 0x80, 0);
    m.out8(P + 0xC, 0xD1);
    EXPECT_NE(m.in8(P + 0xC) & 0x80, 0);
    // Starts at 1 for the busy read just above. Nothing else in the loop moves time on, so the
    // port reads themselves must let the busy time run out.
    int reads = 1;
    while (m.in8(P + 0xC) & 0x80) ASSERT_LT(++reads, 20);
}

TEST(SoundBlaster, SingleCycleBlockPlaysAtTheTimeConstantRateAndInterruptsAtItsEnd) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    hook_irq5(m);
    ASSERT_TRUE(dsp_reset(m));
    fill(m, {0x80}, 4000);
    // The DMA buffer is twice the card's block. With equal lengths the auto-initialised address
    // would be back at its start after the block and could not show that 2,000 bytes were taken.
    program_dma(m, 4000, true);
    // Time constant 131: 1,000,000 / 125 = 8,000 bytes per second; 2,000 bytes = 0.25 s.
    const pc::VirtualTime start = m.now();
    start_mono_single_cycle(m, 131, 2000);
    run_for(m, 0.1);
    EXPECT_TRUE(m.sound_blaster()->transfer_running());
    EXPECT_NEAR(double(played(m)), 800, 2);
    // Runs to about 0.5 s, twice the block's length, so a second interrupt or further bytes would
    // show.
    run_for(m, 0.4);
    ASSERT_EQ(irq_times.size(), 1u);
    EXPECT_NEAR(pc::to_seconds(irq_times[0] - start), 0.25, 0.0001);
    EXPECT_FALSE(m.sound_blaster()->transfer_running());
    EXPECT_EQ(played(m), 2000u);
    // The address register holds 16 bits, so the page part of BUFFER drops out and 2,000 remains.
    EXPECT_EQ(dma_address(m), uint16_t(BUFFER + 2000));
}

TEST(SoundBlaster, DmaAddressFollowsTheCardByTheMicrosecond) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 8000, true);
    // The block lasts 7.5 s and the DMA buffer 1 s, while the whole test takes about 15 ms, so
    // neither an end of block nor an address wrap disturbs the differences.
    start_mono_single_cycle(m, 131, 60000);  // 8,000 bytes per second: one per 125 us
    for (double wait : {0.0101, 0.0005, 0.0003, 0.0021}) {
        // Between two reads the card's fetch timer need not have fired.
        run_for(m, wait);
        const pc::VirtualTime t1 = m.now();
        const uint16_t a1 = dma_address(m);
        run_for(m, 0.0004);
        const uint16_t a2 = dma_address(m);
        // Reading the address costs time too, so the expected count uses the time really elapsed:
        // 0.4 ms alone is 3.2 bytes. The tolerance of one covers whole bytes.
        EXPECT_NEAR(double(a2 - a1), pc::to_seconds(m.now() - t1) * 8000, 1.0);
    }
}

// The handler still ends the interrupt at the PIC, so what holds back the next one is the missing
// acknowledge at the card.
TEST(SoundBlaster, InterruptIsNotRaisedAgainUntilAcknowledged) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    hook_irq5(m);
    // Must follow hook_irq5, which sets this flag back to true.
    acknowledge_card = false;
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    mixer_write(m, 0x0E, 0x00);
    dsp_write(m, 0x40);
    dsp_write(m, 131);
    dsp_write(m, 0x48);
    dsp_write(m, 99);  // blocks of 100 bytes: 12.5 ms each
    dsp_write(m, 0);
    dsp_write(m, 0x90);
    run_for(m, 0.1);
    EXPECT_EQ(irq_times.size(), 1u);
    // 0.1 s holds eight blocks of 12.5 ms. They go on ending although their interrupts are held
    // back.
    EXPECT_GE(m.sound_blaster()->blocks_ended(), 7u);
    // Acknowledges the one interrupt left pending; from here on the handler does it, and later
    // blocks can interrupt again.
    m.in8(P + 0xE);
    acknowledge_card = true;
    run_for(m, 0.1);
    EXPECT_GE(irq_times.size(), 8u);
    EXPECT_TRUE(m.sound_blaster()->transfer_running()) << "auto-initialise goes on";
}

TEST(SoundBlaster, HighSpeedTransferIgnoresCommandsUntilReset) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    dsp_write(m, 0x48);
    dsp_write(m, 0xFF);
    dsp_write(m, 0x03);
    dsp_write(m, 0x90);
    run_for(m, 0.01);
    // dsp_write stops waiting after 100 busy reads and writes anyway, so the byte reaches the port
    // in either case.
    dsp_write(m, 0xD0);  // halt: not heard
    run_for(m, 0.01);
    // Taken 10 ms after the halt command, so growth from here on cannot be bytes played before it.
    const uint64_t played = m.sound_blaster()->bytes_played();
    run_for(m, 0.01);
    EXPECT_GT(m.sound_blaster()->bytes_played(), played);
    ASSERT_TRUE(dsp_reset(m));
    EXPECT_FALSE(m.sound_blaster()->transfer_running());
}

struct RateCase {
    const char* name;
    uint16_t version;
    bool stereo_dsp4;  // C6h with the stereo mode instead of the DSP 3 commands
    uint8_t output_control;
    // Counts bytes, not frames: a stereo frame is two bytes, so 22,000 frames per second are
    // 44,000 here.
    double bytes_per_second;
};

class SoundBlasterRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(SoundBlasterRates, BytesPerSecond) {
    const RateCase& c = GetParam();
    MachineFixture f(card(c.version));
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 8000, true);
    mixer_write(m, 0x0E, c.output_control);
    if (c.stereo_dsp4) {
        dsp_write(m, 0x41);
        // The rate goes high byte first, 55h then F0h, while the block lengths below go low byte
        // first.
        dsp_write(m, 22000 >> 8);
        dsp_write(m, 22000 & 0xFF);
        for (uint8_t b : std::initializer_list<uint8_t>{0xC6, 0x20, 0xF0, 0xFF}) dsp_write(m, b);
    } else {
        const bool stereo = c.output_control & 2;
        dsp_write(m, 0x40);
        // EAh is 234, so a byte takes 256 - 234 = 22 us; D3h is 211, giving 45 us.
        dsp_write(m, stereo ? 0xEA : 0xD3);
        if (stereo) {
            for (uint8_t b : std::initializer_list<uint8_t>{0x48, 0xF0, 0xFF, 0x90})
                dsp_write(m, b);
        } else {
            // Length FFF0h means 65,521 bytes, about 2.9 s at this rate, so the single-cycle block
            // outlasts the measured second.
            for (uint8_t b : std::initializer_list<uint8_t>{0x14, 0xF0, 0xFF}) dsp_write(m, b);
        }
    }
    // played() reads a port first, which brings the card up to the present, so both ends of the
    // measurement are exact.
    const uint64_t before = played(m);
    run_for(m, 1.0);
    EXPECT_NEAR(double(played(m) - before), c.bytes_per_second, 2.0);
    EXPECT_EQ(m.sound_blaster()->transfer_stereo(), c.stereo_dsp4 || (c.output_control & 2));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SoundBlasterRates,
    ::testing::Values(RateCase{"MonoTimeConstantD3", 0x0302, false, 0x00, 1e6 / 45},
                      RateCase{"StereoHighSpeedTimeConstantEA", 0x0302, false, 0x02, 1e6 / 22},
                      RateCase{"StereoDsp4Rate22000", 0x0405, true, 0x02, 44000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Slot 100 is due at 2,272,727,272.7 ps, rounded down to 2,272,727,272. Dividing that time back
// gives just under 100 slots, so plain truncation would count 99 and miss the block's end.
TEST(SoundBlaster, BlockEndsOnSlotsWhoseTimeRoundsDown) {
    // At 44,000 bytes per second slot 100 falls between two picoseconds; the block must end
    // there all the same (and the card must not wait on it for ever).
    MachineFixture f(card(0x0405));
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    // 55F0h is 22,000 frames, or 44,000 bytes, per second. The length 99 makes blocks of 100
    // bytes, so 440 end per second and 44 in the 0.1 s below.
    for (uint8_t b : std::initializer_list<uint8_t>{0x41, 0x55, 0xF0, 0xC6, 0x20, 99, 0})
        dsp_write(m, b);
    run_for(m, 0.1);
    EXPECT_NEAR(double(m.sound_blaster()->blocks_ended()), 44.0, 1.0);
}

TEST(SoundBlaster, ResetTurnsTheSpeakerOffBelowDsp4) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    dsp_write(m, 0xD1);
    run_for(m, 0.001);
    EXPECT_TRUE(m.sound_blaster()->speaker_on());
    ASSERT_TRUE(dsp_reset(m));
    EXPECT_FALSE(m.sound_blaster()->speaker_on());
    // No reset is sent to this card: a version 4 DSP has its speaker on from the start.
    MachineFixture f4(card(0x0405));
    EXPECT_TRUE(f4.machine().sound_blaster()->speaker_on());
}

TEST(SoundBlaster, MaskedDmaStarvesTheCardWithoutEndingTheBlock) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    // Masks channel 1 again, since program_dma ends by unmasking it. The transfer therefore starts
    // with no bytes to be had.
    m.out8(0x0A, 0x05);
    start_mono_single_cycle(m, 131, 100);
    // Four times the 12.5 ms that the 100 bytes need, so a block ended by time alone would be
    // caught.
    run_for(m, 0.05);
    EXPECT_EQ(m.sound_blaster()->bytes_played(), 0u);
    EXPECT_TRUE(m.sound_blaster()->transfer_running());
    m.out8(0x0A, 0x01);
    run_for(m, 0.05);
    // The block resumes with its full count: starved slots used up none of its 100 bytes.
    EXPECT_EQ(m.sound_blaster()->bytes_played(), 100u);
    EXPECT_FALSE(m.sound_blaster()->transfer_running());
}

}  // namespace
