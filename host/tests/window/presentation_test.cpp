// The window's presentation, without a display or a clock: which picture a refresh shows
// given the pictures' times and the sound's, the ring between the two threads, the display's
// refresh times and the sound device's playback position.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/native/audio.h"
#include "host/core/pictures/picture_ring.h"
#include "host/native/window/realtime_stats.h"
#include "host/core/refresh.h"

namespace pc {
namespace {

constexpr VirtualTime MS = PS_PER_MS;

// The vector must hold 4 x 2 = 8 pixels to match the size. The colour doubles as a serial number,
// by which the tests tell which picture came out of the ring.
ScreenPicture filled(uint32_t colour) {
    return ScreenPicture{4, 2, std::vector<uint32_t>(8, colour)};
}

// The choice is the newest picture whose time is no later than the sound heard plus the tolerance.
// With the sound at 20 ms, a tolerance of 3 ms reaches to 23 ms and leaves the picture at 10 ms;
// with 4 ms it reaches 24 ms exactly, and the second picture is chosen.
TEST(ChoosePicture, TheNewestWithinHalfARefreshOfTheSound) {
    const std::vector<VirtualTime> times{10 * MS, 24 * MS, 38 * MS};
    struct Case {
        const char* what;
        std::optional<VirtualTime> heard;
        VirtualTime tolerance;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"no sound clock: the newest", std::nullopt, 8 * MS, 2},
        {"all still to come", 1 * MS, 8 * MS, std::nullopt},
        {"the first is near enough", 2 * MS, 8 * MS, 0},
        {"between two: the earlier", 20 * MS, 3 * MS, 0},
        {"the later is within the tolerance", 20 * MS, 4 * MS, 1},
        {"exactly at a picture", 24 * MS, 0, 1},
        {"past them all: the newest", 500 * MS, 8 * MS, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_picture(times, c.heard, c.tolerance), c.chosen) << c.what;
    // Without pictures there is nothing to choose, even where a missing sound clock would mean the
    // newest.
    EXPECT_EQ(choose_picture({}, std::nullopt, 0), std::nullopt);
}

// The machine makes a picture every retrace and the window takes one each refresh, with the
// sound 30 ms behind the machine: how many pictures each refresh rate shows.
struct Shown {
    size_t presented = 0;
    // Counts the pictures that gave way to a newer one before any refresh showed them.
    uint64_t never_shown = 0;
    // The largest distance, in either direction, between a shown picture's time and the sound
    // heard at that refresh.
    VirtualTime worst_apart = 0;
};

// Simulates two seconds with plain arithmetic, so the result depends on no clock or thread. Each
// round is one refresh: the pictures finished by then go into the ring, and the ring is asked for
// the one that suits the sound.
Shown show_at(double refresh_hz) {
    PictureRing ring;
    const double retrace_ms = 1000.0 / 70.086;
    const VirtualTime latency = 30 * MS;
    const VirtualTime period = VirtualTime(1e12 / refresh_hz);
    Shown result;
    TimedPicture shown;
    size_t made = 0;
    // Starting at the latency makes the first sound heard fall at 0 instead of before the start of
    // the run.
    for (VirtualTime refresh = latency; refresh < 2 * PS_PER_SECOND; refresh += period) {
        // Everything the machine finished by now: it runs `latency` ahead of the sound.
        while (VirtualTime(double(made) * retrace_ms * 1e9) <= refresh) {
            ring.push(filled(uint32_t(made)), VirtualTime(double(made) * retrace_ms * 1e9));
            ++made;
        }
        VirtualTime heard = refresh - latency;
        uint64_t passed_over = 0;
        // Half a refresh is the tolerance, since a picture due sooner than that is nearer to this
        // refresh than to the next. A refresh with nothing new to show gives false and leaves the
        // previous picture standing.
        if (ring.take(heard, period / 2, shown, passed_over)) {
            ++result.presented;
            VirtualTime apart = shown.at > heard ? shown.at - heard : heard - shown.at;
            result.worst_apart = std::max(result.worst_apart, apart);
        }
        result.never_shown += passed_over;
    }
    return result;
}

TEST(PictureRing, ADisplayFasterThanThePicturesShowsEveryOneNearItsSound) {
    for (double hz : {75.0, 120.0, 144.0}) {
        Shown shown = show_at(hz);
        EXPECT_EQ(shown.never_shown, 0u) << hz;
        // The sound heard covers about 1.97 s of the two seconds, and at 70.086 Hz that makes some
        // 138 pictures.
        EXPECT_GT(shown.presented, 135u) << hz;  // two seconds of 70 Hz pictures
        EXPECT_LE(shown.worst_apart, VirtualTime(1e12 / hz)) << hz;
    }
}

TEST(PictureRing, ASlowerDisplayPassesOverOnlyWhatItCannotShow) {
    Shown shown = show_at(60.0);
    // 70 pictures a second on 60 refreshes: one in seven cannot be shown.
    EXPECT_GE(shown.presented, 115u);
    // About 118 refreshes meet some 138 pictures, which leaves around 20 that cannot be shown. The
    // lower limit on the next line matters too: far fewer would mean that losses were not counted.
    EXPECT_LE(shown.never_shown, 22u);
    EXPECT_GE(shown.never_shown, 17u);
    EXPECT_LE(shown.worst_apart, VirtualTime(1e12 / 60.0));
}

TEST(PictureRing, AnEarlierPictureStartsANewTimelineAndAFullRingLosesItsOldest) {
    PictureRing ring;
    TimedPicture shown;
    uint64_t passed_over = 0;
    // These three stand at 100, 200 and 300 ms. The next push, at 50 ms, goes back in time, so the
    // ring drops them all, and they do not count as passed over.
    for (int i = 1; i <= 3; ++i) ring.push(filled(uint32_t(i)), VirtualTime(i) * 100 * MS);
    ring.push(filled(9), 50 * MS);  // a seek back: the machine started again
    EXPECT_EQ(ring.size(), 1u);
    EXPECT_TRUE(ring.take(std::nullopt, 0, shown, passed_over));
    EXPECT_EQ(shown.at, 50 * MS);
    EXPECT_EQ(shown.picture.rgb[0], 9u);
    EXPECT_EQ(passed_over, 0u);
    EXPECT_FALSE(ring.take(std::nullopt, 0, shown, passed_over)) << "nothing new";

    for (size_t i = 0; i < PictureRing::CAPACITY + 3; ++i)
        ring.push(filled(uint32_t(i)), 60 * MS + VirtualTime(i) * MS);
    EXPECT_EQ(ring.size(), PictureRing::CAPACITY);
    EXPECT_TRUE(ring.take(std::nullopt, 0, shown, passed_over));
    EXPECT_EQ(shown.picture.rgb[0], uint32_t(PictureRing::CAPACITY + 2));
    // CAPACITY + 3 pictures went in and one came out. The three pushed out and the CAPACITY - 1
    // older ones still in the ring make CAPACITY + 2.
    EXPECT_EQ(passed_over, PictureRing::CAPACITY + 2) << "three pushed out, the rest passed over";
}

TEST(RefreshClock, NextRefreshFromItsPhaseAndADefaultRate) {
    RefreshClock clock(50.0, 1'000'000'000);
    EXPECT_EQ(clock.period_ns(), 20'000'000);
    struct Case {
        int64_t t, next;
    };
    // The answer lies strictly after the given time: a moment exactly on a refresh gets the one
    // after it. Times before the known refresh work as well, so 979'999'999 leads to 980'000'000,
    // one whole period before the phase.
    for (Case c : {Case{1'000'000'000, 1'020'000'000}, Case{1'000'000'001, 1'020'000'000},
                   Case{1'019'999'999, 1'020'000'000}, Case{1'020'000'000, 1'040'000'000},
                   Case{999'999'999, 1'000'000'000}, Case{979'999'999, 980'000'000},
                   Case{980'000'000, 1'000'000'000}})
        EXPECT_EQ(clock.next_after(c.t), c.next) << c.t;
    // An observed refresh moves the phase and keeps the period: from 1005 ms on, refreshes fall at
    // 1025, 1045 and so on.
    clock.refreshed_at(1'005'000'000);
    EXPECT_EQ(clock.next_after(1'010'000'000), 1'025'000'000);
    // A display that reports no rate gives 0, and the clock then uses its default instead of
    // dividing by it.
    EXPECT_DOUBLE_EQ(RefreshClock(0, 0).rate_hz(), RefreshClock::DEFAULT_RATE_HZ);
}

TEST(RefreshClock, PresentsWaitForTheRefreshWhenMostTakeHalfAPeriodOrMore) {
    // Half of this period is about 8.3 ms. A single long present among five does not count as
    // waiting, nor does a single short one undo it; with no measurements the answer is no.
    const int64_t period = 16'666'667;
    struct Case {
        std::vector<int64_t> took;
        bool waits;
    };
    const Case cases[] = {
        {{16'000'000, 16'600'000, 16'700'000, 16'500'000, 16'900'000}, true},
        {{200'000, 150'000, 300'000, 180'000, 250'000}, false},
        {{40'000'000, 200'000, 150'000, 300'000, 180'000}, false},          // one slow start
        {{16'600'000, 16'600'000, 100'000, 16'600'000, 16'600'000}, true},  // one early return
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(presents_wait_for_refresh(c.took, period), c.waits);
}

TEST(FrameHeard, FromTheLastCallbackOnAtTheDevicesRate) {
    // By the time of this callback the device had taken 10'000 frames. The last 256 of them have
    // just been handed over, so frame 9'744 is the one starting to sound. A further delay of 256
    // frames puts the heard position at 9'488.
    const PlaybackMark mark{10'000, 5'000'000'000};
    struct Case {
        const char* what;
        int64_t at_ns;
        uint32_t delay;
        std::optional<uint64_t> frame;
    };
    // Between callbacks the position moves on with the host's clock, 48 frames a millisecond. It
    // may pass the frames taken, but 200 ms without a callback means a stopped device and no
    // position at all.
    const Case cases[] = {
        {"at the callback: the start of what it took", 5'000'000'000, 0, 10'000 - 256},
        {"the device's own buffer plays first", 5'000'000'000, 256, 10'000 - 512},
        {"a millisecond later", 5'001'000'000, 0, 10'000 - 256 + 48},
        {"beyond what it took, it plays on", 5'010'000'000, 0, 10'000 - 256 + 480},
        {"before the callback", 4'999'000'000, 0, std::nullopt},
        {"no callback for 200 ms: stopped", 5'200'000'000, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_heard(mark, c.at_ns, 256, c.delay, 48000), c.frame) << c.what;
    // With 100 frames taken and a buffer of 256 the position would lie before the first frame, so
    // there is none.
    EXPECT_EQ(frame_heard(PlaybackMark{100, 0}, 0, 256, 0, 48000), std::nullopt)
        << "less taken than one buffer";
}

TEST(FrameTimeline, EachJumpOfTheMachinesFramesStartsASegment) {
    FrameTimeline timeline;
    EXPECT_EQ(timeline.machine_frame(0), std::nullopt);
    // The arguments are the device's frame, the machine's frame and how many were given. A block
    // that follows on in both counts extends the segment, while a jump in the machine's count
    // opens a new one.
    timeline.given(0, 240'000, 48);  // a window that started at 5 s
    timeline.given(48, 240'048, 48);
    timeline.given(96, 0, 48);  // a seek back powered the machine on again
    timeline.given(144, 48, 48);
    EXPECT_EQ(timeline.machine_frame(10), 240'010u);
    EXPECT_EQ(timeline.machine_frame(95), 240'095u);
    EXPECT_EQ(timeline.machine_frame(96), 0u);
    // Device frame 150 is 54 frames after the jump at 96, where the machine's count began again at
    // 0.
    EXPECT_EQ(timeline.machine_frame(150), 54u);
    // Each of these eight blocks jumps, and so takes a segment of its own. The oldest segments are
    // dropped to make room, so the newest can still be looked up while frame 0 no longer can.
    for (uint64_t i = 0; i < 8; ++i) timeline.given(1000 + 10 * i, 100'000 * i, 1);
    EXPECT_EQ(timeline.machine_frame(1070), 700'000u);
    EXPECT_EQ(timeline.machine_frame(0), std::nullopt) << "only the last few jumps are kept";
}

TEST(RealTimeStats, ReportsPicturesAndHowFarTheyWereFromTheirSound) {
    RealTimeStats stats;
    stats.restart();
    for (int i = 0; i < 5; ++i) stats.picture_made();
    // The signs count in the first mean: (-2 + 4 + 1) / 3 = 1.0 ms. The distance leaves them out:
    // (2 + 4 + 1) / 3 = 2.3 ms. The picture at 4 ms is the one marked late by the comparison with
    // 3.0.
    double apart[] = {-2.0, 4.0, 1.0};
    for (double& ms : apart) stats.picture_presented(ms > 3.0, &ms);
    stats.pictures_never_shown(2);
    stats.set_refresh("on a 60.0 Hz timer (no vsync)");
    stats.finish();
    std::string line = stats.report(nullptr);
    for (const char* part :
         {"pictures made 5 (", "presented 3 (", "2 never shown, 1 late",
          "presents on a 60.0 Hz timer (no vsync)",
          "picture after its sound 1.0 ms mean, 2.3 ms mean apart, 4.0 ms at most"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in: " << line;
}

}  // namespace
}  // namespace pc
