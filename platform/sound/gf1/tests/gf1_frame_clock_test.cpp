// The stepped placement of output frames among the card's frames against the same figures
// worked out directly for each frame.
#include "platform/sound/gf1/gf1_frame_clock.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ClockCase {
    uint64_t first_frame;
    pc::VirtualTime base;
    uint8_t voices;
};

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
    const unsigned __int128 den = (unsigned __int128)c.voices * pc::PS_PER_SECOND;
    bool counted = false;
    for (uint64_t j = c.first_frame; j < c.first_frame + 200'000; ++j, clock.advance()) {
        const pc::VirtualTime t = pc::event_time(j, pc::AudioOutput::RATE_HZ, 1);
        ASSERT_EQ(clock.output_frame(), j);
        ASSERT_EQ(clock.time(), t) << "output frame " << j;
        ASSERT_EQ(clock.before_base(), t < c.base) << "output frame " << j;
        if (t < c.base) continue;
        counted = true;
        const unsigned __int128 num = (unsigned __int128)(t - c.base) * 617'400;
        ASSERT_EQ(clock.card_frame(), uint64_t(num / den)) << "output frame " << j;
        ASSERT_EQ(clock.fraction(), int64_t((num % den) * 65536 / den)) << "output frame " << j;
    }
    EXPECT_TRUE(counted);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, Gf1FrameClockCase,
    ::testing::Values(ClockCase{0, 0, 14}, ClockCase{0, 0, 25}, ClockCase{0, 0, 32},
                      ClockCase{17, 123'456'789, 25},  // the card starts between output frames
                      ClockCase{5, 2 * pc::PS_PER_SECOND, 19},  // starts after the first frame
                      // four hours in: products beyond 64 bits
                      ClockCase{48'000ull * 14'400 + 1, 14'399 * pc::PS_PER_SECOND + 7, 32}));

// The placement the direct formula gives output frame j for a card started at base.
struct Placement {
    bool before_base;
    uint64_t card_frame;
    int64_t fraction;
    bool operator==(const Placement&) const = default;
};

Placement direct_placement(uint64_t j, pc::VirtualTime base, uint8_t voices) {
    const pc::VirtualTime t = pc::event_time(j, pc::AudioOutput::RATE_HZ, 1);
    if (t < base) return Placement{true, 0, 0};
    const unsigned __int128 den = (unsigned __int128)voices * pc::PS_PER_SECOND;
    const unsigned __int128 num = (unsigned __int128)(t - base) * 617'400;
    return Placement{false, uint64_t(num / den), int64_t((num % den) * 65536 / den)};
}

Placement placement_of(const pc::Gf1FrameClock& clock) {
    if (clock.before_base()) return Placement{true, 0, 0};
    return Placement{false, clock.card_frame(), clock.fraction()};
}

void PrintTo(const Placement& p, std::ostream* os) {
    if (p.before_base)
        *os << "before the card's start";
    else
        *os << "card frame " << p.card_frame << " + " << p.fraction << "/65536";
}

// Started again at other output frames with the same start and rate, the clock keeps its
// table and places every frame as the formula does: from far ahead, from behind the last
// start, from before the card's start, and across the ends of periods. The visiting walk
// used by the sound path gives the same placements as stepping one frame at a time.
TEST(Gf1FrameClock, StartedAgainAnywherePlacesAsTheDirectFormula) {
    const pc::VirtualTime base = 3 * pc::PS_PER_SECOND + 123'457;
    for (uint8_t voices : {uint8_t(14), uint8_t(25), uint8_t(32)}) {
        const uint64_t period = pc::Gf1FrameClock::period_frames(voices);
        const uint64_t anchor = 48'000 * 3 + 1;  // the first output frame after base
        const uint64_t starts[] = {anchor + 5 * period + 17, anchor + 2, anchor - 40,
                                   anchor + 777 * period - 3, anchor + 11 * period};
        pc::Gf1FrameClock clock;
        for (uint64_t first : starts) {
            clock.start(first, base, voices);
            for (uint64_t j = first; j < first + 100; ++j, clock.advance())
                ASSERT_EQ(placement_of(clock), direct_placement(j, base, voices))
                    << int(voices) << " voices, output frame " << j << ", started at " << first;
            if (clock.before_base()) continue;
            const uint64_t from = clock.output_frame();
            clock.visit_counting(2 * period + 9, [&](size_t i, uint64_t k, int64_t fraction) {
                const Placement expected = direct_placement(from + i, base, voices);
                ASSERT_EQ((Placement{false, k, fraction}), expected)
                    << int(voices) << " voices, output frame " << from + i;
            });
            EXPECT_EQ(clock.output_frame(), from + 2 * period + 9);
            EXPECT_EQ(placement_of(clock), direct_placement(from + 2 * period + 9, base, voices));
        }
    }
}

// After a period the placement comes back one whole number of card frames on, for every rate.
TEST(Gf1FrameClock, PlacementRepeatsAfterAPeriod) {
    const pc::VirtualTime base = 987'654'321;
    for (uint8_t voices = pc::Gf1FrameClock::MIN_VOICES; voices <= pc::Gf1FrameClock::MAX_VOICES;
         ++voices) {
        const uint64_t period = pc::Gf1FrameClock::period_frames(voices);
        const uint64_t card_frames = pc::Gf1FrameClock::period_card_frames(voices);
        EXPECT_EQ(card_frames * 48'000 * voices, period * 617'400) << int(voices) << " voices";
        for (uint64_t j : {uint64_t(100), uint64_t(12'345), uint64_t(1'000'003)}) {
            Placement later = direct_placement(j + period, base, voices);
            const Placement now = direct_placement(j, base, voices);
            later.card_frame -= card_frames;
            EXPECT_EQ(later, now) << int(voices) << " voices, output frame " << j;
        }
    }
}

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
