// Every card plays a looped square in tune: the render's fundamental against the players'
// clock, for short and long loops, low notes and the highest.
#include "tools/modtool/testing/tone_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/machine/audio_output.h"

namespace mixer::testing {
namespace {

constexpr double RENDER_SECONDS = 1.3;
constexpr double SETTLE_SECONDS = 0.2;  // the card's start and the note's first tick
constexpr double CENTS_IN_TUNE = 10.0;
constexpr double CENTS_OF_THE_STEP = 1.0;

// The frames per second the Blaster plays for a rate of 22,000 Hz: below DSP 4 the time
// constant's whole microseconds per byte, two bytes a frame in stereo; from DSP 4 the rate.
double blaster_frame_rate(const ToneCard& card) {
    if (card.dsp_version >= 0x0400) return card.mix_rate;
    const unsigned bytes_per_frame = card.stereo ? 2 : 1;
    const unsigned microseconds_per_byte = (1'000'000u / card.mix_rate) / bytes_per_frame;
    return 1e6 / (double(microseconds_per_byte) * bytes_per_frame);
}

// The pitch of the mixer's 8.8 step at that rate: the most the mixer can give.
double blaster_step_pitch(const ToneCard& card, uint16_t loop_bytes, uint16_t period) {
    const double rate = blaster_frame_rate(card);
    const uint32_t numerator = uint32_t(256.0 * PLAYER_CLOCK_HZ / rate);
    const uint32_t step = numerator / period;
    return double(step) / 256.0 * rate / loop_bytes;
}

TEST(TonePitch, EveryCardPlaysLoopedSquaresInTune) {
    const ToneCard cards[] = {
        {"sb"},
        {"sbpro", false, true},
        {"sbpro dsp 2.01", false, true, 0x0201},
        {"sbpro dsp 4.05", false, true, 0x0405},
        {"gus", true},
    };
    const uint16_t loops[] = {16, 32, 64};
    const uint16_t periods[] = {856, 428, 214, 135, 120, 113};
    for (const ToneCard& card : cards) {
        for (uint16_t loop : loops) {
            for (uint16_t period : periods) {
                const std::string what = std::string(card.name) + ", L = " +
                                         std::to_string(loop) + ", P = " + std::to_string(period);
                SCOPED_TRACE(what);
                std::string problem;
                const std::vector<double> tone = render_tone(
                    square_tone_module(loop, period), card, RENDER_SECONDS, SETTLE_SECONDS,
                    problem);
                ASSERT_FALSE(tone.empty()) << problem;
                const double measured = fundamental_hz(tone, pc::AudioOutput::RATE_HZ);
                const double ideal = PLAYER_CLOCK_HZ / (double(period) * loop);
                const double off = cents_between(measured, ideal);
                std::printf("%-16s L %2u P %3u  %9.3f Hz  %+7.2f cents\n", card.name, loop,
                            period, measured, off);
                if (card.gus) {
                    EXPECT_LE(std::abs(off), CENTS_IN_TUNE);
                    continue;
                }
                // The Blaster's render is exactly its step's pitch; the step is within ten
                // cents of the note unless its floor alone costs more.
                const double step_pitch = blaster_step_pitch(card, loop, period);
                EXPECT_LE(std::abs(cents_between(measured, step_pitch)), CENTS_OF_THE_STEP)
                    << measured << " Hz, the step gives " << step_pitch;
                if (std::abs(cents_between(step_pitch, ideal)) <= CENTS_IN_TUNE) {
                    EXPECT_LE(std::abs(off), CENTS_IN_TUNE);
                }
            }
        }
    }
}

}  // namespace
}  // namespace mixer::testing
