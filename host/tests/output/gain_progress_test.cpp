/*
 * Checks two host helpers: a gain that scales 16-bit stereo sound by decibels, and the text of a
 * progress line. Both tests are tables of inputs with exact expected results, so a change in
 * rounding, limits or wording shows up here. A new gain is built for each case, because its sample
 * and clip counts add up over its lifetime.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/core/sound/gain.h"
#include "host/core/progress_line.h"

namespace pc {
namespace {

TEST(HostGain, ZeroDecibelsPassesTheSoundThroughUntouched) {
    SoundGain gain(0);
    EXPECT_TRUE(gain.is_unity());
    const int16_t sound[] = {32767, -32768, 1, -1};
    // Both sides are pointers, so this demands the caller's own buffer back, not merely equal
    // samples. The length 2 counts stereo frames, hence 4 samples below.
    EXPECT_EQ(gain.apply(sound, 2), sound);
    EXPECT_EQ(gain.samples(), 4u);
    EXPECT_EQ(gain.samples_clipped(), 0u);
}

TEST(HostGain, AmplifiesRoundsSymmetricallyAndCountsClipping) {
    struct Case {
        double decibels;
        int16_t in;
        int16_t out;
        bool clipped;
    };
    // About 6.02 dB, a factor of two. Doubling 16384 gives 32768, one above the largest sample, so
    // it clips; doubling -16384 gives -32768, which still fits. Halving 3 gives 1.5 and must
    // become 2, and -3 must become -2: halves round away from zero.
    const double DOUBLE = 20 * std::log10(2.0);
    for (const Case& c : std::vector<Case>{{DOUBLE, 1000, 2000, false},
                                           {DOUBLE, -1000, -2000, false},
                                           {DOUBLE, 16383, 32766, false},
                                           {DOUBLE, 16384, 32767, true},
                                           {DOUBLE, -16384, -32768, false},
                                           {DOUBLE, -16385, -32768, true},
                                           {-DOUBLE, 3, 2, false},
                                           {-DOUBLE, -3, -2, false},
                                           {-DOUBLE, 1, 1, false},
                                           {-DOUBLE, -1, -1, false},
                                           {40, 400, 32767, true},
                                           {-60, 32767, 33, false}}) {
        SoundGain gain(c.decibels);
        EXPECT_FALSE(gain.is_unity());
        int16_t pair[2] = {c.in, 0};
        const int16_t* out = gain.apply(pair, 1);
        EXPECT_EQ(out[0], c.out) << c.decibels << " dB on " << c.in;
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(gain.samples_clipped(), c.clipped ? 1u : 0u) << c.decibels << " dB on " << c.in;
        EXPECT_EQ(gain.samples(), 2u);
    }
}

TEST(HostProgress, TheLineTellsTimeTotalShareFramesSpeedAndTimeLeft) {
    EXPECT_EQ(ProgressLine::text(12'345 * PS_PER_MS, std::nullopt, 865, 0.5),
              "12.3 virtual s, 865 frames, 24.7x real time");
    // Zero elapsed seconds give no speed to divide by, so that part is left out.
    EXPECT_EQ(ProgressLine::text(30 * PS_PER_SECOND, 120 * PS_PER_SECOND, 2102, 0),
              "30.0 of 120.0 virtual s (25%), 2102 frames");
    // 130 of 120 seconds would be 108%; the share stops at 100 while the times stay as they are.
    EXPECT_EQ(ProgressLine::text(130 * PS_PER_SECOND, 120 * PS_PER_SECOND, 1, 2),
              "130.0 of 120.0 virtual s (100%), 1 frames, 65.0x real time");
    EXPECT_EQ(ProgressLine::text(20 * PS_PER_SECOND, 72 * PS_PER_SECOND, 1402, 10, 14.6),
              "20.0 of 72.0 virtual s (28%), 1402 frames, 2.0x real time, 15 s left");
}

}  // namespace
}  // namespace pc
