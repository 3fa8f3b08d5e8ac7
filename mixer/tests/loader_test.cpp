// The loader on the virtual PC: small modules written by the builder into the machine's drive
// and read back through DOS, checked against what the file said.
#include "mixer/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "mixer/sequencer.h"
#include "mixer/testing/direct_module.h"
#include "platform/firmware/dos.h"
#include "platform/program/pc.h"
#include "platform/program/run_on_pc.h"
#include "platform/testing/machine_fixture.h"

namespace mixer {
namespace {

using testing::FileCell;
using testing::ModuleSpec;

constexpr const char* FILE_NAME = "TEST.MOD";
constexpr uint16_t OUTPUT_BLOCK_PARAGRAPHS = 24576 / 16;

// reserve_output_block takes no arguments, so the tests steer and observe it through these three
// globals.
uint16_t output_block_segment = 0;
int output_block_calls = 0;
bool output_block_refused = false;

// Passed to load_module as the step that claims the player's output block. The call is counted
// even when it is refused, so a test can tell "never asked" from "asked and failed". The segment
// is noted only on success, which is how the fixture knows whether it has a block to free.
bool reserve_output_block() {
    ++output_block_calls;
    if (output_block_refused) return false;
    const pc::DosResult got = pc::dos_allocate(OUTPUT_BLOCK_PARAGRAPHS);
    if (!got.ok) return false;
    output_block_segment = uint16_t(got.value);
    return true;
}

class Loader : public ::testing::Test {
  protected:
    // The globals outlive the fixture object, so each test has to start by clearing what the one
    // before it left there.
    void SetUp() override {
        output_block_segment = 0;
        output_block_calls = 0;
        output_block_refused = false;
    }

    // Writes the file and loads it inside a program; `inspect` runs while the module's blocks
    // are held, then everything is given back.
    bool load(const std::vector<uint8_t>& bytes, const std::function<void()>& inspect = {}) {
        pc_.drive().write(FILE_NAME, bytes);
        bool ok = false;
        pc::run_as_program(pc_.machine(), [&] {
            // Both readings of free memory are taken within one program run, so whatever the
            // program itself occupies cancels out and a difference means a block that was not
            // given back.
            free_at_start_ = pc_.machine().dos().free_paragraphs();
            ok = load_module(p_.module, FILE_NAME, reserve_output_block);
            // This runs after a failed load as well, which lets a test look at the failure code
            // and at the blocks still held. A test that needs a loaded module has to check the
            // flag itself.
            if (inspect) inspect();
            release_module(p_.module);
            // The output block was allocated by the callback and not by the loader, so it is freed
            // here. Left out, the second reading would be 1,537 paragraphs short: 1,536 for the
            // block and one for its DOS header.
            if (output_block_segment != 0) pc::dos_free(output_block_segment);
            output_block_segment = 0;
            free_after_release_ = pc_.machine().dos().free_paragraphs();
            return 0;
        });
        return ok;
    }

    // The paragraphs of the DOS block at `segment`, or 0.
    uint16_t block_paragraphs(uint16_t segment) {
        for (const pc::Dos::Block& b : pc_.machine().dos().arena()) {
            // DOS marks a free block with owner 0; without that check a released block would still
            // report its size.
            if (b.segment == segment && b.owner != 0) return b.paragraphs;
        }
        return 0;
    }

    // Looks a cell up by position in the order list, not by pattern number: the map turns channel
    // and position into a column number, and the column holds the rows. Call it only while the
    // module is loaded, as the store is gone after the release.
    StoredCell stored(uint8_t channel, uint8_t position, uint8_t row) const {
        const uint8_t index = p_.module.column_map[channel][position];
        return read_cell(p_.module.column_store + index * COLUMN_BYTES, row);
    }

    pc::testing::MachineFixture pc_;
    // Kept from one load to the next within a test, so a test that loads several files also covers
    // loading into a used module.
    Playback p_{};
    uint16_t free_at_start_ = 0;
    uint16_t free_after_release_ = 0;
};

// The module most tests start from: two patterns of four channels, played in the order 0, 1, 0.
// Its sample data comes to 216 bytes, 200 for sample 1 and 16 for sample 3, and several tests
// count back from the end of the file by that figure. Changing a sample length or adding a cell in
// another channel changes the sizes and column counts expected below.
ModuleSpec small_module() {
    ModuleSpec spec;
    spec.song_length = 3;
    spec.restart = 1;
    spec.order[0] = 0;
    spec.order[1] = 1;
    spec.order[2] = 0;
    testing::SampleSpec& one = spec.sample(1, 100, 50);
    one.finetune = 3;
    one.loop_start_words = 10;
    one.loop_length_words = 20;
    spec.sample(2, 1);  // a single word: empty
    spec.sample(3, 8, 20);
    spec.cell(0, 0, 0) = FileCell{428, 1, 0xC, 0x20};
    spec.cell(0, 1, 3) = FileCell{0, 3, 0xF, 0x06};
    spec.cell(1, 63, 2) = FileCell{381, 1, 0xD, 0x00};
    return spec;
}

TEST_F(Loader, ReadsTheHeaderTheSamplesAndTheColumns) {
    const ModuleSpec spec = small_module();
    const std::vector<uint8_t> file = spec.file_bytes();
    ASSERT_TRUE(load(file, [&] {
        const LoadedModule& m = p_.module;
        EXPECT_TRUE(m.loaded);
        EXPECT_EQ(m.failure, LoadFailure::NONE);
        EXPECT_EQ(std::memcmp(m.signature, "M.K.", 4), 0);
        EXPECT_EQ(m.channel_count, 4);
        EXPECT_EQ(m.song_length, 3);
        EXPECT_EQ(m.restart_order, 1);
        EXPECT_EQ(m.pattern_count, 2);

        // The header counts in words and the record in bytes, so 100 words become 200, and the
        // loop of 10 and 20 words becomes 20 and 40.
        EXPECT_EQ(m.samples[1].length, 200);
        EXPECT_EQ(m.samples[1].finetune, 3);
        EXPECT_EQ(m.samples[1].volume, 50);
        EXPECT_EQ(m.samples[1].loop_start, 20);
        EXPECT_EQ(m.samples[1].loop_length, 40);
        EXPECT_EQ(m.samples[2].length, 0);
        EXPECT_EQ(m.samples[3].length, 16);
        // 200 bytes take 13 units, the empty sample none, 16 bytes two.
        EXPECT_EQ(m.sample_block_units, 15);
        // A sample unit and a DOS paragraph are both 16 bytes, so the block's size in paragraphs
        // is the unit count itself.
        EXPECT_EQ(block_paragraphs(m.sample_block_segment), 15);
        const int8_t* block = reinterpret_cast<const int8_t*>(
            pc::physical(pc::physical_address(m.sample_block_segment, 0)));
        EXPECT_EQ(m.samples[1].data, block);
        EXPECT_EQ(m.samples[2].data, block + 13 * 16);
        // An empty sample takes no units, so its pointer is the same as that of the sample after
        // it. The unused samples up to 31 point just past the last unit for the same reason; with
        // length 0 there is nothing to read there.
        EXPECT_EQ(m.samples[3].data, m.samples[2].data);
        EXPECT_EQ(m.samples[31].data, block + 15 * 16);
        // The bytes are the file's, unchanged: they are the last 216 bytes of the file.
        const size_t sample_start = file.size() - 216;
        EXPECT_EQ(std::memcmp(m.samples[1].data, file.data() + sample_start, 200), 0);
        EXPECT_EQ(std::memcmp(m.samples[3].data, file.data() + sample_start + 200, 16), 0);

        // Pattern 0 plays at positions 0 and 2, pattern 1 at 1; untouched positions map to 0.
        for (uint8_t c = 0; c < 4; ++c) {
            EXPECT_EQ(m.column_map[c][0], m.column_map[c][2]);
            EXPECT_EQ(m.column_map[c][3], m.column_map[c][0]);  // order entry 0 is pattern 0
        }
        // The map has room for eight channels; in a module of four the upper half stays zero.
        for (uint8_t c = 4; c < 8; ++c) {
            for (int j = 0; j < 128; ++j) EXPECT_EQ(m.column_map[c][j], 0);
        }
        const StoredCell first = stored(0, 0, 0);
        // Period 428 is note 12 of row 0, stored as code 2 * 12 + 1 = 25. The 381 checked further
        // down is note 14, code 29.
        EXPECT_EQ(cell_note(first), note_code(12));
        EXPECT_EQ(cell_effect(first), 0xC);
        EXPECT_EQ(first.sample_number, 1);
        EXPECT_EQ(first.param, 0x20);
        EXPECT_EQ(stored(3, 2, 1).sample_number, 3);
        EXPECT_EQ(cell_effect(stored(3, 2, 1)), 0xF);
        EXPECT_EQ(cell_note(stored(2, 1, 63)), note_code(14));
        EXPECT_EQ(cell_effect(stored(2, 1, 63)), 0xD);
        // Empty channel columns of both patterns are one and the same column.
        EXPECT_EQ(m.column_map[1][0], m.column_map[1][1]);
        // Pattern 0: its channel 0, the empty column, its channel 3; pattern 1 adds channel 2.
        EXPECT_EQ(m.column_count, 4);
        // A column is 64 rows of 4 bytes, 256 bytes or 16 paragraphs. The block held here is just
        // what four columns need, although the loader works with 4,096 paragraphs until it knows
        // the count.
        EXPECT_EQ(block_paragraphs(m.column_store_segment), 4 * 16);
    }));
    EXPECT_EQ(free_after_release_, free_at_start_);
}

TEST_F(Loader, ReservesItsBlocksAfterTheOutputBlockAndFreesTheScratch) {
    const ModuleSpec spec = small_module();
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        EXPECT_EQ(output_block_calls, 1);
        EXPECT_NE(output_block_segment, 0);
        EXPECT_EQ(block_paragraphs(output_block_segment), OUTPUT_BLOCK_PARAGRAPHS);
        // A higher segment shows that the column store was placed above the output block, so the
        // output block got its place first.
        EXPECT_GT(p_.module.column_store_segment, output_block_segment);
        EXPECT_EQ(p_.module.scratch_segment, 0);
        // Held now: the output block, the column store and the sample block; the scratch
        // area's paragraphs are free again.
        const uint32_t held = OUTPUT_BLOCK_PARAGRAPHS + 1 + 4 * 16 + 1 + 15 + 1;
        // DOS puts a header of one paragraph before each block, hence the three ones in the sum:
        // 1,536 + 1 + 64 + 1 + 15 + 1 = 1,618. A scratch area still held would make the difference
        // larger.
        EXPECT_EQ(uint32_t(free_at_start_) - pc_.machine().dos().free_paragraphs(), held);
    }));
}

// The periods cover both ends of the row and the rounding between notes. 906, 960 and 1208 take
// the first note, code 1; 56 and 57 take index 47, code 95; 430 is two away from 428 and shares
// its code 25. Rows 10 and 11 hold effects 3 and 5, where the number must come through
// unconverted: 1208 would otherwise turn into 1.
TEST_F(Loader, ConvertsPeriodsAndKeepsThoseOfTonePortamento) {
    ModuleSpec spec;
    const uint16_t periods[] = {906, 960, 1208, 56, 95, 430, 428, 113, 57};
    const uint8_t codes[] = {1, 1, 1, 95, 77, 25, 25, 71, 95};
    for (uint8_t r = 0; r < 9; ++r) spec.cell(0, r, 0) = FileCell{periods[r], 1, 0x0, 0};
    spec.cell(0, 10, 0) = FileCell{430, 0, 0x3, 0x10};
    spec.cell(0, 11, 0) = FileCell{1208, 0, 0x5, 0x01};
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        for (uint8_t r = 0; r < 9; ++r) {
            EXPECT_EQ(cell_note(stored(0, 0, r)), codes[r]) << "period " << periods[r];
        }
        EXPECT_EQ(cell_note(stored(0, 0, 10)), 430);
        EXPECT_EQ(cell_note(stored(0, 0, 11)), 1208);
        EXPECT_EQ(cell_effect(stored(0, 0, 11)), 0x5);
    }));
}

TEST_F(Loader, SharesEqualColumnsAfterConversionOnly) {
    ModuleSpec spec;
    spec.song_length = 4;
    for (uint8_t j = 0; j < 4; ++j) spec.order[j] = j;
    // Channel 0: patterns 0 and 1 differ only by a period that converts to the same note.
    spec.cell(0, 5, 0) = FileCell{428, 1, 0, 0};
    // 430 and 428 both become code 25, so the two columns are equal only if they are compared
    // after the conversion.
    spec.cell(1, 5, 0) = FileCell{430, 1, 0, 0};
    // Patterns 2 and 3: the same period with effect 3 and with effect 1 are not one column.
    spec.cell(2, 5, 0) = FileCell{428, 0, 0x3, 0x10};
    // Effect 3 keeps 428 in the note field while effect 1 gets code 25. The two cells thus differ
    // in the note as well as in the effect.
    spec.cell(3, 5, 0) = FileCell{428, 0, 0x1, 0x10};
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        const LoadedModule& m = p_.module;
        EXPECT_EQ(m.column_map[0][0], m.column_map[0][1]);
        EXPECT_NE(m.column_map[0][2], m.column_map[0][0]);
        EXPECT_NE(m.column_map[0][3], m.column_map[0][2]);
        EXPECT_NE(m.column_map[0][3], m.column_map[0][0]);
        // The empty column of channels 1 to 3 of every pattern is stored once, first.
        for (uint8_t c = 1; c < 4; ++c) {
            for (uint8_t j = 0; j < 4; ++j) EXPECT_EQ(m.column_map[c][j], 1);
        }
        // Columns are numbered as they are first met: pattern 0 gives column 0 for its channel 0
        // and column 1 for its empty channels. Patterns 2 and 3 add one each, which makes four.
        EXPECT_EQ(m.column_map[0][0], 0);
        EXPECT_EQ(m.column_count, 4);
    }));
}

// The pattern count comes from the whole order list, not just the part that is played: entry 100
// names pattern 3, so four patterns are expected. This matters for the samples too, since their
// data follows the last pattern in the file and would be looked for too early with a smaller
// count.
TEST_F(Loader, APatternOnlyPastTheSongLengthIsLoadedToo) {
    ModuleSpec spec;
    spec.song_length = 1;
    spec.order[0] = 0;
    spec.order[100] = 3;
    spec.cell(3, 0, 2) = FileCell{214, 1, 0xA, 0x01};
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        EXPECT_EQ(p_.module.pattern_count, 4);
        EXPECT_EQ(cell_note(stored(2, 100, 0)), note_code(24));
        EXPECT_EQ(cell_effect(stored(2, 100, 0)), 0xA);
    }));
}

TEST_F(Loader, Flt8IsReadExactlyLike8chn) {
    ModuleSpec spec;
    spec.signature = {'8', 'C', 'H', 'N'};
    spec.channel_count = 8;
    spec.song_length = 2;
    spec.order[1] = 1;
    for (uint8_t c = 0; c < 8; ++c) {
        // The notes lie on a diagonal, row c in channel c, with a different sample and parameter
        // in each. A mix-up of channels or rows therefore changes the result instead of going
        // unnoticed.
        spec.cell(0, c, c) = FileCell{PERIOD_TABLE[0][c], uint8_t(c + 1), 0xC, uint8_t(c)};
        spec.cell(1, 63, c) = FileCell{PERIOD_TABLE[0][20 + c], 1, 0, 0};
    }
    std::vector<uint8_t> columns_8chn;
    uint8_t map_8chn[8][128];
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        // The columns and the map are copied because the module's blocks are given back as soon as
        // this function returns, before the second file is loaded.
        columns_8chn.assign(p_.module.column_store,
                            p_.module.column_store + p_.module.column_count * COLUMN_BYTES);
        std::memcpy(map_8chn, p_.module.column_map, sizeof map_8chn);
        EXPECT_EQ(p_.module.channel_count, 8);
    }));
    spec.signature = {'F', 'L', 'T', '8'};
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        const LoadedModule& m = p_.module;
        EXPECT_EQ(m.channel_count, 8);
        // The sizes must agree before the bytes are compared, or the comparison could read past
        // the shorter store. A failed ASSERT leaves only this inner function, so load still
        // releases the blocks.
        ASSERT_EQ(size_t(m.column_count) * COLUMN_BYTES, columns_8chn.size());
        EXPECT_EQ(std::memcmp(m.column_store, columns_8chn.data(), columns_8chn.size()), 0);
        EXPECT_EQ(std::memcmp(m.column_map, map_8chn, sizeof map_8chn), 0);
        for (uint8_t c = 0; c < 8; ++c) {
            EXPECT_EQ(cell_note(stored(c, 0, c)), note_code(c)) << int(c);
            EXPECT_EQ(stored(c, 0, c).param, c);
            EXPECT_EQ(cell_note(stored(c, 1, 63)), note_code(uint8_t(20 + c))) << int(c);
        }
    }));
}

// The limit is 8 bytes: three words make 6 and are no loop, four make 8 and are one. The loader
// keeps the 6 as it stands, so the difference shows only in the voices, and the test has to play
// both samples.
TEST_F(Loader, LoopsOfThreeWordsAreNoLoopAndOfFourWordsAre) {
    ModuleSpec spec;
    testing::SampleSpec& three = spec.sample(1, 100);
    three.loop_start_words = 10;
    three.loop_length_words = 3;
    testing::SampleSpec& four = spec.sample(2, 100);
    four.loop_start_words = 10;
    four.loop_length_words = 4;
    spec.cell(0, 0, 0) = FileCell{428, 1, 0, 0};
    spec.cell(0, 0, 1) = FileCell{428, 2, 0, 0};
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        EXPECT_EQ(p_.module.samples[1].loop_length, 6);
        EXPECT_EQ(p_.module.samples[2].loop_length, 8);
        p_.player_state = PLAYER_RUNNING;
        // The sequencer runs while the blocks are held, since the voices play from the sample
        // block.
        song_start(p_, 0);
        for (int i = 0; i < 6; ++i) sequencer_tick(p_);
        // A loop_end of 0 stands for no loop. The second voice loops from byte 20 to 20 + 8 = 28,
        // the end being exclusive, inside a sample that ends at 200.
        EXPECT_EQ(p_.voices[0].loop_end, 0);
        EXPECT_EQ(p_.voices[1].loop_start, 20);
        EXPECT_EQ(p_.voices[1].loop_end, 28);
        EXPECT_EQ(p_.voices[1].end, 200);
    }));
}

TEST_F(Loader, AFileEndingInsideTheSamplesStillLoads) {
    ModuleSpec spec;
    spec.sample(1, 100);
    spec.sample(2, 100);
    std::vector<uint8_t> file = spec.file_bytes();
    file.resize(file.size() - 250);  // 150 bytes of sample 1 are left, then one odd byte
    file.push_back(0x55);
    ASSERT_TRUE(load(file, [&] {
        // What is left of the sample data is 151 bytes, so it starts that far from the end of the
        // file. The last of them, the odd one, is not compared.
        EXPECT_EQ(std::memcmp(p_.module.samples[1].data, file.data() + file.size() - 151, 150), 0);
    }));
}

// Calls the loader directly, because the fixture's load would first write the file it opens. The
// result starts as true, so the false expected at the end has to come from the loader. The memory
// is compared without a release in between: the open must fail before the loader or the callback
// allocates.
TEST_F(Loader, AFileThatCannotBeOpenedReservesNothing) {
    pc_.drive().write("OTHER.MOD", small_module().file_bytes());
    bool ok = true;
    pc::run_as_program(pc_.machine(), [&] {
        const uint16_t before = pc_.machine().dos().free_paragraphs();
        ok = load_module(p_.module, "MISSING.MOD", reserve_output_block);
        EXPECT_EQ(pc_.machine().dos().free_paragraphs(), before);
        return 0;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(p_.module.failure, LoadFailure::CANNOT_OPEN);
    EXPECT_EQ(output_block_calls, 0);
}

// A failed load does not tidy up after itself: the column store, still at its full 4,096
// paragraphs, and the scratch area stay allocated until release_module. A caller must therefore
// release after a failure too. The cases also separate signatures that are recognized but not
// played from those that are not known.
TEST_F(Loader, WrongSignaturesFailAndKeepTheirBlocksUntilRelease) {
    struct Case {
        std::array<char, 4> signature;
        LoadFailure failure;
    };
    const Case cases[] = {
        {{'6', 'C', 'H', 'N'}, LoadFailure::UNPLAYED_SIGNATURE},
        {{'O', 'C', 'T', 'A'}, LoadFailure::UNPLAYED_SIGNATURE},
        {{'M', '!', 'K', '!'}, LoadFailure::UNKNOWN_SIGNATURE},
        {{0, 0, 0, 0}, LoadFailure::UNKNOWN_SIGNATURE},
    };
    for (const Case& c : cases) {
        ModuleSpec spec = small_module();
        spec.signature = c.signature;
        EXPECT_FALSE(load(spec.file_bytes(), [&] {
            EXPECT_EQ(p_.module.failure, c.failure);
            EXPECT_FALSE(p_.module.loaded);
            EXPECT_NE(p_.module.column_store_segment, 0);
            EXPECT_EQ(block_paragraphs(p_.module.column_store_segment), 4096);
            EXPECT_NE(p_.module.scratch_segment, 0);
        }));
        EXPECT_EQ(free_after_release_, free_at_start_);
    }
}

TEST_F(Loader, EveryFailureClosesTheFile) {
    // DOS has 15 handles for a program: twenty failed loads would use them all up if any
    // were left open.
    const std::vector<uint8_t> file = small_module().file_bytes();
    // 1,100 bytes reach 16 bytes past the header, so this load fails with the file open and its
    // patterns partly read.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 1100);
    int failures = 0;
    pc_.drive().write("CUT.MOD", cut);
    pc_.drive().write(FILE_NAME, file);
    bool last = false;
    // The loads share one program run because DOS closes a program's files when it ends, which
    // would hide a handle left open.
    pc::run_as_program(pc_.machine(), [&] {
        for (int i = 0; i < 20; ++i) {
            if (!load_module(p_.module, "CUT.MOD")) ++failures;
            // Each failed load keeps its blocks, so without this release the memory could run out
            // before the handles do.
            release_module(p_.module);
        }
        // The second round reads the intact file and fails only through the refused output block,
        // a different way out of the loader.
        output_block_refused = true;
        for (int i = 0; i < 20; ++i) {
            if (!load_module(p_.module, FILE_NAME, reserve_output_block)) ++failures;
            release_module(p_.module);
        }
        // This load can open its file only if the forty before it gave their handles back.
        last = load_module(p_.module, FILE_NAME);
        release_module(p_.module);
        return 0;
    });
    EXPECT_EQ(failures, 40);
    EXPECT_TRUE(last);
}

TEST_F(Loader, ATruncatedFileFailsBeforeTheEndOfThePatternsAndLoadsAfter) {
    ModuleSpec spec = small_module();
    const std::vector<uint8_t> file = spec.file_bytes();
    // A pattern of four channels takes 64 * 4 * 4 = 1,024 bytes, so the patterns end at 1,084 +
    // 2,048 = 3,132 and the whole file has 3,348 bytes.
    const size_t patterns_end = module::PATTERN_DATA_OFFSET + 2 * 1024;
    ASSERT_EQ(file.size(), patterns_end + 216);
    std::vector<size_t> lengths;
    // Steps of 13 bytes sample the whole file, starting with an empty one. The lengths added after
    // them lie on and around the borders of the format: the title ends at 20, the sample headers
    // at 950, the order list at 1,080 and the signature at 1,084.
    for (size_t n = 0; n < file.size(); n += 13) lengths.push_back(n);
    for (size_t n :
         {size_t(1), size_t(19), size_t(20), size_t(21), size_t(949), size_t(950), size_t(951),
          size_t(952), size_t(1079), size_t(1080), size_t(1083), size_t(1084), size_t(1085),
          patterns_end - 1, patterns_end, patterns_end + 1, file.size() - 1}) {
        lengths.push_back(n);
    }
    for (size_t n : lengths) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
        const bool ok = load(cut, [&] {
            if (!p_.module.loaded) {
                EXPECT_EQ(p_.module.failure, n < module::PATTERN_DATA_OFFSET ? LoadFailure::SHORT_HEADER
                                                                     : LoadFailure::SHORT_PATTERNS)
                    << n;
            }
        });
        // The border is exact: 3,131 bytes fail, while 3,132 load although not one sample byte is
        // there.
        EXPECT_EQ(ok, n >= patterns_end) << "cut at " << n;
        EXPECT_EQ(free_after_release_, free_at_start_) << "cut at " << n;
    }
}

TEST_F(Loader, SamplesThatCannotBeHeldFailTheLoad) {
    // memory_checked says whether a case also compares the free memory before and after.
    struct Case {
        const char* what;
        uint8_t first_sample, last_sample;  // these samples get length_words
        uint16_t length_words;
        size_t bytes_after_header;
        LoadFailure failure;
        bool memory_checked;
    };
    // The longest sample, 65,534 bytes, takes 4,096 units or 65,536 bytes. Twelve of them need
    // 786,432 bytes, already more than the 640 KB of conventional memory.
    const Case cases[] = {
        {"65,536 bytes do not fit 16 bits", 4, 4, 32768, 1024, LoadFailure::SAMPLE_TOO_LONG, true},
        {"each fits, but together they need more than the PC's memory", 1, 31, 32767, 1024,
         LoadFailure::OUT_OF_MEMORY, true},
        {"twelve of the longest", 1, 12, 32767, 1024 + 1000, LoadFailure::OUT_OF_MEMORY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleSpec spec;
        for (uint8_t i = c.first_sample; i <= c.last_sample; ++i)
            spec.samples[i].length_words = c.length_words;
        std::vector<uint8_t> file = spec.file_bytes();
        // The file is cut soon after its one pattern, so it holds hardly any sample data. The load
        // has to fail on the lengths given in the headers.
        file.resize(module::PATTERN_DATA_OFFSET + c.bytes_after_header);
        EXPECT_FALSE(load(file));
        EXPECT_EQ(p_.module.failure, c.failure);
        if (c.memory_checked) {
            EXPECT_EQ(free_after_release_, free_at_start_);
        }
    }
}

TEST_F(Loader, AbsurdLoopsAreKeptInsideTheirSample) {
    ModuleSpec spec;
    struct Loop {
        uint16_t length, start, loop;
        uint16_t kept_start, kept_length;
    };
    // Traced through store_loop, the second case starts at byte 180 and would end at 280 in a
    // sample of 200, so 20 bytes are kept. The first and fourth start at or past the end and are
    // dropped. The last is cut from 8 bytes to 4, which is below the minimum and so no longer
    // counts as a loop.
    const Loop loops[] = {
        {100, 0xFFFF, 0xFFFF, 0, 0},
        {100, 90, 50, 180, 20},
        {100, 0, 0xFFFF, 0, 200},
        {0, 5, 5, 0, 0},
        {2, 0, 4, 0, 4},
    };
    for (uint8_t i = 0; i < 5; ++i) {
        testing::SampleSpec& s = spec.sample(uint8_t(i + 1), loops[i].length);
        s.loop_start_words = loops[i].start;
        s.loop_length_words = loops[i].loop;
    }
    ASSERT_TRUE(load(spec.file_bytes(), [&] {
        for (uint8_t i = 0; i < 5; ++i) {
            const SampleInfo& s = p_.module.samples[i + 1];
            EXPECT_EQ(s.loop_start, loops[i].kept_start) << int(i);
            EXPECT_EQ(s.loop_length, loops[i].kept_length) << int(i);
            // This holds for the loops listed here. One shorter than 8 bytes is stored as it comes
            // and may lie outside its sample.
            EXPECT_LE(s.loop_start + s.loop_length, s.length) << int(i);
        }
    }));
}

TEST_F(Loader, MoreThan256DistinctColumnsCannotBeHeld) {
    ModuleSpec spec;
    spec.song_length = 128;
    for (int j = 0; j < 128; ++j) spec.order[j] = uint8_t(j);
    // 128 patterns of 4 distinct columns each: 512 columns.
    for (uint16_t p = 0; p < 128; ++p) {
        for (uint8_t c = 0; c < 4; ++c) {
            // Row 0 tells the patterns apart and row 1 the channels, so no two of the 512 columns
            // are equal. The map stores a column number in one byte, which leaves room for 256.
            spec.cell(p, 0, c) = FileCell{0, 0, 0xC, uint8_t(p)};
            spec.cell(p, 1, c) = FileCell{0, 0, 0xC, c};
        }
    }
    EXPECT_FALSE(load(spec.file_bytes()));
    EXPECT_EQ(p_.module.failure, LoadFailure::TOO_MANY_COLUMNS);
    // The line says what the person who made the module can do.
    EXPECT_NE(load_failure_text(p_.module).find("use fewer patterns"), std::string::npos);
    EXPECT_EQ(free_after_release_, free_at_start_);
}

TEST_F(Loader, Exactly256DistinctColumnsAreHeld) {
    ModuleSpec spec;
    spec.song_length = 128;
    for (int j = 0; j < 128; ++j) spec.order[j] = uint8_t(j);
    // Per pattern: channel 0 of its own, channels 1 to 3 alike.
    for (uint16_t p = 0; p < 128; ++p) {
        for (uint8_t c = 0; c < 4; ++c) spec.cell(p, 0, c) = FileCell{0, 0, 0xC, uint8_t(p)};
        // Without this cell the four channels of a pattern would be alike. With it each pattern
        // gives two columns, and 128 patterns give 256, exactly the limit.
        spec.cell(p, 1, 0) = FileCell{0, 0, 0xA, 0x01};
    }
    EXPECT_TRUE(load(spec.file_bytes(), [&] {
        EXPECT_EQ(p_.module.column_count, 256);
        EXPECT_EQ(p_.module.pattern_count, 128);
        EXPECT_EQ(block_paragraphs(p_.module.column_store_segment), 4096);
        // Pattern p gets columns 2p and 2p + 1, so the last one has 254 for channel 0 and 255 for
        // the others, the highest number a byte can hold.
        EXPECT_EQ(p_.module.column_map[0][127], 254);
        EXPECT_EQ(p_.module.column_map[3][127], 255);
        EXPECT_EQ(stored(2, 127, 0).param, 127);
    }));
}

TEST_F(Loader, RandomDamageFailsCleanlyOrLoadsWithinTheBuffers) {
    // The seed is fixed, so a failing round can be run again with the same damage.
    std::mt19937 rng(7);
    ModuleSpec spec = small_module();
    for (uint8_t i = 4; i <= 9; ++i) spec.sample(i, uint16_t(50 * i));
    const std::vector<uint8_t> good = spec.file_bytes();
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> file = good;
        const int hits = 1 + int(rng() % 8);
        for (int h = 0; h < hits; ++h) {
            // Header bytes are where damage matters.
            const size_t at = rng() % 2 == 0 ? rng() % module::PATTERN_DATA_OFFSET : rng() % file.size();
            file[at] = uint8_t(rng());
        }
        // About one file in three is also cut short, to a length from 0 to one byte less than it
        // had.
        if (rng() % 3 == 0) file.resize(rng() % file.size());
        load(file, [&] {
            if (!p_.module.loaded) return;
            // Whatever was read, the sequencer plays it inside its buffers.
            p_.player_state = PLAYER_RUNNING;
            song_start(p_, 0);
            // A damaged song may loop without end, so the run is limited to 2,000 ticks. The
            // voices are checked after each tick, because a later row could replace a wrong end
            // before it was seen.
            for (int t = 0; t < 2000 && p_.player_state != PLAYER_ENDED; ++t) {
                sequencer_tick(p_);
                for (const MixVoice& v : p_.voices) {
                    if (v.data == nullptr) continue;
                    EXPECT_LE(v.end, v.data_length);
                    EXPECT_LE(v.loop_end, v.data_length);
                }
            }
        });
        // The blocks must come back whether the round loaded or failed; the round number tells
        // which damage to look at.
        EXPECT_EQ(free_after_release_, free_at_start_) << round;
    }
}

}  // namespace
}  // namespace mixer
