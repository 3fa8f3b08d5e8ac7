/*
 * Reads a music module into a LoadedModule in a single forward pass: sample headers, order list,
 * signature, patterns, then sample data. Patterns are split into one column per channel, equal
 * columns are stored once, and a map leads from channel and order position to the stored column.
 * The large parts live in DOS memory blocks whose segments are kept in the record, which is how
 * release_module finds them after a complete or a failed load. The read position, order list and
 * sample offsets are shared by the helpers at file level, so only one load can be in progress at a
 * time.
 */
#include "mixer/loader.h"

#include <cstring>
#include <string>

#include "platform/program/pc.h"

namespace mixer {

namespace {

using module::CELL_BYTES;
using module::SAMPLE_NAME_BYTES;
using module::Signature;
using module::TITLE_BYTES;

// ---- the read-ahead: the file goes in strictly front to back, one 16-bit word at a time ---
struct ReadAhead {
    uint16_t handle;
    uint16_t filled;  // bytes the last DOS read gave
    uint16_t next;    // next unread byte
    // The size has to be even: words are taken from one buffer load only, so an odd size would
    // strand a byte at the end of a full read.
    uint8_t buffer[READ_AHEAD_BYTES];
};

ReadAhead read_ahead;
// Kept after the header is read because load_patterns looks up in it where each pattern is played.
uint8_t order_list[ORDER_COUNT];
// Where each sample starts in the sample block, in paragraphs. Samples count from 1, so entry 0 is
// unused.
uint32_t sample_offset_units[SAMPLE_COUNT + 1];

void start_reading(uint16_t handle) {
    // With filled and next both zero the buffer counts as used up, so the first read_word goes to
    // DOS.
    read_ahead.handle = handle;
    read_ahead.filled = 0;
    read_ahead.next = 0;
}

// Only the last DOS read of a file can come back short, so a lone byte left in the buffer is
// the end of the file and no word can be made of it.
bool read_word(uint8_t& first, uint8_t& second) {
    ReadAhead& r = read_ahead;
    if (r.next >= r.filled) {
        const pc::DosResult got = pc::dos_read(r.handle, r.buffer, READ_AHEAD_BYTES);
        // A failed read counts as zero bytes, so callers see it as the end of the file.
        r.filled = got.ok ? uint16_t(got.value) : 0;
        r.next = 0;
    }
    if (r.filled - r.next < 2) return false;
    first = r.buffer[r.next];
    second = r.buffer[r.next + 1];
    r.next += 2;
    return true;
}

bool read_big_endian(uint16_t& value) {
    uint8_t high, low;
    if (!read_word(high, low)) return false;
    // The bytes 12h 34h give 1234h.
    value = uint16_t(high << 8 | low);
    return true;
}

bool read_bytes(uint8_t* destination, uint32_t count) {
    // Bytes go in pairs, so an odd count leaves its last byte unread: a count of 5 reads 4. A
    // count of 0 reads nothing and succeeds. When the file ends early, the pairs already stored
    // stay in the destination.
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        if (!read_word(destination[i], destination[i + 1])) return false;
    }
    return true;
}

bool skip_bytes(uint32_t count) {
    uint8_t a, b;
    // Skipped bytes are read and dropped, which keeps the buffer and the file position in step;
    // pairs are counted as in read_bytes.
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        if (!read_word(a, b)) return false;
    }
    return true;
}

// ---- failures -------------------------------------------------------------------------------
bool fail(LoadedModule& m, LoadFailure why) {
    // Needs the handle set by start_reading, and must run once per failed load because it closes
    // the file. It frees no memory. The result is false in every case, so callers can return it
    // directly.
    pc::dos_close(read_ahead.handle);
    m.failure = why;
    return false;
}

bool reserve(uint32_t bytes, uint16_t& segment) {
    // The division rounds down, so callers pass whole paragraphs, and no more than 65,535 of them
    // or the cast would cut the number. On failure the segment is left as it was.
    const pc::DosResult got = pc::dos_allocate(uint16_t(bytes / PARAGRAPH_BYTES));
    if (!got.ok) return false;
    segment = uint16_t(got.value);
    return true;
}

uint8_t* host_pointer(uint16_t segment) {
    return pc::physical(pc::physical_address(segment, 0));
}

// ---- sample headers -------------------------------------------------------------------------

bool read_sample_header(LoadedModule& m, uint8_t i, uint32_t& units) {
    SampleInfo& s = m.samples[i];
    // Taken before this sample's own units are added: if samples 1 and 2 need 3 and 5 units, the
    // offsets of samples 1 to 3 are 0, 3 and 8.
    sample_offset_units[i] = units;
    if (!skip_bytes(SAMPLE_NAME_BYTES)) return fail(m, LoadFailure::SHORT_HEADER);
    uint16_t words, finetune_volume, loop_start, loop_length;
    if (!read_big_endian(words)) return fail(m, LoadFailure::SHORT_HEADER);
    if (!read_big_endian(finetune_volume) || !read_big_endian(loop_start) ||
        !read_big_endian(loop_length)) {
        return fail(m, LoadFailure::SHORT_HEADER);
    }
    // Finetune and volume are single bytes read together as one word: 0F40h is finetune 15 and
    // volume 64.
    if (!sample_info_from_header(words, uint8_t(finetune_volume >> 8),
                                 uint8_t(finetune_volume & 0xFF), loop_start, loop_length, s)) {
        return fail(m, LoadFailure::SAMPLE_TOO_LONG);
    }
    units += sample_units(s.length);
    return true;
}

// ---- patterns -------------------------------------------------------------------------------

bool read_pattern_into_scratch(uint8_t channel_count, uint8_t* scratch) {
    // The file stores a pattern row by row with the channels side by side, while the scratch block
    // holds one whole column after another. With 4 channels, the seventh cell in the file is row 1
    // of the third column.
    for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row) {
        for (uint8_t c = 0; c < channel_count; ++c) {
            uint8_t bytes[CELL_BYTES];
            if (!read_word(bytes[0], bytes[1]) || !read_word(bytes[2], bytes[3])) return false;
            write_cell(scratch + c * COLUMN_BYTES, row, stored_cell_from_file(bytes));
        }
    }
    return true;
}

// The index of the first stored column equal to `column`, appending it when there is none.
bool find_or_store_column(LoadedModule& m, const uint8_t* column, uint8_t& index) {
    for (uint16_t i = 0; i < m.column_count; ++i) {
        if (std::memcmp(m.column_store + i * COLUMN_BYTES, column, COLUMN_BYTES) == 0) {
            index = uint8_t(i);
            return true;
        }
    }
    // An 8-bit index addresses 256 columns; a module that needs more cannot be held.
    if (m.column_count >= COLUMN_STORE_MAX_COLUMNS) return false;
    std::memcpy(m.column_store + m.column_count * COLUMN_BYTES, column, COLUMN_BYTES);
    index = uint8_t(m.column_count);
    m.column_count += 1;
    return true;
}

bool load_patterns(LoadedModule& m, uint8_t* scratch) {
    for (uint16_t p = 0; p < m.pattern_count; ++p) {
        if (!read_pattern_into_scratch(m.channel_count, scratch)) {
            return fail(m, LoadFailure::SHORT_PATTERNS);
        }
        // Conversion comes before the search, so that columns are compared and stored in their
        // final form.
        for (uint8_t c = 0; c < m.channel_count; ++c)
            convert_periods_to_notes(scratch + c * COLUMN_BYTES);
        for (uint8_t c = 0; c < m.channel_count; ++c) {
            uint8_t index;
            if (!find_or_store_column(m, scratch + c * COLUMN_BYTES, index)) {
                return fail(m, LoadFailure::TOO_MANY_COLUMNS);
            }
            // The map is indexed by order position, not by pattern: with an order list of 0, 1, 0,
            // the columns of pattern 0 are entered at positions 0 and 2. The whole list is
            // searched, including entries beyond the song length.
            for (uint32_t j = 0; j < ORDER_COUNT; ++j) {
                if (order_list[j] == p) m.column_map[c][j] = index;
            }
        }
    }
    return true;
}

void reset_record(LoadedModule& m) {
    const uint8_t restart_order = m.restart_order;  // the configuration's until the file says
    // The segments survive the reset, so blocks from an earlier load can still be released if the
    // open fails. Past that point reserve overwrites them, so a caller that still holds blocks has
    // to release them first.
    const uint16_t column_store_segment = m.column_store_segment;
    const uint16_t sample_block_segment = m.sample_block_segment;
    const uint16_t scratch_segment = m.scratch_segment;
    m = LoadedModule{};
    m.restart_order = restart_order;
    m.column_store_segment = column_store_segment;
    m.sample_block_segment = sample_block_segment;
    m.scratch_segment = scratch_segment;
}

}  // namespace

bool load_module(LoadedModule& m, const char* file_name, ReserveOwnBlock reserve_own_block) {
    reset_record(m);
    const pc::DosResult opened = pc::dos_open(file_name, pc::DOS_ACCESS_READ);
    if (!opened.ok) {
        m.failure = LoadFailure::CANNOT_OPEN;
        return false;
    }
    start_reading(uint16_t(opened.value));

    // A block that cannot be reserved fails the load like a file that cannot be held; what
    // was reserved before it stays held until release_module.
    if (reserve_own_block != nullptr && !reserve_own_block()) {
        return fail(m, LoadFailure::OUT_OF_MEMORY);
    }
    if (!reserve(COLUMN_STORE_BYTES, m.column_store_segment)) {
        return fail(m, LoadFailure::OUT_OF_MEMORY);
    }
    m.column_store = host_pointer(m.column_store_segment);
    if (!reserve(SCRATCH_BYTES, m.scratch_segment)) return fail(m, LoadFailure::OUT_OF_MEMORY);
    uint8_t* scratch = host_pointer(m.scratch_segment);

    if (!skip_bytes(TITLE_BYTES)) return fail(m, LoadFailure::SHORT_HEADER);
    uint32_t units = 0;
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        // The helper has already called fail; calling it again here would close the handle twice.
        // The same holds for load_patterns below.
        if (!read_sample_header(m, i, units)) return false;
    }
    uint8_t song_length, restart;
    if (!read_word(song_length, restart)) return fail(m, LoadFailure::SHORT_HEADER);
    m.song_length = song_length;
    m.restart_order = restart;
    if (!read_bytes(order_list, ORDER_COUNT)) return fail(m, LoadFailure::SHORT_HEADER);
    uint8_t largest = 0;
    // The number of patterns is not taken from a header field but from the largest entry in the
    // whole list: 11 means 12 patterns. An entry of 255 gives 256, which needs the 16-bit count.
    for (uint8_t entry : order_list) largest = entry > largest ? entry : largest;
    m.pattern_count = uint16_t(largest + 1);

    if (!read_bytes(m.signature, 4)) return fail(m, LoadFailure::SHORT_HEADER);
    const Signature* signature = module::find_signature(m.signature);
    if (signature == nullptr) return fail(m, LoadFailure::UNKNOWN_SIGNATURE);
    if (!signature->mixing_player_reads) return fail(m, LoadFailure::UNPLAYED_SIGNATURE);
    m.channel_count = signature->channel_count;

    if (!load_patterns(m, scratch)) return false;
    // Freed before the samples are reserved, so that its memory is available to them. The zero
    // keeps release_module from freeing it a second time.
    pc::dos_free(m.scratch_segment);
    m.scratch_segment = 0;
    // DOS shrinks a block in place, so column_store stays valid while the unused tail is given
    // back.
    pc::dos_resize(m.column_store_segment,
                   uint16_t(m.column_count * COLUMN_BYTES / PARAGRAPH_BYTES));

    // More than 65,535 units is more than DOS can hand out in one block (or than the PC has).
    // A module whose samples are all empty needs no sample block; its samples have no data.
    if (units > 0xFFFF) return fail(m, LoadFailure::OUT_OF_MEMORY);
    m.sample_block_units = uint16_t(units);
    if (units == 0) {
        for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) m.samples[i].data = nullptr;
    } else {
        if (!reserve(units * PARAGRAPH_BYTES, m.sample_block_segment)) {
            return fail(m, LoadFailure::OUT_OF_MEMORY);
        }
        uint8_t* block = host_pointer(m.sample_block_segment);
        // All pointers are set before any data is read, so samples beyond an early end of the file
        // still point into the block.
        for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
            m.samples[i].data =
                reinterpret_cast<const int8_t*>(block + sample_offset_units[i] * PARAGRAPH_BYTES);
        }
        // The file may end inside the sample data; what is missing stays as the block had it.
        for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
            // Samples follow one another directly in the file but start on paragraph boundaries in
            // the block, so each is read on its own.
            if (!read_bytes(block + sample_offset_units[i] * PARAGRAPH_BYTES,
                            m.samples[i].length)) {
                break;
            }
        }
    }

    pc::dos_close(read_ahead.handle);
    // Set only here, so a load that failed at any step leaves it false; sample data cut short
    // still counts as loaded.
    m.loaded = true;
    return true;
}

void release_module(LoadedModule& m) {
    // A zero segment means no block is held, so this works after a load that stopped halfway and
    // when called twice. The failure and the signature are kept, so load_failure_text can still be
    // asked afterwards.
    if (m.sample_block_segment != 0) pc::dos_free(m.sample_block_segment);
    if (m.column_store_segment != 0) pc::dos_free(m.column_store_segment);
    if (m.scratch_segment != 0) pc::dos_free(m.scratch_segment);
    m.sample_block_segment = 0;
    m.column_store_segment = 0;
    m.scratch_segment = 0;
    m.column_store = nullptr;
    m.column_count = 0;
    // The data pointers lead into the block just freed and must not outlive it.
    for (SampleInfo& s : m.samples) s = SampleInfo{};
    m.loaded = false;
}

std::string load_failure_text(const LoadedModule& m) {
    std::string text;
    // The four signature bytes have no terminator, so the length is given.
    const std::string signature(reinterpret_cast<const char*>(m.signature), 4);
    switch (m.failure) {
        case LoadFailure::NONE:
            return "loaded";
        case LoadFailure::CANNOT_OPEN:
            return "cannot open the file";
        case LoadFailure::OUT_OF_MEMORY:
            return "not enough memory for the module";
        case LoadFailure::SHORT_HEADER:
            return "the file ends inside the module header";
        case LoadFailure::SAMPLE_TOO_LONG:
            return "a sample is longer than 65,534 bytes";
        case LoadFailure::UNKNOWN_SIGNATURE:
            text = "unknown module signature \"";
            // A file that is not a module can hold any bytes here; those outside printable ASCII
            // are shown as question marks.
            for (char ch : signature) text += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
            text += "\"";
            return text;
        case LoadFailure::UNPLAYED_SIGNATURE:
            return "\"" + signature + "\" modules (" +
                   std::to_string(module::find_signature(m.signature)->channel_count) +
                   " channels) are not played; this player reads M.K., FLT4, 8CHN and FLT8";
        case LoadFailure::SHORT_PATTERNS:
            return "the file ends inside the pattern data";
        case LoadFailure::TOO_MANY_COLUMNS:
            return module::TOO_MANY_COLUMNS_TEXT;
    }
    return "load failed";
}

}  // namespace mixer
