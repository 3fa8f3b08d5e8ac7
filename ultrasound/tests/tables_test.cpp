// The fixed tables and value formats of the UltraSound player.
#include <gtest/gtest.h>

#include <cmath>

#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

// Doubling an index from 1 to 31 adds 1000h, one step of the exponent: entry 3 is A800h and entry
// 6 is B800h.
TEST(GusVolumeTable, TellingEntries) {
    EXPECT_EQ(volume_table[0], 0x1000);
    EXPECT_EQ(volume_table[1], 0x8FF0);  // 512: a power of two, the value just below it
    EXPECT_EQ(volume_table[3], 0xA800);
    EXPECT_EQ(volume_table[9], 0xC200);
    EXPECT_EQ(volume_table[32], 0xDFF0);
    EXPECT_EQ(volume_table[63], 0xEF80);
    EXPECT_EQ(volume_table[64], 0xF800);
}

TEST(GusVolumeTable, EveryEntry) {
    const uint16_t expected[65] = {
        0x1000, 0x8FF0, 0x9FF0, 0xA800, 0xAFF0, 0xB400, 0xB800, 0xBC00, 0xBFF0, 0xC200, 0xC400,
        0xC600, 0xC800, 0xCA00, 0xCC00, 0xCE00, 0xCFF0, 0xD100, 0xD200, 0xD300, 0xD400, 0xD500,
        0xD600, 0xD700, 0xD800, 0xD900, 0xDA00, 0xDB00, 0xDC00, 0xDD00, 0xDE00, 0xDF00, 0xDFF0,
        0xE080, 0xE100, 0xE180, 0xE200, 0xE280, 0xE300, 0xE380, 0xE400, 0xE480, 0xE500, 0xE580,
        0xE600, 0xE680, 0xE700, 0xE780, 0xE800, 0xE880, 0xE900, 0xE980, 0xEA00, 0xEA80, 0xEB00,
        0xEB80, 0xEC00, 0xEC80, 0xED00, 0xED80, 0xEE00, 0xEE80, 0xEF00, 0xEF80, 0xF800};
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(volume_table[i], expected[i]) << "entry " << i;
}

// Below entry 64 every value stands for at most 512 x i: 2^e x (1 + m / 256).
TEST(GusVolumeTable, ValuesDoNotExceedTheirAmplitude) {
    // Entry 0 is left out since 1000h stands for 2, above 512 x 0, and entry 64 since F800h stands
    // for 49152, above 32768.
    for (int i = 1; i <= 63; ++i) {
        const uint16_t v = volume_table[i];
        // The top four bits are the exponent, the next eight the mantissa, and the low four play
        // no part. Entry 9 is C200h: 2^12 x (1 + 32 / 256) = 4608, exactly 512 x 9.
        const double amplitude = std::ldexp(1.0 + ((v >> 4) & 0xFF) / 256.0, v >> 12);
        EXPECT_LE(amplitude, 512.0 * i) << i;
        EXPECT_GT(amplitude, 512.0 * i * 0.99) << i;
    }
}

// q is cut to a whole number before the division by 24: period 113 gives 31675, then 1319.8, so
// 1320.
TEST(GusFrequencyTable, TellingEntries) {
    GusPlayer p;
    build_frequency_table(p);
    const std::pair<uint16_t, uint16_t> cases[] = {{908, 164}, {856, 174},  {428, 348},
                                                   {214, 697}, {113, 1320}, {54, 2762}};
    for (auto [period, value] : cases) EXPECT_EQ(frequency_for(p, period), value) << period;
}

TEST(GusFrequencyTable, EveryPeriodIsQOver24Rounded) {
    GusPlayer p;
    build_frequency_table(p);
    for (uint16_t period = FREQUENCY_PERIOD_MIN; period <= FREQUENCY_PERIOD_MAX; ++period)
        ASSERT_EQ(frequency_for(p, period), testing::frequency_of(period)) << period;
}

// 53 and 909 lie one step outside 54 and 908, which still give 2762 and 164.
TEST(GusFrequencyTable, PeriodsOutsideTheTableDoNotAdvance) {
    GusPlayer p;
    build_frequency_table(p);
    EXPECT_EQ(frequency_for(p, 0), 0);
    EXPECT_EQ(frequency_for(p, 53), 0);
    EXPECT_EQ(frequency_for(p, 909), 0);
}

// Voices 0 to 3 and 4 to 7 both use 3, 12, 12, 3; from voice 8 on, even voices use 2 and odd ones
// 13.
TEST(GusPanTable, FourChannelsLeftRightRightLeftThenWide) {
    const uint8_t first[8] = {3, 12, 12, 3, 3, 12, 12, 3};
    for (int v = 0; v < 8; ++v) EXPECT_EQ(pan_table[v], first[v]) << v;
    for (int v = 8; v < 32; ++v) EXPECT_EQ(pan_table[v], v % 2 ? 13 : 2) << v;
}

// The 32 entries checked cover one positive half wave: 0 at entry 0, the peak of 255 at entry 16.
TEST(GusVibratoTable, IsTheRoundedSine) {
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(GUS_VIBRATO_TABLE[i], int(std::lround(255 * std::sin(i * M_PI / 32)))) << i;
}

// The high register takes bits 7 to 19, the low one bits 0 to 6 moved up to bit 9. 12345h gives
// 246h and 8A00h.
TEST(GusAddressFormat, TwentyBitAddressInTwoRegisters) {
    EXPECT_EQ(address_high(0xFFFFF), 0x1FFF);
    EXPECT_EQ(address_low(0xFFFFF), 0xFE00);
    EXPECT_EQ(address_high(0x12345), 0x12345 >> 7);
    EXPECT_EQ(address_low(0x12345), (0x45 & 0x7F) << 9);
}

// A 16-bit channel halves only the low 18 bits and keeps the two bank bits: C0020h becomes C0010h,
// then C001h without its last four bits. Halving the whole address would give 6001h.
TEST(GusDmaStart, SixteenBitChannelsTakeWordUnitsBelowTheBank) {
    EXPECT_EQ(dma_start_value(0x1000, true), 0x80);
    EXPECT_EQ(dma_start_value(0x1000, false), 0x100);
    EXPECT_EQ(dma_start_value(0xC0020, true), 0xC001);
}

// A bank is 40000h bytes. From 3FF00h 256 bytes fit, and the rest is 4000 + 2 - 256 = 3746, as two
// bytes are added behind the data.
TEST(GusDmaPlan, UploadIntoTheNextBankIsSplitAtTheBoundary) {
    const DmaPlan plan = plan_dma_upload(0x3FF00, 4000);
    ASSERT_EQ(plan.count, 2);
    EXPECT_EQ(plan.transfers[0].address, 0x3FF00u);
    EXPECT_EQ(plan.transfers[0].source_offset, 0u);
    EXPECT_EQ(plan.transfers[0].count, 256u);
    EXPECT_EQ(plan.transfers[1].address, 0x40000u);
    EXPECT_EQ(plan.transfers[1].source_offset, 256u);
    EXPECT_EQ(plan.transfers[1].count, 3746u);
}

TEST(GusDmaPlan, UploadWithinOneBankIsOneTransferWithTheTwoCopies) {
    const DmaPlan plan = plan_dma_upload(0x1000, 1000);
    ASSERT_EQ(plan.count, 1);
    EXPECT_EQ(plan.transfers[0].address, 0x1000u);
    EXPECT_EQ(plan.transfers[0].count, 1002u);
    // Ending right at the boundary: the two copies go into the next bank.
    const DmaPlan edge = plan_dma_upload(0x3FC00, 0x400);
    ASSERT_EQ(edge.count, 2);
    EXPECT_EQ(edge.transfers[0].count, 0x400u);
    EXPECT_EQ(edge.transfers[1].address, 0x40000u);
    EXPECT_EQ(edge.transfers[1].count, 2u);
}

}  // namespace
}  // namespace ultrasound
