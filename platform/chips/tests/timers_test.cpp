// Rates of the machine's clocks as a program sees them through ports and interrupts.
#include <gtest/gtest.h>

#include "platform/chips/cmos.h"
#include "platform/chips/pit.h"
#include "platform/chips/vga.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

// The counters are globals because the interrupt handlers are plain functions without arguments;
// each test zeroes the one it uses before its run.
uint32_t irq0_count = 0;
uint32_t irq8_count = 0;

// Writing 20h to port 20h ends the interrupt at the controller, which would otherwise hold back
// the next IRQ 0.
void count_irq0() {
    ++irq0_count;
    pc::out8(0x20, 0x20);
}

// Reading register C lets the clock raise its next interrupt. IRQ 8 comes through the second
// controller, so both controllers need the end-of-interrupt command.
void count_irq8() {
    ++irq8_count;
    pc::out8(0x70, 0x0C);
    pc::in8(0x71);
    pc::out8(0xA0, 0x20);
    pc::out8(0x20, 0x20);
}

// Busy-waits on the BIOS data area until `seconds` of virtual time have passed.
void spin_for(double seconds) {
    pc::Machine& m = pc::Machine::current();
    pc::VirtualTime end = m.now() + pc::from_seconds(seconds);
    while (m.now() < end) pc::bios_data_read32(0xF0);
}

struct PitCase {
    // A written 0 stands for 65536: 1,193,181.8 / 65536 is 18.2 interrupts a second, 182.06 in
    // ten.
    uint16_t divisor_written;
    uint32_t divisor_in_force;
    double interrupts_in_10_s;  // 1,193,181.8 Hz / divisor, ten times
};

class PitRate : public ::testing::TestWithParam<PitCase> {};

// Carries the test parameter into the program, whose lambda captures nothing.
uint16_t divisor_to_write;

TEST_P(PitRate, InterruptsArriveAtTheInputClockOverTheDivisor) {
    MachineFixture f;
    irq0_count = 0;
    divisor_to_write = GetParam().divisor_written;
    f.run([] {
        // Interrupts stay off until the vector and both divisor bytes are in place.
        pc::cli();
        pc::set_vector(0x08, pc::far_address(count_irq0));
        pc::out8(0x43, 0x36);
        pc::out8(0x40, uint8_t(divisor_to_write));
        pc::out8(0x40, uint8_t(divisor_to_write >> 8));
        pc::sti();
        spin_for(10.0);
    });
    EXPECT_NEAR(irq0_count, GetParam().interrupts_in_10_s, 1.5);
    EXPECT_EQ(f.machine().pit().divisor(), GetParam().divisor_in_force);
}

INSTANTIATE_TEST_SUITE_P(Divisors, PitRate,
                         ::testing::Values(PitCase{1165, 1165, 10241.9},
                                           PitCase{0, 65536, 182.06}));

TEST(Timers, PitCounterCountsDownByTwoInSquareWaveMode) {
    MachineFixture f;
    f.run([] {
        pc::cli();
        pc::out8(0x43, 0x36);
        pc::out8(0x40, 0);
        pc::out8(0x40, 0);
        uint16_t first = uint16_t(pc::in8(0x40) | pc::in8(0x40) << 8);
        spin_for(0.0005);  // about 596 input clocks
        uint16_t second = uint16_t(pc::in8(0x40) | pc::in8(0x40) << 8);
        // Subtracting in 16 bits gives the right distance even when the count wraps between the
        // two readings.
        uint16_t down = uint16_t(first - second);
        EXPECT_EQ(down % 2, 0);
        // Each of the 596.6 input clocks takes two off the count, so it falls by about 1193.
        EXPECT_NEAR(down, 2 * 596.6, 8);
    });
}

TEST(Timers, CmosPeriodicInterruptAtRateSixIs1024PerSecondAndNeedsRegisterC) {
    MachineFixture f;
    irq8_count = 0;
    f.run([] {
        pc::cli();
        pc::set_vector(0x70, pc::far_address(count_irq8));
        pc::out8(0x70, 0x0A);
        uint8_t a = pc::in8(0x71);
        pc::out8(0x70, 0x0A);
        // The low four bits select the rate: 6 gives 32768 >> 5 = 1024 Hz. The high bits keep
        // their setting.
        pc::out8(0x71, uint8_t((a & 0xF0) | 0x06));
        pc::out8(0x70, 0x0B);
        uint8_t b = pc::in8(0x71);
        pc::out8(0x70, 0x0B);
        // Clears the three interrupt enables, bits 4 to 6, then sets the periodic one alone.
        pc::out8(0x71, uint8_t((b & 0x8F) | 0x40));
        // Clears bit 0 of the second controller's mask, which lets IRQ 8 through.
        pc::out8(0xA1, pc::in8(0xA1) & 0xFE);
        pc::sti();
        spin_for(5.0);
    });
    EXPECT_NEAR(irq8_count, 5 * 1024, 1);
}

// Ends the interrupt at both controllers but leaves register C unread, so only the clock itself
// can be holding back further interrupts.
void irq8_without_ack() {
    ++irq8_count;
    pc::out8(0xA0, 0x20);
    pc::out8(0x20, 0x20);
}

TEST(Timers, CmosRaisesNoFurtherInterruptUntilRegisterCIsRead) {
    MachineFixture f;
    irq8_count = 0;
    f.run([] {
        pc::cli();
        pc::set_vector(0x70, pc::far_address(irq8_without_ack));
        pc::out8(0x70, 0x0B);
        pc::out8(0x71, 0x42);
        pc::out8(0xA1, 0xFE);
        pc::sti();
        spin_for(0.1);
    });
    EXPECT_EQ(irq8_count, 1u);
}

TEST(Timers, VerticalRetraceAt70086HzWithATwoLineRetrace) {
    MachineFixture f;
    f.run([] {
        pc::Machine& m = pc::Machine::current();
        // Count retrace starts seen by polling 3DAh, as a program does.
        int edges = 0;
        bool was = false;
        uint64_t polls_in_retrace = 0;
        pc::VirtualTime end = m.now() + pc::from_seconds(10.0);
        while (m.now() < end) {
            bool now = pc::in8(0x3DA) & 0x08;
            if (now) ++polls_in_retrace;
            // Many polls fall within one retrace, so only the change from clear to set counts as a
            // start.
            if (now && !was) ++edges;
            was = now;
        }
        EXPECT_NEAR(edges, 700.86, 1.0);
        // Two lines of 800 dots at 25.175 MHz: 63.6 us per retrace, polled every us.
        EXPECT_NEAR(double(polls_in_retrace) / edges, 63.6, 1.0);
    });
    EXPECT_NEAR(double(f.machine().vga().frames_scanned()), 700.86, 1.0);
}

}  // namespace
