// The 8259 pair through its ports: masks, priorities, in-service bits, end of interrupt,
// nesting, and chaining to the BIOS handler.
#include "platform/pic.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

// Handlers are plain functions without captures, so they report through this global; each test
// that reads it clears it first.
std::string trace;

void irq0_nesting() {
    trace += "0<";
    // The end of interrupt comes before sti(): with IRQ 0 still in service, the lower-priority IRQ
    // 1 could not nest.
    pc::out8(0x20, 0x20);
    pc::sti();
    pc::Machine::current().pic().request(1);  // arrives while IRQ 0 runs
    pc::in8(0x21);                            // a bus cycle: the nested one is taken here
    trace += ">0";
}

void irq1_plain() {
    trace += "1";
    pc::in8(0x60);
    pc::out8(0x20, 0x20);
}

// Leaves its line in service. It also stands in for IRQ 3, so both lines add the same digit.
void irq1_without_eoi() {
    trace += "1";
}

TEST(Pic, MaskedLineWaitsUntilUnmasked) {
    MachineFixture f;
    trace.clear();
    f.run([] {
        pc::cli();
        pc::set_vector(0x09, pc::far_address(irq1_plain));
        // Bit 1 masks IRQ 1; reading the register first keeps the other lines' masks as they were.
        pc::out8(0x21, pc::in8(0x21) | 0x02);
        pc::sti();
        pc::Machine::current().pic().request(1);
        pc::in8(0x21);
        // The bar marks the moment of unmasking: an interrupt let through too early would give
        // "1|".
        trace += "|";
        pc::out8(0x21, pc::in8(0x21) & ~0x02);
    });
    EXPECT_EQ(trace, "|1");
}

TEST(Pic, InterruptsWaitForTheFlag) {
    MachineFixture f;
    trace.clear();
    f.run([] {
        pc::cli();
        pc::set_vector(0x09, pc::far_address(irq1_plain));
        // Requested with interrupts off, it has to be remembered until sti(), so the digit lands
        // after the bar.
        pc::Machine::current().pic().request(1);
        pc::in8(0x21);
        trace += "|";
        pc::sti();
    });
    EXPECT_EQ(trace, "|1");
}

TEST(Pic, LowerPriorityNestsAfterEndOfInterruptOnlyWhenServedLineIsClear) {
    MachineFixture f;
    trace.clear();
    f.run([] {
        pc::cli();
        pc::Machine& m = pc::Machine::current();
        pc::set_vector(0x08, pc::far_address(irq0_nesting));
        pc::set_vector(0x09, pc::far_address(irq1_plain));
        pc::out8(0x43, 0x36);  // stop the timer so only our requests count
        m.pic().request(0);
        pc::sti();
        pc::in8(0x21);
    });
    // IRQ 0 sent its EOI before enabling interrupts, so IRQ 1 nests inside it.
    EXPECT_EQ(trace, "0<1>0");
}

TEST(Pic, WithoutEndOfInterruptTheLineAndLowerOnesStayBlocked) {
    MachineFixture f;
    trace.clear();
    f.run([] {
        pc::cli();
        pc::Machine& m = pc::Machine::current();
        pc::out8(0x43, 0x36);
        pc::set_vector(0x09, pc::far_address(irq1_without_eoi));
        pc::set_vector(0x0B, pc::far_address(irq1_without_eoi));
        // Opens all the master's lines, so that only priority, not a mask, can hold IRQ 3 back.
        pc::out8(0x21, 0x00);
        m.pic().request(1);
        pc::sti();
        pc::in8(0x21);
        // Both requests have to wait: IRQ 1's in-service bit, 0x02, blocks its own line and those
        // below it.
        m.pic().request(1);
        m.pic().request(3);
        pc::in8(0x21);
        EXPECT_EQ(m.pic().in_service(0), 0x02);
        // The handler runs again and once more sends no end of interrupt, which is why IRQ 3 still
        // waits.
        pc::out8(0x20, 0x20);  // now the waiting requests come in, IRQ 1 first
        pc::in8(0x21);
    });
    EXPECT_EQ(trace, "11");  // IRQ 1 again; IRQ 3 waits behind its missing EOI
}

TEST(Pic, SlaveLinesArriveThroughTheCascadeAndNeedBothEnds) {
    MachineFixture f;
    trace.clear();
    f.run([] {
        pc::cli();
        pc::Machine& m = pc::Machine::current();
        pc::set_vector(0x72, pc::far_address([] {
                           trace += "10";
                           // The slave and the master's cascade line are both in service, so each
                           // chip needs its own end of interrupt.
                           pc::out8(0xA0, 0x20);
                           pc::out8(0x20, 0x20);
                       }));
        // 0xFB clears only bit 2, and 10 - 8 = 2.
        pc::out8(0xA1, 0xFB);  // IRQ 10 open
        m.pic().request(10);
        pc::sti();
        pc::in8(0x21);
        // A nonzero value on either chip would mean that its end of interrupt did not take effect.
        EXPECT_EQ(m.pic().in_service(0), 0);
        EXPECT_EQ(m.pic().in_service(1), 0);
    });
    EXPECT_EQ(trace, "10");
}

TEST(Pic, ChainingToTheBiosTimerHandlerAdvancesTheTimeOfDay) {
    MachineFixture f;
    // Static because the handler, a lambda turned into a plain function, cannot capture locals.
    static pc::FarPtr bios_timer;
    static uint32_t own_count;
    own_count = 0;
    f.run([] {
        pc::cli();
        bios_timer = pc::get_vector(0x08);
        pc::set_vector(0x08, pc::far_address([] {
                           ++own_count;
                           pc::chain_interrupt(bios_timer);  // the BIOS routine sends the EOI
                       }));
        pc::sti();
        uint32_t start = pc::bios_data_read32(0x6C);
        pc::Machine& m = pc::Machine::current();
        // The loop below relies on its memory reads to move virtual time on; with an empty body it
        // would not end.
        pc::VirtualTime end = m.now() + pc::from_seconds(1.0);
        while (m.now() < end) pc::bios_data_read32(0xF0);
        // Each tick passes through both handlers, so the BIOS count at 0x6C must grow by exactly
        // own_count.
        EXPECT_EQ(pc::bios_data_read32(0x6C) - start, own_count);
    });
    // The timer's default rate is 1,193,182 / 65,536, about 18.2 ticks a second; the tolerance
    // allows for where the second begins.
    EXPECT_NEAR(own_count, 18.2, 1.0);
}

TEST(Pic, UnclaimedPortsReadFFAndIgnoreWrites) {
    MachineFixture f;
    f.run([] {
        pc::out8(0x300, 0x12);
        EXPECT_EQ(pc::in8(0x300), 0xFF);
        // Both bytes of the word come from unclaimed ports, so each half reads FFh.
        EXPECT_EQ(pc::in16(0x302), 0xFFFF);
    });
}

}  // namespace
