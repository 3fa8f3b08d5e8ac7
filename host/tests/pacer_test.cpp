/*
 * Checks the arithmetic that keeps the machine in step with the host's clock or with the playing
 * sound. Times are passed in by hand, so nothing sleeps and the results are exact. Virtual time
 * counts in picoseconds and the host's clock in nanoseconds; a positive result means that the
 * machine is ahead and a negative one that it lags.
 */
#include "host/core/pacer.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// Signed, so that a lag such as -50 * MS stays negative.
constexpr int64_t MS = int64_t(PS_PER_MS);
constexpr int64_t NS_PER_MS = 1'000'000;

TEST(Pacer, VirtualTimeAheadOfTheClockIsSleptInPiecesBeyondTheSlack) {
    struct Case {
        int64_t ahead;
        int64_t sleep;
    };
    // A lead of exactly the slack is not slept at all; one picosecond more is slept in full, not
    // just the part beyond the slack. 500 ms is cut to the longest sleep, which leaves the rest
    // for later calls.
    for (const Case& c : std::vector<Case>{{-50 * MS, 0},
                                           {0, 0},
                                           {Pacer::SLACK_PS, 0},
                                           {Pacer::SLACK_PS + 1, Pacer::SLACK_PS + 1},
                                           {9 * MS, 9 * MS},
                                           {Pacer::LONGEST_SLEEP_PS, Pacer::LONGEST_SLEEP_PS},
                                           {500 * MS, Pacer::LONGEST_SLEEP_PS}})
        EXPECT_EQ(Pacer::sleep_ps(c.ahead), c.sleep) << c.ahead;
}

TEST(Pacer, FollowsTheClockFromItsOrigin) {
    const VirtualTime start = 3 * PS_PER_SECOND;
    const int64_t host = 7'000 * NS_PER_MS;  // any origin of the host's clock
    Pacer pacer(start, host);
    EXPECT_EQ(pacer.ahead_of_clock(start, host), 0);
    // 20 ms of virtual time against 5 ms on the clock leaves a lead of 15 ms; against 50 ms it is
    // a lag of 30 ms.
    EXPECT_EQ(pacer.ahead_of_clock(start + 20 * PS_PER_MS, host + 5 * NS_PER_MS), 15 * MS);
    EXPECT_EQ(pacer.ahead_of_clock(start + 20 * PS_PER_MS, host + 50 * NS_PER_MS), -30 * MS);
    // Exactly the largest lag behind is still caught up with.
    EXPECT_EQ(pacer.ahead_of_clock(start, host + 100 * NS_PER_MS), -Pacer::LARGEST_LAG_PS);
}

TEST(Pacer, AfterAStallTheReferenceStartsAgainWhereTheMachineIs) {
    Pacer pacer(0, 0);
    const VirtualTime now = 2 * PS_PER_SECOND;
    // Twelve seconds of a hidden tab: no racing to catch up.
    EXPECT_EQ(pacer.ahead_of_clock(now, 14'000 * NS_PER_MS), 0);
    // The call before moved the reference to this moment, so only what has passed since then
    // counts: 10 ms against 4 ms.
    EXPECT_EQ(pacer.ahead_of_clock(now + 10 * PS_PER_MS, 14'004 * NS_PER_MS), 6 * MS);
    pacer.restart(now, 20'000 * NS_PER_MS);
    EXPECT_EQ(pacer.ahead_of_clock(now, 20'000 * NS_PER_MS), 0);
}

// The wanted queue is taken off the lead over the playing sound: 130 ms ahead with a queue of 100
// ms is 30 ms too far, and no lead at all is a full queue too little.
TEST(Pacer, KeepsTheQueueOfSoundAheadOfWhatPlays) {
    const int64_t queue = 100 * MS;
    const VirtualTime playing = 40 * PS_PER_SECOND;
    EXPECT_EQ(Pacer::ahead_of_sound(playing + 100 * PS_PER_MS, playing, queue), 0);
    EXPECT_EQ(Pacer::ahead_of_sound(playing + 130 * PS_PER_MS, playing, queue), 30 * MS);
    EXPECT_EQ(Pacer::ahead_of_sound(playing, playing, queue), -queue);
}

}  // namespace
}  // namespace pc
