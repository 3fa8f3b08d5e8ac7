// The clock step rules, seen from the BIOS data area, and the reader's wait.
#include "clock/clock.h"

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;
using shared_clock::ClockReader;
using shared_clock::ClockWriter;

TEST(ClockWriter, StoresEveryEightiethInterruptStartingWithTwo) {
    MachineFixture f;
    f.run([] {
        pc::bios_data_write32(0xF0, 0xDEADBEEF);  // whatever was there is of no consequence
        ClockWriter w;
        for (int i = 0; i < 79; ++i) shared_clock::clock_writer_step(w);
        EXPECT_EQ(pc::bios_data_read32(0xF0), 0xDEADBEEFu);
        shared_clock::clock_writer_step(w);
        EXPECT_EQ(pc::bios_data_read32(0xF0), 2u);
        EXPECT_EQ(w.interrupt_count, 0);
        for (int i = 0; i < 160; ++i) shared_clock::clock_writer_step(w);
        EXPECT_EQ(pc::bios_data_read32(0xF0), 4u);
    });
}

TEST(ClockWriter, StoresItsOwnValueNotWhatItReadsBack) {
    MachineFixture f;
    f.run([] {
        ClockWriter w;
        for (int i = 0; i < 80; ++i) shared_clock::clock_writer_step(w);
        pc::bios_data_write32(0xF0, 1000);
        for (int i = 0; i < 80; ++i) shared_clock::clock_writer_step(w);
        EXPECT_EQ(pc::bios_data_read32(0xF0), 3u);
    });
}

// A 1,024 Hz writer on IRQ 0 for the reader tests.
ClockWriter test_writer;
void writer_interrupt() {
    shared_clock::clock_writer_step(test_writer);
    pc::out8(0x20, 0x20);
}
// Starts the writer and returns once it has stored its first value.
void start_writer() {
    test_writer = ClockWriter{};
    pc::bios_data_write32(0xF0, 0);
    pc::cli();
    pc::out8(0x43, 0x36);
    pc::out8(0x40, 1165 & 0xFF);
    pc::out8(0x40, 1165 >> 8);
    pc::set_vector(0x08, pc::far_address(writer_interrupt));
    pc::sti();
    while (pc::bios_data_read32(0xF0) == 0) {
    }
}

double now_s() {
    return pc::to_seconds(pc::Machine::current().now());
}

TEST(ClockReader, CatchesUpOneStepPerWaitThenWaitsAStepEach) {
    MachineFixture f;
    f.run([] {
        start_writer();
        ClockReader r;
        shared_clock::resynchronise(r);
        shared_clock::wait_next_step(r);
        r.clock_target -= 3;  // three steps behind the clock
        double before = now_s();
        for (int i = 0; i < 3; ++i) shared_clock::wait_next_step(r);
        EXPECT_LT(now_s() - before, 0.001);
        shared_clock::wait_next_step(r);
        EXPECT_NEAR(now_s() - before, 1.0 / 12.8, 0.002);
    });
}

TEST(ClockReader, AValueEqualToTheTargetDoesNotEndTheWait) {
    MachineFixture f;
    f.run([] {
        start_writer();
        ClockReader r;
        shared_clock::resynchronise(r);
        double before = now_s();
        shared_clock::wait_next_step(r);  // the clock equals the target: wait a whole step
        EXPECT_GT(now_s() - before, 0.07);
        EXPECT_EQ(uint32_t(r.clock_target), pc::bios_data_read32(0xF0));
    });
}

TEST(ClockReader, ComparesAsSignedNumbers) {
    MachineFixture f;
    f.run([] {
        ClockReader r;
        r.clock_target = 5;
        pc::bios_data_write32(0xF0, 0x80000000u);  // negative as a signed value
        pc::Machine& m = pc::Machine::current();
        pc::Timer& later = m.add_timer([] { pc::Machine::current().poke32(0x4F0, 6); });
        later.arm_at(m.now() + pc::from_seconds(0.5));
        shared_clock::wait_next_step(r);
        EXPECT_GE(now_s(), 0.5);
    });
}

TEST(ClockReader, EscEndsAWaitOnAClockThatStandsStill) {
    MachineFixture f;
    f.press_at(3.0, 0x01, 0.5);
    f.run([] {
        ClockReader r;
        pc::bios_data_write32(0xF0, 7);
        r.clock_target = 7;
        shared_clock::wait_next_step(r);
        EXPECT_NEAR(now_s(), 3.0, 0.01);
        EXPECT_EQ(pc::in8(0x60), 0x01);
    });
}

TEST(ClockReader, EscDoesNotShortenWaitsWhileTheClockRuns) {
    MachineFixture f;
    f.press_at(0.2, 0x01, 2.0);
    f.run([] {
        start_writer();
        ClockReader r;
        shared_clock::resynchronise(r);
        for (int i = 0; i < 20; ++i) shared_clock::wait_next_step(r);
        EXPECT_NEAR(now_s(), 20 / 12.8, 0.1);
    });
}

// The Esc watch begins after the same number of unchanged polls, at the same virtual time,
// whether the machine makes the reads one by one or skips the stretches that only count.
pc::VirtualTime stall_wait_end(bool skipping, uint32_t& polls_counted) {
    pc::MachineSettings settings;
    settings.skip_steady_polls = skipping;
    MachineFixture f(settings);
    f.press_at(0.4, 0x01, 2.0);
    static uint32_t counted;
    f.run([] {
        ClockReader r;
        pc::bios_data_write32(0xF0, 7);
        r.clock_target = 7;
        shared_clock::wait_next_step(r);
        counted = r.polls_unchanged;
    });
    polls_counted = counted;
    return f.machine().now();
}

TEST(ClockReader, TheStallCountIsTheSameWithPollsSkipped) {
    uint32_t counted_one_by_one = 0, counted_skipping = 0;
    pc::VirtualTime one_by_one = stall_wait_end(false, counted_one_by_one);
    pc::VirtualTime skipping = stall_wait_end(true, counted_skipping);
    EXPECT_EQ(counted_one_by_one, shared_clock::STALLED_CLOCK_POLLS);
    EXPECT_EQ(counted_skipping, counted_one_by_one);
    EXPECT_EQ(skipping, one_by_one);
    // A million polls of a microsecond and the BIOS timer's own interrupts.
    EXPECT_NEAR(pc::to_seconds(one_by_one), 1.0, 0.05);
}

}  // namespace
