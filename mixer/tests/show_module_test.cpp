// The show's own module, as the music generator makes it, through the loader: the figures
// the launcher and both players count on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "mixer/loader.h"
#include "platform/firmware/dos.h"
#include "platform/program/run_on_pc.h"

namespace mixer {
namespace {

namespace fs = std::filesystem;

// Checks the generated module twice over: as raw bytes of the file, and as the loader lays it out
// in memory. SetUp() reads the file into file_, and with_module() loads the same file on a fresh
// PC, hands the result to a check and releases it. The loaded module is valid only inside that
// check, so comparisons between file and memory are made there.
const fs::path SHOW_MODULE = SHOW_MODULE_PATH;

// Stream buffer iterators take the bytes as they are, whitespace included; a file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An owner of 0 marks a free DOS block, so a released segment counts as not found and gives 0. It
// asks the current machine, so call it inside with_module().
uint16_t block_paragraphs(uint16_t segment) {
    for (const pc::Dos::Block& b : pc::Machine::current().dos().arena()) {
        if (b.segment == segment && b.owner != 0) return b.paragraphs;
    }
    return 0;
}

class ShowModule : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(SHOW_MODULE))
            << "the show's module is made by assets/music before the tests are built";
        file_ = read_file(SHOW_MODULE);
    }
    // Loads the module on a fresh PC and runs `check` while it is held.
    void with_module(const std::function<void(const LoadedModule&)>& check) {
        pc::run_on_fresh_pc(SHOW_MODULE.parent_path(), [&] {
            Playback& p = *playback_;
            const bool ok = load_module(p.module, SHOW_MODULE.filename().c_str());
            // EXPECT rather than ASSERT, since ASSERT returns void and this lambda returns 0; the
            // next line keeps the check off a failed load.
            EXPECT_TRUE(ok) << load_failure_text(p.module);
            if (ok) check(p.module);
            release_module(p.module);
            return 0;
        });
    }
    std::vector<uint8_t> file_;
    std::unique_ptr<Playback> playback_ = std::make_unique<Playback>();
};

TEST_F(ShowModule, FileFigures) {
    EXPECT_EQ(file_.size(), 49222u);
    ASSERT_GE(file_.size(), module::PATTERN_DATA_OFFSET);
    EXPECT_EQ(std::memcmp(file_.data() + module::SIGNATURE_OFFSET, "M.K.", 4), 0);
    const uint8_t expected_order[21] = {4,  2,  3, 5,  6,  7,  8, 9,  10, 11, 18,
                                        12, 13, 7, 14, 14, 11, 7, 16, 17, 19};
    EXPECT_EQ(std::memcmp(file_.data() + module::ORDER_LIST_OFFSET, expected_order, 21), 0);
}

TEST_F(ShowModule, LoaderFigures) {
    with_module([&](const LoadedModule& m) {
        EXPECT_EQ(std::memcmp(m.signature, "M.K.", 4), 0);
        EXPECT_EQ(m.channel_count, 4);
        EXPECT_EQ(m.song_length, 21);
        EXPECT_EQ(m.restart_order, 0);
        // One more than 19, the highest entry in the order list, so patterns 0, 1 and 15 count
        // although the song does not play them.
        EXPECT_EQ(m.pattern_count, 20);
        EXPECT_EQ(m.sample_block_units, 1732);
        EXPECT_EQ(block_paragraphs(m.sample_block_segment), 1732);
        // The 21 positions name 17 different patterns, or 68 columns over four channels; 39 are
        // stored because equal columns are shared. At 256 bytes each they take 9984.
        EXPECT_EQ(m.column_count, 39);
        EXPECT_EQ(block_paragraphs(m.column_store_segment) * 16, 9984);
        std::vector<int> non_empty;
        for (int i = 1; i <= SAMPLE_COUNT; ++i) {
            if (m.samples[i].length != 0) non_empty.push_back(i);
        }
        EXPECT_EQ(non_empty, (std::vector<int>{1, 3, 4, 5, 6, 11, 16, 28}));
    });
}

TEST_F(ShowModule, EveryStoredCellIsTheFilesCellConverted) {
    with_module([&](const LoadedModule& m) {
        for (uint8_t j = 0; j < m.song_length; ++j) {
            const uint8_t pattern = file_[module::ORDER_LIST_OFFSET + j];
            for (uint8_t c = 0; c < 4; ++c) {
                uint8_t column[COLUMN_BYTES];
                for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row) {
                    // A pattern is 64 rows of four 4-byte cells, 1024 bytes: row 2 of channel 3
                    // lies 2 * 16 + 3 * 4 = 44 bytes into it.
                    const size_t at =
                        module::PATTERN_DATA_OFFSET + size_t(pattern) * 1024 + row * 16 + c * 4;
                    write_cell(column, row, stored_cell_from_file(file_.data() + at));
                }
                convert_periods_to_notes(column);
                EXPECT_EQ(std::memcmp(column, m.column_store + m.column_map[c][j] * COLUMN_BYTES,
                                      COLUMN_BYTES),
                          0)
                    << "position " << int(j) << " channel " << int(c);
            }
        }
    });
}

TEST_F(ShowModule, TheLastPatternEndsWithB14AndD00) {
    with_module([&](const LoadedModule& m) {
        bool b14 = false, d00 = false;
        for (uint8_t c = 0; c < 4; ++c) {
            const StoredCell cell =
                read_cell(m.column_store + m.column_map[c][20] * COLUMN_BYTES, 63);
            // 0x14 is 20, the last position of the song. The two commands may sit in different
            // channels, so each is gathered across all four.
            b14 = b14 || (cell_effect(cell) == 0xB && cell.param == 0x14);
            d00 = d00 || (cell_effect(cell) == 0xD && cell.param == 0x00);
        }
        EXPECT_TRUE(b14);
        EXPECT_TRUE(d00);
    });
}

}  // namespace
}  // namespace mixer
