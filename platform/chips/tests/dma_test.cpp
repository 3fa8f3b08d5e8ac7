// The 8237 pair as programs and devices see it: registers through the ports, transfers
// through Dma::read.
#include "platform/chips/dma.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::Dma;
using pc::testing::MachineFixture;

// Programs an 8-bit channel the way a driver does.
void program_channel(pc::Machine& m, uint8_t channel, uint32_t physical, uint16_t length,
                     uint8_t mode) {
    static const uint16_t PAGE_PORTS[4] = {0x87, 0x83, 0x81, 0x82};
    m.out8(0x0A, uint8_t(channel | 4));
    m.out8(0x0B, uint8_t(mode | channel));
    m.out8(0x0C, 0);
    m.out8(uint16_t(channel * 2), uint8_t(physical));
    m.out8(uint16_t(channel * 2), uint8_t(physical >> 8));
    m.out8(uint16_t(channel * 2 + 1), uint8_t(length - 1));
    m.out8(uint16_t(channel * 2 + 1), uint8_t((length - 1) >> 8));
    m.out8(PAGE_PORTS[channel], uint8_t(physical >> 16));
    m.out8(0x0A, channel);
}

uint16_t read_current_address(pc::Machine& m, uint8_t channel) {
    m.out8(0x0C, 0);
    uint8_t low = m.in8(uint16_t(channel * 2));
    return uint16_t(low | m.in8(uint16_t(channel * 2)) << 8);
}

uint16_t read_current_count(pc::Machine& m, uint8_t channel) {
    m.out8(0x0C, 0);
    uint8_t low = m.in8(uint16_t(channel * 2 + 1));
    return uint16_t(low | m.in8(uint16_t(channel * 2 + 1)) << 8);
}

void fill_ramp(pc::Machine& m, uint32_t physical, size_t length) {
    for (size_t i = 0; i < length; ++i) *m.physical(uint32_t(physical + i)) = uint8_t(i);
}

constexpr uint8_t SINGLE_READ = 0x48;       // single transfer, read from memory
constexpr uint8_t SINGLE_READ_AUTO = 0x58;  // the same, auto-initialise
constexpr uint32_t BUFFER = 0x2'3400;       // page 2, offset 3400h

TEST(Dma, ProgrammedChannelHandsOutMemoryInOrderAndCountsDown) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    fill_ramp(m, BUFFER, 64);
    program_channel(m, 1, BUFFER, 64, SINGLE_READ);
    Dma& dma = *m.dma();
    EXPECT_EQ(dma.page(1), 0x02);
    EXPECT_EQ(dma.mode(1), 0x49);
    EXPECT_FALSE(dma.masked(1));

    uint8_t out[10];
    ASSERT_EQ(dma.read(1, out, 10), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], i);
    EXPECT_EQ(read_current_address(m, 1), 0x340A);
    EXPECT_EQ(read_current_count(m, 1), 63 - 10);
    EXPECT_EQ(dma.base_address(1), 0x3400);
}

TEST(Dma, TerminalCountWithoutAutoInitialiseMasksTheChannelAndSetsStatus) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    fill_ramp(m, BUFFER, 16);
    program_channel(m, 3, BUFFER, 16, SINGLE_READ);
    uint8_t out[32];
    // Only the 16 programmed bytes move; then the channel masks itself.
    EXPECT_EQ(m.dma()->read(3, out, 32), 16u);
    EXPECT_TRUE(m.dma()->masked(3));
    EXPECT_EQ(read_current_count(m, 3), 0xFFFF);
    EXPECT_EQ(m.in8(0x08) & 0x0F, 0x08);  // terminal count of channel 3
    EXPECT_EQ(m.in8(0x08) & 0x0F, 0x00);  // cleared by the read
    EXPECT_EQ(m.dma()->read(3, out, 1), 0u);
}

TEST(Dma, AutoInitialiseWrapsToTheBaseAndKeepsGoing) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    fill_ramp(m, BUFFER, 16);
    program_channel(m, 1, BUFFER, 16, SINGLE_READ_AUTO);
    std::vector<uint8_t> out(40);
    ASSERT_EQ(m.dma()->read(1, out.data(), out.size()), 40u);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i % 16) << i;
    EXPECT_FALSE(m.dma()->masked(1));
    EXPECT_EQ(read_current_address(m, 1), 0x3400 + 8);
    EXPECT_EQ(m.in8(0x08) & 0x02, 0x02);
}

TEST(Dma, AddressWrapsWithinItsPage) {
    // The page register does not count: a buffer across a 64 KiB boundary wraps to the start
    // of its page, the reason drivers keep DMA buffers inside one page.
    MachineFixture f;
    pc::Machine& m = f.machine();
    *m.physical(0x1'FFFF) = 0x11;
    *m.physical(0x1'0000) = 0x22;
    *m.physical(0x2'0000) = 0x33;
    program_channel(m, 1, 0x1'FFFF, 2, SINGLE_READ);
    uint8_t out[2];
    ASSERT_EQ(m.dma()->read(1, out, 2), 2u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
}

// Long reads move whole runs at once: they must end exactly where one-byte reads end, with the
// same bytes, address, count, mask and status, whichever end a run meets first.
TEST(Dma, OneLongReadEqualsByteByByteReads) {
    struct Case {
        uint32_t start;
        uint16_t length;
        uint8_t mode;
        size_t read;
    };
    for (Case c : {Case{BUFFER, 16, SINGLE_READ_AUTO, 40}, Case{BUFFER, 16, SINGLE_READ, 40},
                   Case{0x1'FFF0, 64, SINGLE_READ_AUTO, 150}, Case{0x1'FFF0, 64, SINGLE_READ, 10},
                   Case{BUFFER, 1, SINGLE_READ_AUTO, 5}, Case{0x0'FFFF, 3, SINGLE_READ, 3}}) {
        MachineFixture one, each;
        std::vector<uint8_t> whole(c.read), bytes(c.read);
        size_t whole_got = 0, bytes_got = 0;
        for (auto [f, out, got, by_byte] : {std::tuple{&one, &whole, &whole_got, false},
                                            std::tuple{&each, &bytes, &bytes_got, true}}) {
            pc::Machine& m = f->machine();
            for (uint32_t i = 0; i < 0x2'0000; ++i) *m.physical(i) = uint8_t(i * 7 + (i >> 8));
            program_channel(m, 1, c.start, c.length, c.mode);
            if (!by_byte) {
                *got = m.dma()->read(1, out->data(), c.read);
            } else {
                for (size_t i = 0; i < c.read; ++i) *got += m.dma()->read(1, out->data() + *got, 1);
            }
        }
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " length " << c.length);
        EXPECT_EQ(whole_got, bytes_got);
        EXPECT_EQ(whole, bytes);
        pc::Machine &a = one.machine(), &b = each.machine();
        EXPECT_EQ(read_current_address(a, 1), read_current_address(b, 1));
        EXPECT_EQ(read_current_count(a, 1), read_current_count(b, 1));
        EXPECT_EQ(a.dma()->masked(1), b.dma()->masked(1));
        EXPECT_EQ(a.in8(0x08), b.in8(0x08));
    }
}

// Runs handed out in place follow the chip's rule byte for byte: each run lies straight in
// memory where the channel's addresses go, is cut only at the terminal count or the page's
// end, and leaves address, count, mask and status as one-byte steps would.
TEST(Dma, RunsInPlaceFollowTheChannelByteForByte) {
    struct Case {
        uint32_t start;
        uint16_t length;
        uint8_t mode;
        std::vector<size_t> takes;
    };
    for (const Case& c :
         {Case{BUFFER, 16, SINGLE_READ_AUTO, {40, 1, 15, 16, 17, 3}},
          Case{BUFFER, 16, SINGLE_READ, {5, 40, 3}},
          Case{0x1'FFF0, 64, SINGLE_READ_AUTO, {150, 70}},
          Case{0x1'FFF0, 64, SINGLE_READ, {16, 1, 100}}, Case{BUFFER, 1, SINGLE_READ_AUTO, {5, 1}},
          Case{0x0'FFFF, 3, SINGLE_READ, {3, 1}},
          Case{0x3'0100, 0, SINGLE_READ_AUTO, {70000, 65535, 2}}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " length " << c.length);
        MachineFixture f;
        pc::Machine& m = f.machine();
        for (uint32_t i = 0; i < 0x4'0000; ++i) *m.physical(i) = uint8_t(i * 7 + (i >> 8));
        program_channel(m, 1, c.start, c.length, c.mode);
        Dma& dma = *m.dma();
        // The rule, one byte at a time.
        uint16_t address = uint16_t(c.start), count = uint16_t(c.length - 1);
        bool masked = false, terminal = false;
        const uint32_t page = c.start & 0xFF'0000;
        for (size_t wanted : c.takes) {
            size_t moved = 0;
            const uint8_t* run = dma.take_run(1, wanted, moved);
            if (masked) {
                EXPECT_EQ(run, nullptr);
                EXPECT_EQ(moved, 0u);
                continue;
            }
            ASSERT_NE(run, nullptr);
            ASSERT_GE(moved, 1u);
            ASSERT_LE(moved, wanted);
            EXPECT_EQ(run, m.physical(page | address));
            bool cut = false;  // where the rule itself ends a straight run
            for (size_t i = 0; i < moved; ++i) {
                ASSERT_FALSE(cut) << "byte " << i;
                ASSERT_EQ(run + i, m.physical(page | address)) << "byte " << i;
                const uint16_t was = address;
                address = uint16_t(address + 1);
                if (count == 0) {
                    terminal = cut = true;
                    if (c.mode & Dma::MODE_AUTO_INITIALISE) {
                        address = uint16_t(c.start);
                        count = uint16_t(c.length - 1);
                    } else {
                        count = 0xFFFF;
                        masked = true;
                    }
                } else {
                    count = uint16_t(count - 1);
                }
                cut = cut || was == 0xFFFF;
            }
            if (moved < wanted) {
                EXPECT_TRUE(cut) << "a run cut short for nothing";
            }
            EXPECT_EQ(dma.current_address(1), address);
            EXPECT_EQ(dma.current_count(1), count);
            EXPECT_EQ(dma.masked(1), masked);
            EXPECT_EQ(dma.terminal_counts(0) & 0x02, terminal ? 0x02 : 0);
        }
    }
}

// Where the bytes do not run straight up through memory, or nothing answers, nothing is
// handed out in place (read() moves them).
TEST(Dma, NoRunInPlaceDownwardsOnWordsOrMasked) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    Dma& dma = *m.dma();
    size_t moved = 1;
    program_channel(m, 0, BUFFER + 15, 4, SINGLE_READ | Dma::MODE_DECREMENT);
    EXPECT_EQ(dma.take_run(0, 4, moved), nullptr);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(dma.current_address(0), uint16_t(BUFFER + 15));
    program_channel(m, 1, BUFFER, 4, SINGLE_READ);
    m.out8(0x0A, 0x05);
    EXPECT_EQ(dma.take_run(1, 4, moved), nullptr);
    EXPECT_EQ(dma.current_count(1), 3u);
    m.out8(0x0A, 0x01);
    EXPECT_EQ(dma.take_run(1, 0, moved), nullptr);  // nothing wanted
    EXPECT_NE(dma.take_run(1, 4, moved), nullptr);
    EXPECT_EQ(moved, 4u);
    // Channel 5 moves words, even unmasked: only read() hands them out.
    m.out8(0xD4, 0x01);
    ASSERT_FALSE(dma.masked(5));
    EXPECT_EQ(dma.take_run(5, 4, moved), nullptr);
    EXPECT_EQ(moved, 0u);
}

TEST(Dma, DecrementModeReadsDownwards) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    fill_ramp(m, BUFFER, 16);
    program_channel(m, 0, BUFFER + 15, 4, SINGLE_READ | Dma::MODE_DECREMENT);
    uint8_t out[4];
    ASSERT_EQ(m.dma()->read(0, out, 4), 4u);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[3], 12);
}

TEST(Dma, MaskRegistersSingleAllClearAndMasterClear) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    program_channel(m, 1, BUFFER, 16, SINGLE_READ_AUTO);
    program_channel(m, 2, BUFFER, 16, SINGLE_READ_AUTO);
    // Each write, then how many bytes channels 1 and 2 give (-1: not looked at).
    struct Step {
        const char* what;
        uint16_t port;
        uint8_t value;
        int channel_1_bytes, channel_2_bytes;
    };
    const Step steps[] = {
        {"single mask: channel 1", 0x0A, 0x05, 0, 1},
        {"clear all masks", 0x0E, 0, 1, -1},
        {"all-mask register: only channel 2", 0x0F, 0x04, 1, 0},
        {"clear all masks", 0x0E, 0, -1, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        m.out8(s.port, s.value);
        uint8_t out[1];
        if (s.channel_1_bytes >= 0) {
            EXPECT_EQ(m.dma()->read(1, out, 1), size_t(s.channel_1_bytes));
        }
        if (s.channel_2_bytes >= 0) {
            EXPECT_EQ(m.dma()->read(2, out, 1), size_t(s.channel_2_bytes));
        }
    }
    m.out8(0x0D, 0);  // master clear masks every channel
    for (uint8_t ch = 0; ch < 4; ++ch) EXPECT_TRUE(m.dma()->masked(ch));
    // The flip-flop is cleared too: the next address byte is the low one.
    m.out8(0x02, 0x34);
    m.out8(0x02, 0x12);
    EXPECT_EQ(m.dma()->current_address(1), 0x1234);
}

TEST(Dma, WordChannelOnTheSecondController) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    // Channel 5: address C4h, count C6h, mask D4h, mode D6h, flip-flop D8h, page 8Bh.
    const uint32_t physical = 0x4'0200;
    fill_ramp(m, physical, 16);
    m.out8(0xD4, 0x05);
    m.out8(0xD6, uint8_t(SINGLE_READ | 1));
    m.out8(0xD8, 0);
    const uint16_t word_address = uint16_t((physical >> 1) & 0xFFFF);
    m.out8(0xC4, uint8_t(word_address));
    m.out8(0xC4, uint8_t(word_address >> 8));
    m.out8(0xC6, 3);  // four words
    m.out8(0xC6, 0);
    m.out8(0x8B, uint8_t(physical >> 16));
    m.out8(0xD4, 0x01);
    uint8_t out[10];
    EXPECT_EQ(m.dma()->read(5, out, 10), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], i);
    EXPECT_TRUE(m.dma()->masked(5));
    EXPECT_EQ(m.in8(0xD0) & 0x02, 0x02);
}

TEST(Dma, DevicesCatchUpBeforeEveryPortAccess) {
    MachineFixture f;
    pc::Machine& m = f.machine();
    int catch_ups = 0;
    m.dma()->add_catch_up([&] { ++catch_ups; });
    m.in8(0x02);
    m.out8(0x0C, 0);
    m.in8(0x83);
    EXPECT_EQ(catch_ups, 3);
}

}  // namespace
