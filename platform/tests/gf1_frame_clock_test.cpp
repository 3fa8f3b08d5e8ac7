// The stepped placement of output frames among the card's frames against the same figures
// worked out directly for each frame.
#include "platform/gf1_frame_clock.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Output frames are counted from first_frame on, while card frame 0 falls at base, in picoseconds.
struct ClockCase {
    uint64_t first_frame;
    pc::VirtualTime base;
    uint8_t voices;
};

// GoogleTest finds this by argument lookup and names the failing case with it. The int cast keeps
// voices from printing as a character.
void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << "from output frame " << c.first_frame << ", base " << c.base << " ps, " << int(c.voices)
        << " voices";
}

class Gf1FrameClockCase : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Gf1FrameClockCase, StepsAsTheDirectFormula) {
    const ClockCase c = GetParam();
    pc::Gf1FrameClock clock;
    clock.start(c.first_frame, c.base, c.voices);
    EXPECT_TRUE(clock.started_for(c.first_frame, c.base, c.voices));
    // A card frame lasts voices / 617,400 s. With 14 voices and base 0, output frame 1 comes about
    // 0.919 card frames in: card_frame 0, fraction 60,211 of 65,536.
    const unsigned __int128 den = (unsigned __int128)c.voices * pc::PS_PER_SECOND;
    bool counted = false;
    // The clock advances in the loop header, so the continue below still steps it.
    for (uint64_t j = c.first_frame; j < c.first_frame + 200'000; ++j, clock.advance()) {
        const pc::VirtualTime t = pc::event_time(j, pc::AudioOutput::RATE_HZ, 1);
        ASSERT_EQ(clock.output_frame(), j);
        ASSERT_EQ(clock.time(), t) << "output frame " << j;
        ASSERT_EQ(clock.before_base(), t < c.base) << "output frame " << j;
        // Before the base the elapsed time would fall below zero, so there is no card position to
        // compare. With the base at 2 s, output frames 5 to 95,999 end here.
        if (t < c.base) continue;
        counted = true;
        const unsigned __int128 num = (unsigned __int128)(t - c.base) * 617'400;
        ASSERT_EQ(clock.card_frame(), uint64_t(num / den)) << "output frame " << j;
        ASSERT_EQ(clock.fraction(), int64_t((num % den) * 65536 / den)) << "output frame " << j;
    }
    // Fails a case whose frames all lie before the base, which would otherwise pass without
    // checking a position.
    EXPECT_TRUE(counted);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, Gf1FrameClockCase,
    ::testing::Values(ClockCase{0, 0, 14}, ClockCase{0, 0, 25}, ClockCase{0, 0, 32},
                      ClockCase{17, 123'456'789, 25},  // the card starts between output frames
                      ClockCase{5, 2 * pc::PS_PER_SECOND, 19},  // starts after the first frame
                      // four hours in: products beyond 64 bits
                      ClockCase{48'000ull * 14'400 + 1, 14'399 * pc::PS_PER_SECOND + 7, 32}));

// The clock's own count must agree with the general event counter at 617,400 / voices frames per
// second, zero time included.
TEST(Gf1FrameClock, CountsCardFramesInATime) {
    const pc::VirtualTime times[] = {0, 1, pc::PS_PER_SECOND / 3, 3 * pc::PS_PER_SECOND + 11,
                                     20'000 * pc::PS_PER_SECOND};
    for (uint8_t voices : {uint8_t(14), uint8_t(25), uint8_t(32)})
        for (pc::VirtualTime t : times)
            EXPECT_EQ(pc::Gf1FrameClock::card_frames_in(t, voices),
                      pc::events_by(t, 617'400, voices))
                << t << " ps, " << int(voices) << " voices";
}

}  // namespace
