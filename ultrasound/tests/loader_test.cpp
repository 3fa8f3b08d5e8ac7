// The UltraSound player's loader: header rules, raw pattern cells in a store of distinct
// columns, sample placement in card memory, and its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <vector>

#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "ultrasound/gus_card.h"
#include "ultrasound/gus_player.h"
#include "ultrasound/tests/testing.h"

namespace ultrasound {
namespace {

using testing::FileCell;
using testing::MachineFixture;
using testing::ModuleSpec;
using testing::peek_dram;

uint16_t paragraphs_of(MachineFixture& f, uint16_t segment) {
    for (const pc::Dos::Block& b : f.machine().dos().arena())
        if (b.segment == segment) return b.paragraphs;
    return 0;
}

const uint8_t* cell_bytes(const GusPlayer& p, uint8_t channel, uint8_t order, uint8_t row) {
    return p.patterns.column_store + p.patterns.column_map[channel][order] * 256 + row * 4;
}

// Fills a sample with bytes that differ from sample to sample and along the sample.
void fill_sample_bytes(module::testing::SampleSpec& s, uint8_t seed) {
    s.data.resize(size_t(s.length_words) * 2);
    for (size_t k = 0; k < s.data.size(); ++k) s.data[k] = int8_t(k * 13 + (k >> 8) + seed * 71);
}

ModuleSpec small_module() {
    ModuleSpec spec;
    spec.song_length = 1;
    spec.sample(1, 100, 64);
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    return spec;
}

TEST(GusLoader, ShowModulePlacesItsSamplesAndSharesItsColumns) {
    std::ifstream in(SHOW_MODULE_PATH, std::ios::binary);
    ASSERT_TRUE(in) << "the show's module is made by assets/music before the tests are built";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    for (uint8_t dma : std::initializer_list<uint8_t>{0, 1}) {
        MachineFixture f;
        f.drive().write("orbe.$$$", bytes);
        GusPlayer p = testing::player_for_card(dma);
        testing::run_program(f, [&] {
            ASSERT_TRUE(gus_load(p, "orbe.$$$"));
            EXPECT_EQ(p.song.channel_count, 4);
            EXPECT_EQ(p.song.song_length, 21);
            EXPECT_EQ(p.song.restart_order, 0);
            EXPECT_EQ(p.patterns.column_count, 39);
            EXPECT_EQ(paragraphs_of(f, p.memory.column_store_segment) * 16, 9984);
            EXPECT_EQ(p.memory.scratch_segment, 0);
            EXPECT_EQ(p.memory.upload_segment, 0);
        });
        const uint8_t used[] = {1, 3, 4, 5, 6, 11, 16, 28};
        const uint32_t addresses[] = {0, 1056, 1728, 6688, 12928, 15040, 18656, 24416};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(p.samples[used[i]].address, addresses[i]) << i;
        // The samples' bytes in card memory are the file's, from the end of the patterns on.
        uint32_t file_offset = 1084 + 20 * 1024;
        for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
            const GusSample& s = p.samples[i];
            if (s.length == 0) continue;
            for (uint32_t k : {0u, 1u, uint32_t(s.length / 2), uint32_t(s.length - 1)})
                EXPECT_EQ(peek_dram(s.address + k), bytes[file_offset + k]) << int(i) << " " << k;
            file_offset += s.length;
        }
        EXPECT_EQ(file_offset, bytes.size());
    }
}

TEST(GusLoader, SignaturesGiveTheChannelCount) {
    const std::pair<const char*, uint8_t> cases[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6},
                                                     {"8CHN", 8}, {"FLT8", 8}, {"OCTA", 8}};
    for (const auto& [signature, channel_count] : cases) {
        const char* text = signature;
        const uint8_t channels = channel_count;
        ModuleSpec spec = small_module();
        std::copy(text, text + 4, spec.signature.begin());
        spec.channel_count = channels;
        spec.patterns.clear();
        // The last channel of row 5 and the first of row 6 tell how the cells were split.
        spec.cell(0, 5, uint8_t(channels - 1)) = FileCell{0x123, 0x1F, 0xA, 0x5B};
        spec.cell(0, 6, 0) = FileCell{0x456, 0x02, 0x3, 0x07};
        MachineFixture f;
        GusPlayer p = testing::player_for_card(0);
        testing::run_program(f, [&] { EXPECT_TRUE(testing::load(f, p, spec)) << text; });
        EXPECT_EQ(p.song.channel_count, channels) << text;
        const uint8_t* a = cell_bytes(p, uint8_t(channels - 1), 0, 5);
        EXPECT_EQ(a[0], 0x11) << text;  // sample high nibble, period bits 11-8
        EXPECT_EQ(a[1], 0x23) << text;
        EXPECT_EQ(a[2], 0xFA) << text;
        EXPECT_EQ(a[3], 0x5B) << text;
        const uint8_t* b = cell_bytes(p, 0, 0, 6);
        EXPECT_EQ(b[0], 0x04) << text;
        EXPECT_EQ(b[1], 0x56) << text;
        EXPECT_EQ(b[2], 0x23) << text;
        for (uint8_t c = channels; c < MAX_CHANNELS; ++c) EXPECT_EQ(p.patterns.column_map[c][0], 0);
    }
}

TEST(GusLoader, UnknownSignatureFailsAndClosesTheFile) {
    ModuleSpec spec = small_module();
    spec.signature = {'A', 'B', 'C', 'D'};
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] {
        EXPECT_FALSE(testing::load(f, p, spec));
        EXPECT_EQ(p.load_failure, GusLoadFailure::UNKNOWN_SIGNATURE);
        EXPECT_FALSE(pc::dos_close(p.file.handle).ok);
        EXPECT_NE(p.memory.column_store_segment, 0);  // kept until player_release
        EXPECT_NE(p.memory.scratch_segment, 0);
    });
}

TEST(GusLoader, MissingFileFailsWithNothingReserved) {
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] {
        const uint16_t free_before = f.machine().dos().free_paragraphs();
        EXPECT_FALSE(gus_load(p, "none.mod"));
        EXPECT_EQ(p.load_failure, GusLoadFailure::CANNOT_OPEN);
        EXPECT_EQ(f.machine().dos().free_paragraphs(), free_before);
    });
}

TEST(GusLoader, FileEndingBeforeThePatternsEndFails) {
    const std::vector<uint8_t> full = small_module().file_bytes();
    for (size_t cut : {size_t(10), size_t(600), size_t(951), size_t(1082), size_t(1084 + 1023)}) {
        MachineFixture f;
        f.drive().write(testing::MODULE_NAME,
                        std::vector<uint8_t>(full.begin(), full.begin() + cut));
        GusPlayer p = testing::player_for_card(0);
        testing::run_program(f, [&] {
            EXPECT_FALSE(gus_load(p, testing::MODULE_NAME)) << cut;
            EXPECT_FALSE(pc::dos_close(p.file.handle).ok) << cut;
        });
    }
}

TEST(GusLoader, FileEndingInsideTheSamplesStillLoads) {
    ModuleSpec spec = small_module();
    spec.samples[1].data.assign(200, 0);
    for (int i = 0; i < 200; ++i) spec.samples[1].data[i] = int8_t(i - 100);
    std::vector<uint8_t> bytes = spec.file_bytes();
    bytes.resize(bytes.size() - 50);
    MachineFixture f;
    f.drive().write(testing::MODULE_NAME, bytes);
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] { EXPECT_TRUE(gus_load(p, testing::MODULE_NAME)); });
    EXPECT_EQ(p.samples[1].length, 200);
    for (int i = 0; i < 150; ++i) ASSERT_EQ(int8_t(peek_dram(i)), int8_t(i - 100)) << i;
}

TEST(GusLoader, SampleHeadersAsStored) {
    ModuleSpec spec = small_module();
    spec.sample(2, 1, 30);  // one word: empty
    spec.sample(3, 40, 70).finetune = 15;
    spec.samples[3].loop_start_words = 10;
    spec.samples[3].loop_length_words = 3;
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] { EXPECT_TRUE(testing::load(f, p, spec)); });
    EXPECT_EQ(p.samples[2].length, 0);
    EXPECT_EQ(p.samples[2].address, 0u);
    EXPECT_EQ(p.samples[3].length, 80);
    EXPECT_EQ(p.samples[3].volume, 64);  // 70 limited
    EXPECT_EQ(p.samples[3].finetune, 15);
    EXPECT_EQ(p.samples[3].loop_start, 20);
    EXPECT_EQ(p.samples[3].loop_length, 6);
}

class GusPlacement : public ::testing::TestWithParam<uint8_t> {};

// Every sample starts at a multiple of 32 after the previous one and its copies; the bytes in
// card memory are the file's, which shows that the file was moved back over the read-ahead.
TEST_P(GusPlacement, SamplesStartOn32ByteBoundariesWithTheirBytes) {
    ModuleSpec spec = small_module();
    const uint16_t words[] = {500, 1, 31, 1000, 16};
    for (uint8_t i = 0; i < 5; ++i) {
        spec.sample(uint8_t(i + 1), words[i]);
        spec.samples[i + 1].data.resize(words[i] < 2 ? 0 : words[i] * 2);
        for (size_t k = 0; k < spec.samples[i + 1].data.size(); ++k)
            spec.samples[i + 1].data[k] = int8_t(k * 7 + i * 50);
    }
    MachineFixture f;
    GusPlayer p = testing::player_for_card(GetParam());
    testing::run_program(f, [&] { EXPECT_TRUE(testing::load(f, p, spec)); });
    const uint32_t want[] = {0, 0, 1024, 1088, 3104};
    for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(p.samples[i + 1].address, want[i]) << int(i + 1);
    for (uint8_t i = 0; i < 5; ++i) {
        const GusSample& s = p.samples[i + 1];
        for (uint32_t k = 0; k < s.length; ++k)
            ASSERT_EQ(peek_dram(s.address + k), uint8_t(k * 7 + i * 50)) << int(i + 1) << " " << k;
    }
    EXPECT_EQ(p.upload_address, GetParam() == 0 ? 3104u + 33 : 3104u + 34);
}

INSTANTIATE_TEST_SUITE_P(PortsAndDma, GusPlacement, ::testing::Values(0, 1, 5));

// A module of about half a megabyte: eight samples of 60,000 bytes each, so that the uploads
// run long and the fifth one crosses the card's first 256 KB bank boundary.
ModuleSpec large_module() {
    ModuleSpec spec = small_module();
    for (uint8_t i = 1; i <= 8; ++i) {
        fill_sample_bytes(spec.sample(i, 30000), i);
    }
    return spec;
}

// Bytes of the module's samples that the card holds differently from the file.
uint32_t wrong_bytes_on_card(const GusPlayer& p, const ModuleSpec& spec) {
    uint32_t wrong = 0;
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        const std::vector<int8_t>& data = spec.samples[i].data;
        for (uint32_t k = 0; k < data.size(); ++k)
            if (int8_t(peek_dram(p.samples[i].address + k)) != data[k]) ++wrong;
    }
    return wrong;
}

class GusLargeUpload : public ::testing::TestWithParam<uint8_t> {};

TEST_P(GusLargeUpload, CardMemoryHoldsTheFilesSamplesByteForByte) {
    const ModuleSpec spec = large_module();
    MachineFixture f;
    GusPlayer p = testing::player_for_card(GetParam());
    testing::run_program(f, [&] { ASSERT_TRUE(testing::load(f, p, spec)); });
    ASSERT_LT(p.samples[5].address, 0x40000u);
    ASSERT_GT(p.samples[5].address + p.samples[5].length, 0x40000u);
    EXPECT_EQ(wrong_bytes_on_card(p, spec), 0u);
}

// Port writes, the 8-bit channels 1 and 3, the 16-bit channels 5 and 7.
INSTANTIATE_TEST_SUITE_P(PortsAndDma, GusLargeUpload, ::testing::Values(0, 1, 3, 5, 7));

// Sentinel bytes in card memory, to tell that a failed load wrote nothing there.
constexpr uint32_t MARKED[] = {0, 1, 0x1000, 0xFFFFF};

void mark_card_memory(const GusPlayer& p) {
    gus_reset(p.card);
    for (uint32_t a : MARKED) {
        gus_write_register16(p.card, GF1_DRAM_ADDRESS_LOW, uint16_t(a));
        gus_write_register8(p.card, GF1_DRAM_ADDRESS_HIGH, uint8_t(a >> 16));
        pc::out8(uint16_t(p.card.port_base + GUS_DRAM_DATA), 0x5A);
    }
}

bool card_memory_marked() {
    for (uint32_t a : MARKED)
        if (peek_dram(a) != 0x5A) return false;
    return true;
}

std::vector<uint16_t> words_of(size_t count, uint16_t words, std::vector<uint16_t> more = {}) {
    std::vector<uint16_t> all(count, words);
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Modules the card cannot hold: a sample whose byte count needs 17 bits, or samples past the
// card's 1 MB. Each fails with its reason, the file closed and the card as it was.
struct TooLargeCase {
    const char* name;
    uint8_t dma_channel;
    std::vector<uint16_t> sample_words;
    GusLoadFailure failure;
    const char* text;
};

void PrintTo(const TooLargeCase& c, std::ostream* os) {
    *os << c.name;
}

class GusTooLarge : public ::testing::TestWithParam<TooLargeCase> {};

TEST_P(GusTooLarge, FailsWithItsReasonAndLeavesTheCardAlone) {
    const TooLargeCase c = GetParam();
    ModuleSpec spec = small_module();
    for (size_t i = 0; i < c.sample_words.size(); ++i)
        spec.sample(uint8_t(i + 1), c.sample_words[i]);
    MachineFixture f;
    GusPlayer p = testing::player_for_card(c.dma_channel);
    testing::run_program(f, [&] {
        mark_card_memory(p);
        EXPECT_FALSE(testing::load(f, p, spec));
        EXPECT_FALSE(pc::dos_close(p.file.handle).ok);
    });
    EXPECT_EQ(p.load_failure, c.failure);
    EXPECT_EQ(gus_load_failure_text(p), c.text);
    EXPECT_TRUE(card_memory_marked());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, GusTooLarge,
    ::testing::Values(
        TooLargeCase{"a sample of 40,000 words",
                     0,
                     {100, 40000, 100},
                     GusLoadFailure::SAMPLE_TOO_LONG,
                     "a sample is longer than 65,534 bytes"},
        TooLargeCase{"a sample of 32,768 words",
                     1,
                     {32768},
                     GusLoadFailure::SAMPLE_TOO_LONG,
                     "a sample is longer than 65,534 bytes"},
        TooLargeCase{"seventeen samples of 65,534 bytes", 1, words_of(17, 32767),
                     GusLoadFailure::CARD_MEMORY_FULL,
                     "the samples need 1114112 bytes of card memory; the card holds 1048576"},
        TooLargeCase{"a small sample after a full card", 5, words_of(16, 32767, {2}),
                     GusLoadFailure::CARD_MEMORY_FULL,
                     "the samples need 1048582 bytes of card memory; the card holds 1048576"}));

// The largest module that fits: sixteen samples of 65,534 bytes end, with their two copies,
// at the card's last byte.
TEST(GusLoader, SamplesFillingTheCardToItsLastByteLoad) {
    ModuleSpec spec = small_module();
    for (uint8_t i = 1; i <= 16; ++i) fill_sample_bytes(spec.sample(i, 32767), i);
    MachineFixture f;
    GusPlayer p = testing::player_for_card(5);
    testing::run_program(f, [&] { EXPECT_TRUE(testing::load(f, p, spec)); });
    EXPECT_EQ(p.load_failure, GusLoadFailure::NONE);
    EXPECT_EQ(p.upload_address, GUS_DRAM_BYTES);
    EXPECT_EQ(p.samples[16].address, 15u * 65536);
    EXPECT_EQ(wrong_bytes_on_card(p, spec), 0u);
    EXPECT_EQ(int8_t(peek_dram(GUS_DRAM_BYTES - 1)), spec.samples[16].data.back());
}

// A loop that starts at or past the end of its sample is dropped, so that the voice never
// loops into the next sample's bytes; one that starts inside is kept as the file has it.
TEST(GusLoader, LoopStartingPastTheSampleIsDropped) {
    ModuleSpec spec = small_module();
    spec.sample(2, 100);
    spec.samples[2].loop_start_words = 100;
    spec.samples[2].loop_length_words = 50;
    spec.sample(3, 100);
    spec.samples[3].loop_start_words = 60;
    spec.samples[3].loop_length_words = 60;  // runs past the end: played to the end
    spec.sample(4, 100);
    spec.samples[4].loop_start_words = 40000;  // twice that wraps a 16-bit byte count
    spec.samples[4].loop_length_words = 10;
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] { EXPECT_TRUE(testing::load(f, p, spec)); });
    EXPECT_EQ(p.samples[2].loop_start, 0);
    EXPECT_EQ(p.samples[2].loop_length, 0);
    EXPECT_EQ(p.samples[3].loop_start, 120);
    EXPECT_EQ(p.samples[3].loop_length, 120);
    EXPECT_EQ(p.samples[4].loop_start, 0);
    EXPECT_EQ(p.samples[4].loop_length, 0);
}

TEST(GusLoader, CellsAreStoredAsTheFileHasThem) {
    ModuleSpec spec = small_module();
    spec.cell(0, 3, 2) = FileCell{906, 17, 0x3, 0x2A};
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] { EXPECT_TRUE(testing::load(f, p, spec)); });
    const uint8_t* c = cell_bytes(p, 2, 0, 3);
    EXPECT_EQ(c[0], 0x13);
    EXPECT_EQ(c[1], 0x8A);
    EXPECT_EQ(c[2], 0x13);
    EXPECT_EQ(c[3], 0x2A);
}

TEST(GusLoader, IdenticalColumnsAreStoredOnce) {
    ModuleSpec spec;
    spec.song_length = 3;
    spec.order[0] = 0;
    spec.order[1] = 1;
    spec.order[2] = 0;
    spec.order[7] = 2;  // only past the song's end: still loaded
    spec.sample(1, 100);
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(1, 0, 0) = FileCell{428, 1, 0, 0};  // the same as pattern 0's
    spec.cell(1, 0, 1) = FileCell{428, 1, 0, 0};
    spec.cell(2, 0, 0) = FileCell{428, 1, 5, 0};  // differs in the effect only
    MachineFixture f;
    GusPlayer p = testing::player_for_card(0);
    testing::run_program(f, [&] {
        EXPECT_TRUE(testing::load(f, p, spec));
        // empty, note; then pattern 2's new column
        EXPECT_EQ(p.patterns.column_count, 3);
        EXPECT_EQ(paragraphs_of(f, p.memory.column_store_segment), 3 * 16);
    });
    EXPECT_EQ(p.patterns.column_map[0][0], p.patterns.column_map[0][1]);
    EXPECT_EQ(p.patterns.column_map[1][1], p.patterns.column_map[0][0]);
    EXPECT_EQ(p.patterns.column_map[1][0], p.patterns.column_map[2][0]);
    EXPECT_EQ(p.patterns.column_map[0][2], p.patterns.column_map[0][0]);
    EXPECT_NE(p.patterns.column_map[0][7], p.patterns.column_map[0][0]);
    EXPECT_EQ(p.patterns.column_map[0][7], 2);
    EXPECT_EQ(p.patterns.order_list[7], 2);
}

}  // namespace
}  // namespace ultrasound
