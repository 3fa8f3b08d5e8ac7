// The GF1's sample memory: writes through the DRAM port land at their moment, and uploads
// by DMA fill it and end at the channel's terminal count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/sound/gf1/tests/gf1_card.h"
#include "platform/testing/machine_fixture.h"

namespace {

using namespace gf1_test;

// Sample memory written while a voice plays it, or while every voice stands still, lands at
// its moment: the sound is the same whether the card caught up before each write or not.
TEST(Gf1, SampleMemoryWritesLandAtTheirMoment) {
    for (const bool stopped_while_written : {false, true}) {
        SCOPED_TRACE(stopped_while_written ? "voice stopped" : "voice playing");
        std::vector<int16_t> heard[2];
        for (int catch_up = 0; catch_up < 2; ++catch_up) {
            MachineFixture f;
            pc::cli();
            Card card;
            fill_wave(card, 0, 4096);
            card.run();
            card.play(2, 100, 164, 4000, 0x08, 0xE800, 6);  // a short loop, read over and over
            if (stopped_while_written) {
                spend(f, 0.005);
                card.select_voice(2);
                card.write8(0x00, 0x03);
            }
            for (int step = 0; step < 200; ++step) {
                card.read16(catch_up ? 0x8A : 0x8F);  // the same accesses; only 8Ah catches up
                card.poke(100 + uint32_t(step * 19) % 64, uint8_t(step * 11));
                spend(f, 0.0002);
            }
            if (stopped_while_written) {
                card.select_voice(2);
                card.write8(0x00, 0x08);
                spend(f, 0.02);
            }
            f.machine().audio().render_to(f.machine().now());
            heard[catch_up] = f.sound();
        }
        ASSERT_GT(level_of(heard[0]), 100.0);
        EXPECT_TRUE(heard[0] == heard[1]);
    }
}

struct DmaCase {
    uint8_t channel;
    uint8_t latch_code;
    uint32_t card_address;
    uint32_t count;
};

void PrintTo(const DmaCase& c, std::ostream* os) {
    *os << "channel " << int(c.channel) << " to " << std::hex << c.card_address << std::dec << ", "
        << c.count << " bytes";
}

class Gf1Dma : public ::testing::TestWithParam<DmaCase> {};

// The PC's controller is programmed for a memory-to-device transfer; the card takes units at
// its start address until the channel reaches terminal count.
void dma_to_card(Card& card, const DmaCase& c, uint32_t source) {
    const bool wide = c.channel >= 4;
    const uint8_t line = c.channel & 3;
    const uint16_t mask = wide ? 0xD4 : 0x0A, mode = wide ? 0xD6 : 0x0B, flip = wide ? 0xD8 : 0x0C;
    const uint16_t address_port = wide ? uint16_t(0xC0 + 4 * line) : uint16_t(2 * line);
    const uint16_t page_ports[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    const uint16_t address = uint16_t(wide ? source >> 1 : source);
    const uint16_t count = uint16_t(wide ? c.count / 2 - 1 : c.count - 1);
    pc::out8(BASE, 0x03);
    pc::out8(BASE + 0x0B, c.latch_code);
    pc::out8(mask, uint8_t(line | 4));
    pc::out8(mode, uint8_t(0x48 | line));
    pc::out8(flip, 0);
    pc::out8(address_port, uint8_t(address));
    pc::out8(address_port, uint8_t(address >> 8));
    pc::out8(uint16_t(address_port + (wide ? 2 : 1)), uint8_t(count));
    pc::out8(uint16_t(address_port + (wide ? 2 : 1)), uint8_t(count >> 8));
    pc::out8(page_ports[c.channel], uint8_t(source >> 16));
    pc::out8(mask, line);
    uint16_t start = uint16_t(c.card_address >> 4);
    if (wide) start = uint16_t((start & 0xC000) | ((start & 0x3FFF) >> 1));
    card.write16(0x42, start);
    card.write8(0x41, wide ? 0x25 : 0x21);
}

TEST_P(Gf1Dma, TransferFillsSampleMemoryAndEndsAtTerminalCount) {
    const DmaCase c = GetParam();
    MachineFixture f;
    Card card;
    const uint32_t source = 0x30000;
    for (uint32_t i = 0; i < c.count; ++i) *pc::physical(source + i) = uint8_t(i * 13 + 5);
    dma_to_card(card, c, source);
    EXPECT_EQ(card.read8(0x41) & 0x40, 0x00);  // still going
    spend(f, 0.001 + c.count * 2e-6);
    EXPECT_EQ(card.read8(0x41) & 0x41, 0x40);  // done: terminal count, no longer enabled
    EXPECT_EQ(card.read8(0x41) & 0x40, 0x00);  // the read acknowledged it
    const uint16_t status = c.channel >= 4 ? 0xD0 : 0x08;
    EXPECT_TRUE(pc::in8(status) & (1 << (c.channel & 3)));
    for (uint32_t i = 0; i < c.count; ++i) {
        const uint32_t a = (c.card_address & 0xC0000) | ((c.card_address + i) & 0x3FFFF);
        ASSERT_EQ(card.peek(a), uint8_t(i * 13 + 5)) << "byte " << i;
    }
    EXPECT_EQ(card.peek((c.card_address & 0xC0000) | ((c.card_address + c.count) & 0x3FFFF)), 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, Gf1Dma,
                         ::testing::Values(DmaCase{1, 1, 0x00000, 1002},
                                           DmaCase{3, 2, 0x12340, 300},
                                           DmaCase{5, 3, 0x01000, 1002}, DmaCase{7, 5, 0x80020, 64},
                                           // the address counter wraps within its 256 KB bank
                                           DmaCase{1, 1, 0x3FFF0, 32}, DmaCase{6, 4, 0x7FFE0, 64}));

TEST(Gf1, DmaWithoutAChannelInTheLatchNeverEnds) {
    MachineFixture f;
    Card card;
    dma_to_card(card, DmaCase{2, 0, 0, 16}, 0x30000);  // channel 2 has no latch code
    spend(f, 0.01);
    EXPECT_EQ(card.read8(0x41) & 0x41, 0x01);
}

}  // namespace
