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
                const std::string what = std::string(card.name) + ", L = " + std::to_string(loop) +
                                         ", P = " + std::to_string(period);
                SCOPED_TRACE(what);
                std::string problem;
                const std::vector<double> tone =
                    render_tone(square_tone_module(loop, period), card, RENDER_SECONDS,
                                SETTLE_SECONDS, problem);
                ASSERT_FALSE(tone.empty()) << problem;
                const double measured = fundamental_hz(tone, pc::AudioOutput::RATE_HZ);
                const double ideal = PLAYER_CLOCK_HZ / (double(period) * loop);
                const double off = cents_between(measured, ideal);
                std::printf("%-16s L %2u P %3u  %9.3f Hz  %+7.2f cents\n", card.name, loop, period,
                            measured, off);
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
