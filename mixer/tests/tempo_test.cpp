/*
 * Checks how a BPM value becomes whole ticks per second, then an increment for a 32-bit
 * accumulator whose carries mark the ticks.
 */
#include "mixer/tempo.h"

#include <gtest/gtest.h>

namespace mixer {
namespace {

TEST(Tempo, WholeTicksPerSecondWithinTheClamp) {
    struct Case {
        uint8_t bpm, ticks;
    };
    const Case cases[] = {
        {125, 50}, {127, 50},                      // 127 gives the same rate as 125
        {76, 30},  {75, 30},  {32, 30},  {0, 30},  // below 76 runs as 76
        {202, 80}, {203, 80}, {255, 80},           // above 202 runs as 202
        {150, 60}, {160, 64},
    };
    // The rate is bpm * 2 / 5 rounded down: 127 gives 50.8, so 50.
    for (const Case& c : cases) EXPECT_EQ(ticks_per_second(c.bpm), c.ticks) << int(c.bpm);
}

TEST(Tempo, IncrementIsTicksTimesTwoToThe22) {
    Playback p{};
    set_tempo(p, 125);
    EXPECT_EQ(p.tempo_increment, 0x0C800000u);
    EXPECT_EQ(p.tempo_bpm, 125);
    for (uint8_t ticks = 30; ticks <= 80; ++ticks) {
        EXPECT_EQ(tempo_increment_for(ticks), uint32_t(ticks) * 4194304u);
    }
}

// Each wrap of the accumulator is one tick. A second adds ticks * 2^22 for 1024 interrupts, which
// is ticks * 2^32, so it ends on 0 and no remainder drifts into the next second.
TEST(Tempo, OneSecondOfInterruptsGivesExactlyTheTickRate) {
    const uint8_t tempos[] = {125, 76, 150, 202};
    for (uint8_t bpm : tempos) {
        Playback p{};
        set_tempo(p, bpm);
        int carries = 0;
        for (uint32_t i = 0; i < module::TIMER_RATE; ++i) {
            const uint32_t before = p.tempo_accumulator;
            p.tempo_accumulator += p.tempo_increment;
            if (p.tempo_accumulator < before) ++carries;
        }
        EXPECT_EQ(carries, ticks_per_second(bpm)) << int(bpm);
        EXPECT_EQ(p.tempo_accumulator, 0u) << int(bpm);
    }
}

}  // namespace
}  // namespace mixer
