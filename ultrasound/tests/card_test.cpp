// The player's card operations: the reset sequence as written to the ports, sample uploads by
// port writes and by DMA as they land in the card's memory, and the voice operations.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/chips/dma.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

using testing::CARD_PORT;
using testing::MachineFixture;
using testing::peek_dram;

// Stands where a card would be and writes down what reaches it; reads give 0, the board
// revision what the test says.
class PortSpy : public pc::PortDevice {
  public:
    // One port access as it arrived. The width is part of the comparison, so a 16-bit write never
    // equals an 8-bit one of the same value.
    struct Write {
        uint16_t port;
        uint16_t value;
        bool wide;
        bool operator==(const Write&) const = default;
    };
    // A data write together with the voice and register that were selected when it came.
    struct RegisterWrite {
        uint8_t voice, reg;
        uint16_t value;
    };

    // Three ranges are claimed: sixteen ports at the base, sixteen at base + 100h, and the
    // revision port alone at base + 506h.
    PortSpy(pc::Machine& m, uint16_t base, uint8_t revision)
        : base_(base),
          revision_(revision),
          low_(m.bus(), base, 0x10, *this),
          high_(m.bus(), uint16_t(base + 0x100), 0x10, *this),
          revision_port_(m.bus(), uint16_t(base + 0x506), 1, *this) {}

    uint8_t read8(uint16_t port) override { return port == base_ + 0x506 ? revision_ : 0; }
    void write8(uint16_t port, uint8_t value) override { record(port, value, false); }
    void write16(uint16_t port, uint16_t value) override { record(port, value, true); }

    std::vector<Write> writes;
    std::vector<RegisterWrite> registers;

    // The result follows the order of the writes, not that of the offsets, so a test can check how
    // accesses to several ports interleave.
    std::vector<Write> writes_to(std::initializer_list<uint16_t> offsets) const {
        std::vector<Write> out;
        for (const Write& w : writes)
            for (uint16_t o : offsets)
                if (w.port == base_ + o) out.push_back(w);
        return out;
    }
    // Values for all voices come back in one list, in the order written.
    std::vector<uint16_t> values_of(uint8_t reg) const {
        std::vector<uint16_t> out;
        for (const RegisterWrite& r : registers)
            if (r.reg == reg) out.push_back(r.value);
        return out;
    }

  private:
    // Follows the card's indirect addressing: offset 102h selects the voice, 103h the register,
    // and 104h or 105h carries the data. Writing 7, then 89h, then E800h to these is kept as voice
    // 7, register 89h, value E800h. The selections hold until rewritten, so several data writes
    // can share them.
    void record(uint16_t port, uint16_t value, bool wide) {
        writes.push_back(Write{port, value, wide});
        const uint16_t offset = uint16_t(port - base_);
        if (offset == 0x102) voice_ = uint8_t(value);
        if (offset == 0x103) reg_ = uint8_t(value);
        if (offset == 0x104 || offset == 0x105) registers.push_back({voice_, reg_, value});
    }
    uint16_t base_;
    uint8_t revision_;
    uint8_t voice_ = 0, reg_ = 0;
    // Declared last, so the claims are made after the fields above are initialized and are given
    // up before those go.
    pc::PortClaim low_, high_, revision_port_;
};

// Port 0 leaves the machine's own card out, so that the spy can take its ports.
pc::MachineSettings no_card() {
    pc::MachineSettings s;
    s.gus_port = 0;
    return s;
}

// DMA channel 0 stands for no DMA: gus_upload then goes through the DRAM port.
GusCard card_at(uint16_t port, uint8_t dma) {
    return GusCard{port, uint16_t(port + GUS_CODEC_OFFSET), dma};
}

TEST(GusReset, WithoutDmaTheLatchesAreNotTouched) {
    MachineFixture f(no_card());
    PortSpy spy(f.machine(), 0x240, 0xFF);
    gus_reset(card_at(0x240, 0));
    EXPECT_TRUE(spy.writes_to({0x0B, 0x0F}).empty());
    const std::vector<uint16_t> resets = {0x00, 0x01, 0x03};
    EXPECT_EQ(spy.values_of(GF1_RESET), resets);
    // D8h is 24 with the top two bits set: the register takes the number of active voices less
    // one, here 25.
    EXPECT_EQ(spy.values_of(GF1_ACTIVE_VOICES), std::vector<uint16_t>{0xD8});
    EXPECT_TRUE(pc::interrupts_enabled());
}

// All 32 voices are stopped, from the last down to the first, but only the 25 active ones get a
// volume and a ramp rate, counting upwards. Comparing whole lists checks the order as well as the
// set.
TEST(GusReset, StopsEveryVoiceAndSilencesTheActiveOnes) {
    MachineFixture f(no_card());
    PortSpy spy(f.machine(), 0x240, 0xFF);
    gus_reset(card_at(0x240, 1));
    std::vector<int> stopped, silenced;
    for (const auto& r : spy.registers) {
        if (r.reg == GF1_VOICE_CONTROL && r.value == 0x03) stopped.push_back(r.voice);
        if (r.reg == GF1_CURRENT_VOLUME && r.value == 0x1000) silenced.push_back(r.voice);
    }
    std::vector<int> down, up;
    for (int v = 31; v >= 0; --v) down.push_back(v);
    for (int v = 0; v < 25; ++v) up.push_back(v);
    EXPECT_EQ(stopped, down);
    EXPECT_EQ(silenced, up);
    EXPECT_EQ(spy.values_of(GF1_RAMP_RATE).size(), 25u);
}

TEST(GusReset, WithDmaProgramsTheLatchesWithTheChannelsCode) {
    // Pairs of DMA channel and the code the latch takes for it. Channel 2 has code 0, yet the
    // latches are still written, unlike with channel 0.
    const std::pair<uint8_t, uint8_t> cases[] = {{1, 1}, {3, 2}, {5, 3}, {6, 4}, {7, 5}, {2, 0}};
    for (auto [channel, code] : cases) {
        MachineFixture f(no_card());
        PortSpy spy(f.machine(), 0x240, 0xFF);
        gus_reset(card_at(0x240, channel));
        using W = PortSpy::Write;
        // The DMA latch is written twice, first with C0h and then with 40h added to the code: for
        // channel 3 that is C2h, then 42h. Each time the mix control goes to 43h before the 45h
        // for the other latch.
        const std::vector<W> want = {{0x24F, 0x05, false}, {0x240, 0x03, false},
                                     {0x24B, 0x00, false}, {0x24F, 0x00, false},
                                     {0x240, 0x03, false}, {0x24B, uint8_t(code | 0xC0), false},
                                     {0x240, 0x43, false}, {0x24B, 0x45, false},
                                     {0x240, 0x03, false}, {0x24B, uint8_t(code | 0x40), false},
                                     {0x240, 0x43, false}, {0x24B, 0x45, false},
                                     {0x342, 0x00, false}, {0x240, 0x08, false},
                                     {0x342, 0x00, false}};
        // The latch writes, with the mix control and voice select writes between them.
        std::vector<W> seen;
        bool started = false;
        // Collecting starts at the first write to 24Fh and ends at the expected length. Earlier
        // writes to these ports, and anything after the sequence, are not compared.
        for (const W& w : spy.writes) {
            if (w.port == 0x24F) started = true;
            if (!started) continue;
            if (w.port == 0x240 || w.port == 0x24B || w.port == 0x24F || w.port == 0x342)
                seen.push_back(w);
            if (seen.size() == want.size()) break;
        }
        EXPECT_EQ(seen, want) << "channel " << int(channel);
    }
}

TEST(GusReset, CodecOnlyForRevisionsFrom0Ah) {
    // The accepted range ends at 7Fh: 80h and FFh count as no codec although they are greater than
    // 0Ah as unsigned bytes.
    const std::pair<uint8_t, bool> cases[] = {{0xFF, false}, {0x0A, true},  {0x7F, true},
                                              {0x09, false}, {0x05, false}, {0x80, false}};
    for (auto [revision, codec] : cases) {
        MachineFixture f(no_card());
        PortSpy spy(f.machine(), 0x240, revision);
        gus_reset(card_at(0x240, 1));
        const auto board = spy.writes_to({0x106});
        const auto codec_writes = spy.writes_to({0x10C, 0x10D});
        if (!codec) {
            EXPECT_TRUE(board.empty()) << int(revision);
            EXPECT_TRUE(codec_writes.empty()) << int(revision);
            continue;
        }
        ASSERT_EQ(board.size(), 1u);
        EXPECT_EQ(board[0].value, 0x44);  // (34Ch AND FFh) SHR 4, OR 40h
        using W = PortSpy::Write;
        // Index and data in turn: codec registers 2 and 3 get 08h, then 6 and 7 get 00h.
        const std::vector<W> want = {
            {0x34C, 0x02, false}, {0x34D, 0x08, false}, {0x34C, 0x03, false}, {0x34D, 0x08, false},
            {0x34C, 0x06, false}, {0x34D, 0x00, false}, {0x34C, 0x07, false}, {0x34D, 0x00, false}};
        EXPECT_EQ(codec_writes, want);
    }
}

// Physical memory for the upload buffer: a 64 KB boundary, as the loader provides it.
constexpr uint32_t BUFFER = 0x30000;

// Neighbouring bytes differ (11, 48, 85, ...), and as 37 is odd no value recurs within 256 bytes,
// so a sample that lands a byte off fails the comparison. The bytes go to physical memory, where
// the DMA controller reads them, and are returned for checking.
std::vector<uint8_t> fill_buffer(uint16_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint16_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 37 + 11);
    for (uint16_t i = 0; i < length; ++i) *pc::physical(BUFFER + i) = bytes[i];
    return bytes;
}

struct UploadCase {
    uint8_t dma_channel;
    uint32_t address;
    uint16_t length;
    uint32_t copies;  // of the last byte after the sample
};

void PrintTo(const UploadCase& c, std::ostream* os) {
    *os << "dma " << int(c.dma_channel) << " at " << std::hex << c.address << std::dec << ", "
        << c.length << " bytes";
}

class GusUpload : public ::testing::TestWithParam<UploadCase> {};

// The returned address is the first one free after the copies. The byte there must still be 0,
// which shows that the upload wrote no further than it reports.
TEST_P(GusUpload, SampleLandsAtItsAddressFollowedByCopiesOfItsLastByte) {
    const UploadCase c = GetParam();
    MachineFixture f;
    const GusCard card = card_at(CARD_PORT, c.dma_channel);
    gus_reset(card);
    const std::vector<uint8_t> bytes = fill_buffer(c.length);
    const uint32_t next = gus_upload(card, BUFFER, c.length, c.address);
    EXPECT_EQ(next, c.address + c.length + c.copies);
    for (uint32_t i = 0; i < c.length; ++i)
        ASSERT_EQ(peek_dram(c.address + i), bytes[i]) << "byte " << i;
    for (uint32_t k = 0; k < c.copies; ++k)
        EXPECT_EQ(peek_dram(c.address + c.length + k), bytes[c.length - 1]);
    EXPECT_EQ(peek_dram(c.address + c.length + c.copies), 0);
    EXPECT_TRUE(pc::interrupts_enabled());
}

// Channel 0 uses the port loop, 1 and 3 are 8-bit channels, 5 and 7 are 16-bit ones. Ports leave
// one copy of the last byte, DMA two.
INSTANTIATE_TEST_SUITE_P(PortsAndDma, GusUpload,
                         ::testing::Values(UploadCase{0, 0, 1000, 1}, UploadCase{1, 0, 1000, 2},
                                           UploadCase{3, 0x2000, 512, 2},
                                           UploadCase{5, 0x1000, 1000, 2},
                                           UploadCase{7, 0x80020, 2048, 2},
                                           // into the next 256 KB bank: split at the boundary
                                           UploadCase{1, 0x3FF00, 4000, 2},
                                           UploadCase{5, 0x3FF00, 4000, 2},
                                           UploadCase{0, 0x3FF00, 4000, 1}));

// The start register takes the address in units of 16 bytes for an 8-bit channel and of 16 words
// for a 16-bit one, so 1000h becomes 80h. Control value 25h is the 21h of an 8-bit transfer plus
// the bit for a 16-bit channel.
TEST(GusUpload, SixteenBitChannelGivesTheCardWordUnits) {
    MachineFixture f(no_card());
    PortSpy spy(f.machine(), 0x240, 0xFF);
    fill_buffer(1000);
    gus_upload(card_at(0x240, 5), BUFFER, 1000, 0x1000);
    EXPECT_EQ(spy.values_of(GF1_DMA_START), std::vector<uint16_t>{0x80});
    EXPECT_EQ(spy.values_of(GF1_DMA_CONTROL), std::vector<uint16_t>{0x25});
    // 1002 bytes are 501 words: count 500 at the second controller's channel 1
    EXPECT_EQ(f.machine().dma()->base_count(5), 500);
    // The controller's address counts words too: 30000h >> 1 is 18000h, of which its 16 bits keep
    // 8000h.
    EXPECT_EQ(f.machine().dma()->base_address(5), uint16_t(BUFFER >> 1));
}

TEST(GusUpload, SplitUploadIsTwoTransfers) {
    MachineFixture f(no_card());
    PortSpy spy(f.machine(), 0x240, 0xFF);
    fill_buffer(4000);
    gus_upload(card_at(0x240, 1), BUFFER, 4000, 0x3FF00);
    // From 3FF00h to the bank's end at 40000h there are 256 bytes. The remaining 3744 and the two
    // copies make the second transfer of 3746, which starts at the boundary and reads the buffer
    // from offset 256.
    const std::vector<uint16_t> starts = {0x3FF0, 0x4000};
    EXPECT_EQ(spy.values_of(GF1_DMA_START), starts);
    EXPECT_EQ(spy.values_of(GF1_DMA_CONTROL), (std::vector<uint16_t>{0x21, 0x21}));
    EXPECT_EQ(f.machine().dma()->base_count(1), 3746 - 1);  // the last one programmed
    EXPECT_EQ(f.machine().dma()->base_address(1), uint16_t(BUFFER + 256));
}

// With nothing taking the bytes the count stands still, and the wait gives up after its
// window of polls (a status read and a count read, four port accesses each).
TEST(GusUpload, WithoutACardTheDmaWaitGivesUpAndTheUploadGoesOn) {
    MachineFixture f(no_card());
    fill_buffer(64);
    const pc::VirtualTime start = f.machine().now();
    // The result is the same as for a completed upload, 64 bytes and two copies, so a caller
    // cannot tell from it that the transfer stalled.
    EXPECT_EQ(gus_upload(card_at(0x240, 1), BUFFER, 64, 0), 66u);
    const pc::VirtualTime window = DMA_STALL_POLLS * 4 * pc::BUS_SLICE;
    const pc::VirtualTime spent = f.machine().now() - start;
    EXPECT_GT(spent, window);
    // The extra eighth leaves room for the setup and acknowledge accesses around the polling.
    EXPECT_LT(spent, window + window / 8);
}

// A card that takes its bytes slowly is waited for: the wait follows the count, not a clock.
TEST(GusUpload, TheWaitLastsAsLongAsTheTransfer) {
    MachineFixture f;
    const GusCard card = card_at(CARD_PORT, 1);
    gus_reset(card);
    // 60,000 bytes and two copies still fit the controller's 16-bit count and lie in one bank, so
    // this is a single transfer.
    const std::vector<uint8_t> bytes = fill_buffer(60000);
    const pc::VirtualTime start = f.machine().now();
    gus_upload(card, BUFFER, 60000, 0);
    const pc::VirtualTime spent = f.machine().now() - start;
    EXPECT_GE(spent, 60002 * pc::Gf1::DMA_CYCLE);
    // The millisecond above the bare transfer time covers programming the controller and noticing
    // terminal count.
    EXPECT_LT(spent, 60002 * pc::Gf1::DMA_CYCLE + pc::from_seconds(0.001));
    EXPECT_EQ(peek_dram(59999), bytes[59999]);
    EXPECT_EQ(peek_dram(60001), bytes[59999]);
}

TEST(GusVoiceOperations, PositionEndLoopAndReadBack) {
    MachineFixture f;
    const GusCard card = card_at(CARD_PORT, 0);
    gus_reset(card);
    gus_select_voice(card, 7);
    gus_set_position(card, 0x4A5B3);
    // Only the low 16 bits of 4A5B3h come back, which is why switch_sample subtracts in 16 bits.
    EXPECT_EQ(gus_read_position(card), 0xA5B3);
    gus_set_end(card, 0x12345);
    gus_set_loop_start(card, 0x12300);
    // An address is split over two registers: bits 7 and up in the high one, the low seven bits
    // shifted to the top of the other. 12345h gives 246h and 8A00h. The numbers used for reading
    // are the write registers' plus 80h.
    EXPECT_EQ(testing::voice_register16(7, 0x84), 0x12345 >> 7);
    EXPECT_EQ(testing::voice_register16(7, 0x85), (0x12345 & 0x7F) << 9);
    // The low seven bits of 12300h are zero, so the low half of the loop start is 0.
    EXPECT_EQ(testing::voice_register16(7, 0x83), 0);
    // Selected again, so that the calls below do not depend on which voice the register reads left
    // selected.
    gus_select_voice(card, 7);
    gus_set_frequency(card, 697);
    gus_set_pan(card, 13);
    EXPECT_EQ(testing::voice_register16(7, 0x81), 697);
    EXPECT_EQ(testing::voice_register8(7, 0x8C), 13);
}

TEST(GusVoiceOperations, RampUpOrDownBetweenTheTwoHighBytes) {
    MachineFixture f;
    const GusCard card = card_at(CARD_PORT, 0);
    gus_reset(card);
    // Either way the ramp's start and end registers hold the lower and the higher high byte;
    // the direction bit says which way it runs.
    struct Ramp {
        uint16_t from, to;
        uint8_t downwards_bit;
    };
    for (const Ramp& r : {Ramp{0x1000, 0xC200, 0x00}, Ramp{0xC200, 0x1000, 0x40}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.from << " to " << r.to);
        gus_select_voice(card, 2);
        gus_ramp_volume(card, r.from, r.to);
        EXPECT_EQ(testing::voice_register8(2, 0x87), 0x10);
        EXPECT_EQ(testing::voice_register8(2, 0x88), 0xC2);
        EXPECT_EQ(testing::voice_register8(2, 0x8D) & 0x40, r.downwards_bit);
        // The ramp runs in the machine's time, which has to pass before the current volume can
        // reach its target. Both targets have a zero low byte, so the end value can be compared
        // exactly.
        testing::spend(0.005);
        EXPECT_EQ(testing::voice_register16(2, 0x89), r.to);
    }

    gus_select_voice(card, 2);
    gus_set_volume(card, 0xE800);
    EXPECT_EQ(testing::voice_register16(2, 0x89), 0xE800);
    // Both stop bits of the ramp control are set, so no ramp still running can move the volume
    // just written.
    EXPECT_EQ(testing::voice_register8(2, 0x8D) & 0x03, 0x03);
}

TEST(GusVoiceOperations, SilenceAllStopsTheVoicesAndTheLineOut) {
    MachineFixture f(no_card());
    PortSpy spy(f.machine(), 0x240, 0xFF);
    gus_silence_all(card_at(0x240, 1));
    ASSERT_FALSE(spy.writes.empty());
    // The mix control comes before any voice is touched, so the line out is already off while the
    // voices are being stopped.
    EXPECT_EQ(spy.writes[0], (PortSpy::Write{0x240, 0x03, false}));
    std::vector<int> stopped;
    for (const auto& r : spy.registers)
        if (r.reg == GF1_VOICE_CONTROL && r.value == 0x03) stopped.push_back(r.voice);
    std::vector<int> down;
    // Only the 25 active voices are stopped here, last to first, where gus_reset goes through all
    // 32.
    for (int v = 24; v >= 0; --v) down.push_back(v);
    EXPECT_EQ(stopped, down);
    EXPECT_EQ(spy.values_of(GF1_RAMP_CONTROL).size(), 25u);
}

}  // namespace
}  // namespace ultrasound
