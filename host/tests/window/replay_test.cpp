// The host-neutral side of seeking by replay, on a bare machine: keys given at exact virtual
// times, a headless stretch to a target and the pause of a plan.
#include "host/core/viewer/replay.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

constexpr VirtualTime RUN_LENGTH = 100 * PS_PER_MS;

// The codes the keyboard controller hands over, with the virtual time each is read at.
std::vector<std::pair<VirtualTime, uint8_t>> codes_read;

// With interrupts off, so that the BIOS's keyboard handler leaves the codes to this loop.
void read_codes() {
    codes_read.clear();
    cli();
    while (Machine::current().now() < RUN_LENGTH)
        if (in8(0x64) & 1) codes_read.push_back({Machine::current().now(), in8(0x60)});
}

struct Arrival {
    VirtualTime at;
    bool pause;
};

struct ReplayRun {
    testing::MachineFixture fixture;
    std::optional<Arrival> arrival;
    std::optional<VirtualTime> paused_at;
    std::vector<bool> seeking_seen;  // at 10, 40 and 60 ms
    Replay replay{fixture.machine(),
                  {[this](VirtualTime at, bool pause) { arrival = Arrival{at, pause}; },
                   [this] { paused_at = fixture.machine().now(); }}};

    void run() {
        for (VirtualTime at : {10 * PS_PER_MS, 40 * PS_PER_MS, 60 * PS_PER_MS}) {
            Timer& look = fixture.machine().add_timer([this] {
                seeking_seen.push_back(replay.seeking());
            });
            look.arm_at(at);
        }
        fixture.run(read_codes);
    }
};

TEST(Replay, KeysArriveInTimeOrderNoEarlierThanTheirTimes) {
    ReplayRun run;
    run.replay.give_at({5 * PS_PER_MS, {0x1E}});
    run.replay.give_at({20 * PS_PER_MS, {0x9E, 0x30}});
    run.run();
    ASSERT_EQ(codes_read.size(), 3u);
    EXPECT_EQ(codes_read[0].second, 0x1E);
    EXPECT_EQ(codes_read[1].second, 0x9E);
    EXPECT_EQ(codes_read[2].second, 0x30);
    EXPECT_GE(codes_read[0].first, 5 * PS_PER_MS);
    EXPECT_LT(codes_read[0].first, 20 * PS_PER_MS);
    EXPECT_GE(codes_read[1].first, 20 * PS_PER_MS);
    EXPECT_GT(codes_read[2].first, codes_read[1].first);
    EXPECT_LT(codes_read[2].first, 25 * PS_PER_MS);
    EXPECT_EQ(run.seeking_seen, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(run.arrival);
}

// Where the plan stands still: after the headless stretch, or at its end.
TEST(Replay, APlanRunsHeadlessToItsTargetThenPausesWhereItSays) {
    struct Case {
        VirtualTime pause_at;
        bool pause_on_arrival;
        std::optional<VirtualTime> paused_at;
    } cases[] = {
        {80 * PS_PER_MS, false, 80 * PS_PER_MS},
        {50 * PS_PER_MS, true, std::nullopt},
    };
    for (const Case& c : cases) {
        ReplayRun run;
        run.replay.start({{{5 * PS_PER_MS, {0x1E}}}, 50 * PS_PER_MS, c.pause_at});
        run.run();
        ASSERT_TRUE(run.arrival);
        EXPECT_EQ(run.arrival->at, 50 * PS_PER_MS);
        EXPECT_EQ(run.arrival->pause, c.pause_on_arrival);
        EXPECT_EQ(run.paused_at, c.paused_at);
        EXPECT_EQ(run.seeking_seen, (std::vector<bool>{true, true, false}));
        ASSERT_EQ(codes_read.size(), 1u);
        EXPECT_EQ(codes_read[0].second, 0x1E);
    }
}

// A frame step ends at the next picture; a seek forward cancels one under way.
TEST(Replay, AFastForwardCancelsAPendingFrameStep) {
    ReplayRun run;
    run.replay.start_step();
    EXPECT_TRUE(run.replay.step_pending());
    run.replay.fast_forward(30 * PS_PER_MS, false);
    EXPECT_FALSE(run.replay.step_pending());
    EXPECT_EQ(run.replay.seeking_to(), std::optional<VirtualTime>(30 * PS_PER_MS));
    run.run();
    EXPECT_FALSE(run.replay.seeking());
    ASSERT_TRUE(run.arrival);
    EXPECT_EQ(run.arrival->at, 30 * PS_PER_MS);
}

}  // namespace
}  // namespace pc
