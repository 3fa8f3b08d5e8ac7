// The GF1's voices as a program sees them through the ports: registers, positions that
// advance by the frequency, loops, volume ramps in virtual time, levels and pan, reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/sound/gf1/tests/gf1_card.h"
#include "platform/testing/machine_fixture.h"

namespace {

using namespace gf1_test;

TEST(Gf1, HasNoCodecAndNothingPending) {
    MachineFixture f;
    EXPECT_EQ(pc::in8(BASE + 0x506), 0xFF);
    EXPECT_EQ(pc::in8(BASE + 0x006), 0x00);
}

TEST(Gf1, SampleMemoryIsOneMebibyteReachedThroughTheDramPort) {
    MachineFixture f;
    Card card;
    const uint32_t addresses[] = {0x00000, 0x0FFFF, 0x10000, 0x3FFFF, 0x40000, 0xFFFFF};
    for (uint32_t a : addresses) card.poke(a, uint8_t(a * 7 + 1));
    for (uint32_t a : addresses) EXPECT_EQ(card.peek(a), uint8_t(a * 7 + 1)) << std::hex << a;
}

TEST(Gf1, VoiceRegistersReadBackInTheirFormats) {
    MachineFixture f;
    Card card;
    card.select_voice(5);
    card.set_address(0x0A, 0x12345);
    card.write16(0x01, 697);
    card.write8(0x0C, 12);
    card.write8(0x07, 0x10);
    card.write8(0x08, 0xE4);
    EXPECT_EQ(card.position_512ths() >> 9, 0x12345u);
    EXPECT_EQ(card.read16(0x81), 697);
    EXPECT_EQ(card.read8(0x8C), 12);
    EXPECT_EQ(card.read8(0x87), 0x10);
    EXPECT_EQ(card.read8(0x88), 0xE4);
    card.select_voice(4);
    EXPECT_NE(card.position_512ths() >> 9, 0x12345u);
}

struct RateCase {
    uint8_t active_register;
    uint32_t rate_hz;
    uint16_t fc;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << "voices register " << std::hex << int(c.active_register) << std::dec << ", fc " << c.fc;
}

class Gf1Rate : public ::testing::TestWithParam<RateCase> {};

// A voice moves on by fc / 1024 samples per output frame, at 617,400 / voices frames a second.
TEST_P(Gf1Rate, VoiceAdvancesByFrequencyOver1024PerFrame) {
    const RateCase c = GetParam();
    MachineFixture f;
    Card card;
    card.run(c.active_register);
    card.play(0, 0, 0xF0000, c.fc, 0x00);
    const pc::VirtualTime start = f.machine().now();
    spend(f, 0.1);
    const double seconds = pc::to_seconds(f.machine().now() - start);
    const double expected_512ths = seconds * c.rate_hz * c.fc / 2.0;
    const double got = card.position_512ths();
    EXPECT_NEAR(got, expected_512ths, 2.0 * c.fc);  // within two frames of the start and read
}

INSTANTIATE_TEST_SUITE_P(Rates, Gf1Rate,
                         ::testing::Values(RateCase{0xD8, 24696, 1024}, RateCase{0xD8, 24696, 348},
                                           RateCase{0xCD, 44100, 1024},
                                           RateCase{0xC0, 44100, 2762},  // fewer than 14: 14
                                           RateCase{0xDF, 19294, 512}));

TEST(Gf1, StoppedVoiceDoesNotAdvance) {
    MachineFixture f;
    Card card;
    card.run();
    card.play(0, 0x1000, 0x8000, 1024, 0x03);
    spend(f, 0.01);
    EXPECT_EQ(card.position_512ths(), 0x1000u << 9);
    EXPECT_EQ(card.read8(0x80) & 0x03, 0x03);
}

TEST(Gf1, OneShotVoiceStopsAtItsEnd) {
    MachineFixture f;
    Card card;
    card.run();
    card.play(0, 0, 100, 1024, 0x00);
    spend(f, 0.01);  // 247 frames
    EXPECT_EQ(card.position_512ths(), 100u << 9);
    EXPECT_EQ(card.read8(0x80) & 0x01, 0x01);
}

TEST(Gf1, LoopingVoiceGoesOnAtTheLoopStart) {
    MachineFixture f;
    Card card;
    card.run();
    card.play(0, 0, 100, 1024, 0x08);
    card.set_address(0x02, 60);
    spend(f, 0.01);
    const uint32_t position = card.position_512ths() >> 9;
    EXPECT_GE(position, 60u);
    EXPECT_LT(position, 100u);
    EXPECT_EQ(card.read8(0x80) & 0x01, 0x00);
}

TEST(Gf1, RampMovesTowardsItsBoundAndStops) {
    MachineFixture f;
    Card card;
    card.run();
    card.select_voice(3);
    card.write8(0x06, 0x3F);     // every frame, 63 steps of the 12-bit volume
    card.write16(0x09, 0x1000);  // 100h
    card.write16(0x07, 0x1000);  // lower bound 10h
    card.write16(0x08, 0xF000);  // upper bound F0h: the high byte of a 16-bit write
    card.write8(0x0D, 0x00);     // up, once
    spend(f, 0.0005);            // about 12 frames: on its way
    const uint16_t midway = card.read16(0x89);
    EXPECT_GT(midway, 0x1000);
    EXPECT_LT(midway, 0xF000);
    EXPECT_EQ(card.read8(0x8D) & 0x01, 0x00);
    spend(f, 0.005);
    EXPECT_EQ(card.read16(0x89), 0xF000);
    EXPECT_EQ(card.read8(0x8D) & 0x01, 0x01);

    card.write8(0x0D, 0x40);  // down to the lower bound
    spend(f, 0.005);
    EXPECT_EQ(card.read16(0x89), 0x1000);
    EXPECT_EQ(card.read8(0x8D) & 0x01, 0x01);
}

TEST(Gf1, RampRateSelectsTheUpdateInterval) {
    MachineFixture f;
    Card card;
    card.run();
    card.select_voice(0);
    card.write16(0x09, 0x1000);
    card.write16(0x07, 0x1000);
    card.write16(0x08, 0xF000);
    card.write8(0x06, 0x41);  // one step every 8 frames
    card.write8(0x0D, 0x00);
    spend(f, 0.01);  // 247 frames: about 30 steps of 1
    const int steps = (card.read16(0x89) >> 4) - 0x100;
    EXPECT_NEAR(steps, 247 / 8, 2);
}

// A square wave of +-64 at the given volume and pan, looping; the level of both sides.
struct LevelCase {
    uint16_t volume;
    uint8_t pan;
    double left, right;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << "volume " << std::hex << c.volume << std::dec << ", pan " << int(c.pan);
}

class Gf1Level : public ::testing::TestWithParam<LevelCase> {};

// The amplitude of volume e:m is 2^e x (1 + m / 256) of 65,536; a sample of 64 at amplitude
// a gives 64 x a / 256, split between the sides by the pan.
TEST_P(Gf1Level, VolumeIsExponentialAndPanLinear) {
    const LevelCase c = GetParam();
    MachineFixture f;
    Card card;
    for (uint32_t a = 0; a < 64; ++a) card.poke(a, a < 32 ? 64 : uint8_t(-64));
    card.run();
    card.play(0, 0, 64, 256, 0x08, c.volume, c.pan);  // 16 frames a half wave
    spend(f, 0.05);
    f.machine().audio().render_to(f.machine().now());
    EXPECT_NEAR(level(f, 0, 2000), c.left, c.left * 0.03 + 1);
    EXPECT_NEAR(level(f, 1, 2000), c.right, c.right * 0.03 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Gf1Level,
    ::testing::Values(LevelCase{0xF000, 0, 8192, 0}, LevelCase{0xF000, 15, 0, 8192},
                      LevelCase{0xE800, 0, 6144, 0},
                      LevelCase{0xF000, 3, 8192 * 12 / 15.0, 8192 * 3 / 15.0},
                      LevelCase{0xC200, 12, 1152 * 3 / 15.0, 1152 * 12 / 15.0}));

TEST(Gf1, HeldInResetTheVoicesStop) {
    MachineFixture f;
    Card card;
    card.run();
    card.play(0, 0, 0x8000, 1024, 0x00);
    card.write8(0x4C, 0x00);
    card.write8(0x4C, 0x03);
    card.select_voice(0);
    EXPECT_EQ(card.read8(0x80) & 0x03, 0x03);
    const uint32_t before = card.position_512ths();
    spend(f, 0.01);
    EXPECT_EQ(card.position_512ths(), before);
}

}  // namespace
