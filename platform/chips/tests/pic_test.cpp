// The 8259 pair through its ports: masks, priorities, in-service bits, end of interrupt,
// nesting, and chaining to the BIOS handler.
#include "platform/chips/pic.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

std::string trace;

void irq0_nesting() {
    trace += "0<";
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

void irq1_without_eoi() {
    trace += "1";
}

TEST(Pic, MaskedLineWaitsUntilUnmasked) {
    MachineFixture f;
    trace.clear();
    f.run([] {
        pc::cli();
        pc::set_vector(0x09, pc::far_address(irq1_plain));
        pc::out8(0x21, pc::in8(0x21) | 0x02);
        pc::sti();
        pc::Machine::current().pic().request(1);
        pc::in8(0x21);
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
        pc::out8(0x21, 0x00);
        m.pic().request(1);
        pc::sti();
        pc::in8(0x21);
        m.pic().request(1);
        m.pic().request(3);
        pc::in8(0x21);
        EXPECT_EQ(m.pic().in_service(0), 0x02);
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
                           pc::out8(0xA0, 0x20);
                           pc::out8(0x20, 0x20);
                       }));
        pc::out8(0xA1, 0xFB);  // IRQ 10 open
        m.pic().request(10);
        pc::sti();
        pc::in8(0x21);
        EXPECT_EQ(m.pic().in_service(0), 0);
        EXPECT_EQ(m.pic().in_service(1), 0);
    });
    EXPECT_EQ(trace, "10");
}

TEST(Pic, ChainingToTheBiosTimerHandlerAdvancesTheTimeOfDay) {
    MachineFixture f;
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
        pc::VirtualTime end = m.now() + pc::from_seconds(1.0);
        while (m.now() < end) pc::bios_data_read32(0xF0);
        EXPECT_EQ(pc::bios_data_read32(0x6C) - start, own_count);
    });
    EXPECT_NEAR(own_count, 18.2, 1.0);
}

TEST(Pic, UnclaimedPortsReadFFAndIgnoreWrites) {
    MachineFixture f;
    f.run([] {
        pc::out8(0x300, 0x12);
        EXPECT_EQ(pc::in8(0x300), 0xFF);
        EXPECT_EQ(pc::in16(0x302), 0xFFFF);
    });
}

// The pair's choice of the next interrupt, worked out line by line as the datasheet puts it,
// against the controller after random requests, masks, acknowledgements and ends of interrupt.
struct PicModel {
    uint8_t irr[2] = {}, isr[2] = {}, imr[2] = {};
    uint8_t base[2] = {0x08, 0x70};

    // The line of highest priority that is requested, unmasked and above everything in
    // service on its chip, the cascade line standing for the slave's request.
    int line(int chip) const {
        for (int l = 0; l < 8; ++l) {
            if (isr[chip] & (1 << l)) return -1;
            bool requested = (irr[chip] & ~imr[chip]) & (1 << l);
            if (chip == 0 && l == 2 && !(imr[0] & 0x04) && line(1) >= 0) requested = true;
            if (requested) return l;
        }
        return -1;
    }
    bool pending() const { return line(0) >= 0; }
    uint8_t acknowledge() {
        const int l = line(0);
        if (l == 2 && line(1) >= 0) {
            const int s = line(1);
            isr[0] |= 0x04;
            irr[0] &= uint8_t(~0x04);
            isr[1] |= uint8_t(1 << s);
            irr[1] &= uint8_t(~(1 << s));
            return uint8_t(base[1] + s);
        }
        if (l < 0) return uint8_t(base[0] + 7);
        isr[0] |= uint8_t(1 << l);
        irr[0] &= uint8_t(~(1 << l));
        return uint8_t(base[0] + l);
    }
    void end_of_interrupt(int chip) {
        for (int l = 0; l < 8; ++l)
            if (isr[chip] & (1 << l)) {
                isr[chip] &= uint8_t(~(1 << l));
                return;
            }
    }
};

TEST(Pic, ChoosesAsTheLineByLineRuleAfterRandomTraffic) {
    pc::Machine m;
    pc::MachineScope scope(m);
    pc::Pic& pic = m.pic();
    PicModel model;
    for (int c = 0; c < 2; ++c) {
        model.imr[c] = pic.mask(c);
        model.irr[c] = pic.requests(c);
        model.isr[c] = pic.in_service(c);
    }
    std::mt19937 rng(8259);
    int taken = 0;
    for (int step = 0; step < 20'000; ++step) {
        const uint32_t what = rng() % 8;
        const int chip = int(rng() % 2);
        const uint16_t port = chip ? 0xA0 : 0x20;
        if (what < 3) {
            const uint8_t irq = uint8_t(rng() % 16);
            pic.request(irq);
            model.irr[irq / 8] |= uint8_t(1 << (irq % 8));
        } else if (what == 3) {
            const uint8_t irq = uint8_t(rng() % 16);
            pic.withdraw(irq);
            model.irr[irq / 8] &= uint8_t(~(1 << (irq % 8)));
        } else if (what == 4) {
            const uint8_t mask = uint8_t(rng() & rng());
            pic.write8(uint16_t(port + 1), mask);
            model.imr[chip] = mask;
        } else if (what == 5) {
            pic.write8(port, 0x20);
            model.end_of_interrupt(chip);
        } else if (what == 6) {
            const uint8_t l = uint8_t(rng() % 8);
            pic.write8(port, uint8_t(0x60 | l));
            model.isr[chip] &= uint8_t(~(1 << l));
        } else if (model.pending()) {
            ASSERT_TRUE(pic.has_pending()) << "step " << step;
            ASSERT_EQ(pic.acknowledge(), model.acknowledge()) << "step " << step;
            ++taken;
        }
        ASSERT_EQ(pic.has_pending(), model.pending()) << "step " << step;
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(pic.in_service(c), model.isr[c]) << "step " << step;
            ASSERT_EQ(pic.requests(c), model.irr[c]) << "step " << step;
        }
    }
    EXPECT_GT(taken, 1000);
}

// The controller's answer to has_pending, worked out with bit operations: after any write to
// its ports, initialisation included, and any request, withdrawal or acknowledgement, it is
// the one the line-by-line rule gives for the registers as they now are.
TEST(Pic, PendingAnswerFollowsTheRegistersThroughEveryKindOfChange) {
    pc::Machine m;
    pc::MachineScope scope(m);
    pc::Pic& pic = m.pic();
    std::mt19937 rng(8254);
    const uint8_t commands[] = {0x11, 0x10, 0x20, 0x60, 0x63, 0x0A, 0x0B, 0x08};
    int pending_seen = 0, taken = 0;
    for (int step = 0; step < 40'000; ++step) {
        const auto what = uint32_t(rng() % 7);
        const uint16_t port = rng() % 2 ? 0xA0 : 0x20;
        if (what < 2)
            pic.request(uint8_t(rng() % 16));
        else if (what == 2)
            pic.withdraw(uint8_t(rng() % 16));
        else if (what == 3)
            pic.write8(port, commands[rng() % std::size(commands)]);
        else if (what == 4)
            pic.write8(uint16_t(port + 1), uint8_t(rng() & rng()));
        else if (what == 5 && pic.has_pending() && pic.acknowledge())
            ++taken;
        PicModel rule;
        for (int c = 0; c < 2; ++c) {
            rule.imr[c] = pic.mask(c);
            rule.irr[c] = pic.requests(c);
            rule.isr[c] = pic.in_service(c);
        }
        ASSERT_EQ(pic.has_pending(), rule.pending()) << "step " << step;
        pending_seen += rule.pending();
    }
    EXPECT_GT(pending_seen, 2000);
    EXPECT_GT(taken, 500);
}

}  // namespace
