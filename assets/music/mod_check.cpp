/*
 * Works out a module's figures from its raw bytes and compares them with fixed expected values.
 * check_show_module calls read_figures and then adds one message for each mismatch, so a single
 * run lists everything that differs. Both stop early on a file shorter than the header, and
 * read_figures reads pattern cells only once it knows that all patterns fit in the file. Cells are
 * compared in the form stored_cell gives them, not as raw bytes.
 */
#include "mod_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <sstream>

#include "periods.h"

namespace music {

namespace {

// Title 20, 31 sample headers of 30, length and restart bytes 2, order table 128, signature 4:
// 1084 in all.
constexpr size_t HEADER_BYTES = 1084;
// 64 rows of 4 channels with 4 bytes a cell.
constexpr size_t PATTERN_BYTES = 1024;
constexpr size_t ORDER_OFFSET = 952;

// Header and 20 patterns take 1084 + 20 * 1024 = 21564 bytes, which leaves 27658 for the samples.
constexpr size_t EXPECTED_FILE_BYTES = 49'222;
constexpr int EXPECTED_SONG_LENGTH = 21;
constexpr int EXPECTED_RESTART = 0;
constexpr std::array<int, 21> EXPECTED_ORDER = {4,  2,  3, 5,  6,  7,  8, 9,  10, 11, 18,
                                                12, 13, 7, 14, 14, 11, 7, 16, 17, 19};
constexpr int EXPECTED_PATTERNS = 20;
constexpr std::array<int, 8> EXPECTED_SAMPLES = {1, 3, 4, 5, 6, 11, 16, 28};
constexpr int EXPECTED_UNITS = 1'732;
constexpr std::array<uint32_t, 8> EXPECTED_ADDRESSES = {0,     1056,  1728,  6688,
                                                        12928, 15040, 18656, 24416};
constexpr int EXPECTED_COLUMNS = 39;

// Words are stored high byte first. The caller must make sure that at + 1 lies inside the file.
unsigned word_at(std::span<const uint8_t> f, size_t at) {
    return (f[at] << 8) | f[at + 1];
}

// A cell as the mixing player's loader keeps it: periods become note codes except under
// tone portamento (effects 3 and 5), which keeps the raw period.
struct StoredCell {
    uint16_t note_field;
    uint8_t effect, sample, param;
    // The ordering lets whole columns of cells be kept in a std::set.
    auto operator<=>(const StoredCell&) const = default;
};

StoredCell stored_cell(std::span<const uint8_t> f, size_t at) {
    const uint16_t period = static_cast<uint16_t>(((f[at] & 0x0F) << 8) | f[at + 1]);
    // The sample number is split over two bytes: sample 28 (1Ch) has 1 in the high half of byte 0
    // and Ch in the high half of byte 2.
    const uint8_t sample = static_cast<uint8_t>((f[at] & 0xF0) | (f[at + 2] >> 4));
    const uint8_t effect = f[at + 2] & 0x0F;
    uint16_t note_field = period;
    if (period != 0 && effect != 3 && effect != 5) {
        // Note codes are odd, so the lowest note gives 1 and cannot be confused with 0, which
        // means no note. Different periods that map to one note become equal cells.
        note_field = static_cast<uint16_t>(2 * period_to_note_index(period) + 1);
    }
    return {note_field, effect, sample, f[at + 3]};
}

template <typename A, typename B>
std::string list(const A& a, const B& b) {
    std::ostringstream s;
    s << "[";
    for (size_t i = 0; i < a.size(); ++i) s << (i ? ", " : "") << a[i];
    s << "] expected [";
    for (size_t i = 0; i < b.size(); ++i) s << (i ? ", " : "") << b[i];
    s << "]";
    return s.str();
}

}  // namespace

ModuleFigures read_figures(std::span<const uint8_t> f) {
    ModuleFigures fig;
    fig.file_bytes = f.size();
    if (f.size() < HEADER_BYTES) return fig;
    fig.song_length = f[950];
    fig.restart_position = f[951];
    int highest = 0;
    // All 128 slots count, also those past the song length, so a stray number there raises the
    // pattern count.
    for (size_t i = 0; i < 128; ++i) highest = std::max<int>(highest, f[ORDER_OFFSET + i]);
    fig.pattern_count = highest + 1;

    for (int s = 0; s < 31; ++s) {
        const size_t header = 20 + 30 * s;
        unsigned words = word_at(f, header + 22);
        // A length of one word is treated as an empty slot.
        if (words < 2) words = 0;
        if (words != 0) {
            fig.non_empty_samples.push_back(s + 1);
            fig.sample_lengths.push_back(static_cast<int>(2 * words));
        }
    }
    uint32_t address = 0;
    for (int length : fig.sample_lengths) {
        // The division rounds down and one unit is always added, so 40 bytes take 3 units and 32
        // bytes also take 3.
        fig.sample_block_units += length / 16 + 1;
        // Each sample starts on a multiple of 32, and 2 extra bytes are reserved after it. A
        // 1000-byte sample at 0 ends at 1002, so the next starts at 1024.
        address = (address + 31) & ~31u;
        fig.card_addresses.push_back(address);
        address += static_cast<uint32_t>(length) + 2;
    }

    const size_t patterns_end = HEADER_BYTES + PATTERN_BYTES * fig.pattern_count;
    // With incomplete patterns the column count stays 0 and the ending flag false, so the check
    // reports both.
    if (f.size() < patterns_end) return fig;
    std::set<std::vector<StoredCell>> columns;
    for (int p = 0; p < fig.pattern_count; ++p) {
        for (int c = 0; c < 4; ++c) {
            std::vector<StoredCell> column;
            for (int row = 0; row < 64; ++row) {
                column.push_back(
                    stored_cell(f, HEADER_BYTES + PATTERN_BYTES * p + 16 * row + 4 * c));
            }
            // Equal columns are kept once, whichever pattern or channel they come from.
            columns.insert(column);
        }
    }
    fig.distinct_columns = static_cast<int>(columns.size());

    // The last pattern must end with B14 and D00 on its last row (so that the final order
    // position plays again and again) and must not break off anywhere earlier.
    const int last = fig.pattern_count - 1;
    bool jump = false, brk = false, early = false;
    for (int row = 0; row < 64; ++row) {
        for (int c = 0; c < 4; ++c) {
            const StoredCell cell =
                stored_cell(f, HEADER_BYTES + PATTERN_BYTES * last + 16 * row + 4 * c);
            const bool is_jump = cell.effect == 0xB, is_break = cell.effect == 0xD;
            if ((is_jump || is_break) && row != 63) early = true;
            // The jump and the break may sit in different channels. 14h is position 20, the last
            // of the 21 order entries.
            if (row == 63 && is_jump && cell.param == 0x14) jump = true;
            if (row == 63 && is_break && cell.param == 0x00) brk = true;
        }
    }
    fig.ends_with_b14_and_d00 = jump && brk && !early;
    return fig;
}

CheckReport check_show_module(std::span<const uint8_t> f) {
    CheckReport report;
    auto fail = [&](const std::string& what) { report.failures.push_back(what); };
    if (f.size() < HEADER_BYTES) {
        fail("file shorter than the module header");
        return report;
    }
    const ModuleFigures fig = read_figures(f);
    report.figures = fig;

    if (std::memcmp(f.data() + 1080, "M.K.", 4) != 0) fail("signature is not \"M.K.\"");
    if (fig.file_bytes != EXPECTED_FILE_BYTES) {
        fail("file is " + std::to_string(fig.file_bytes) + " bytes, expected 49222");
    }
    if (fig.song_length != EXPECTED_SONG_LENGTH)
        fail("song_length " + std::to_string(fig.song_length));
    if (fig.restart_position != EXPECTED_RESTART)
        fail("restart byte " + std::to_string(fig.restart_position));
    for (size_t i = 0; i < 128; ++i) {
        // Slots past the 21 entries must hold 0.
        const int want = i < EXPECTED_ORDER.size() ? EXPECTED_ORDER[i] : 0;
        if (f[ORDER_OFFSET + i] != want) {
            fail("order position " + std::to_string(i) + " holds " +
                 std::to_string(f[ORDER_OFFSET + i]) + ", expected " + std::to_string(want));
        }
    }
    if (fig.pattern_count != EXPECTED_PATTERNS)
        fail("pattern count " + std::to_string(fig.pattern_count));
    // Passing both ends makes lists of different length compare unequal instead of reading past
    // the shorter one.
    if (!std::equal(fig.non_empty_samples.begin(), fig.non_empty_samples.end(),
                    EXPECTED_SAMPLES.begin(), EXPECTED_SAMPLES.end())) {
        fail("non-empty samples " + list(fig.non_empty_samples, EXPECTED_SAMPLES));
    }
    if (fig.sample_block_units != EXPECTED_UNITS) {
        fail("sample block of " + std::to_string(fig.sample_block_units) + " units, expected 1732");
    }
    if (!std::equal(fig.card_addresses.begin(), fig.card_addresses.end(),
                    EXPECTED_ADDRESSES.begin(), EXPECTED_ADDRESSES.end())) {
        fail("card addresses " + list(fig.card_addresses, EXPECTED_ADDRESSES));
    }
    size_t sample_bytes = 0;
    for (int length : fig.sample_lengths) sample_bytes += length;
    // Catches trailing bytes and cut-off sample data, which the header figures alone would not
    // show.
    if (HEADER_BYTES + PATTERN_BYTES * fig.pattern_count + sample_bytes != fig.file_bytes) {
        fail("header, patterns and sample lengths do not add up to the file size");
    }
    if (fig.distinct_columns != EXPECTED_COLUMNS) {
        fail(std::to_string(fig.distinct_columns) + " distinct channel columns, expected 39");
    }
    if (!fig.ends_with_b14_and_d00) fail("the last pattern does not end with B14 and D00");
    return report;
}

}  // namespace music
