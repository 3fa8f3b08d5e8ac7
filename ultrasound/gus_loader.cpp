// The UltraSound player's loader: the module's header and patterns are read front to back in
// 16-bit words through a small read-ahead buffer; pattern cells are kept as the file has them
// in a store of distinct channel columns; the sample data goes straight from the file into an
// upload buffer and from there into the card's memory.
#include <cstring>

#include "platform/program/pc.h"
#include "ultrasound/gus_player.h"

namespace ultrasound {

namespace {

using module::SAMPLE_NAME_BYTES;
using module::TITLE_BYTES;
using module::VOLUME_MAX;
constexpr uint32_t SAMPLE_ALIGNMENT = 32;
constexpr uint16_t PARAGRAPH = 16;

// This player reads every signature of the table, 6CHN and OCTA too.
uint8_t channels_for_signature(const uint8_t bytes[4]) {
    const module::Signature* s = module::find_signature(bytes);
    return s ? s->channel_count : 0;
}

// ---- reading the file ------------------------------------------------------------------------

bool read_byte(ReadAhead& f, uint8_t& out) {
    if (f.used == f.filled) {
        const pc::DosResult r = pc::dos_read(f.handle, f.bytes, READ_AHEAD_BYTES);
        f.filled = r.ok ? uint16_t(r.value) : 0;
        f.used = 0;
        if (f.filled == 0) return false;
    }
    out = f.bytes[f.used++];
    return true;
}

// One 16-bit word as it stands in the file (first byte first).
bool read_word(ReadAhead& f, uint8_t out[2]) {
    return read_byte(f, out[0]) && read_byte(f, out[1]);
}

bool read_bytes(ReadAhead& f, uint8_t* out, uint16_t count) {
    for (uint16_t i = 0; i < count; i += 2)
        if (!read_word(f, out + i)) return false;
    return true;
}

bool read_big_endian(ReadAhead& f, uint16_t& value) {
    uint8_t w[2];
    if (!read_word(f, w)) return false;
    value = uint16_t(w[0] << 8 | w[1]);
    return true;
}

bool skip(ReadAhead& f, uint16_t count) {
    uint8_t w[2];
    for (uint16_t i = 0; i < count; i += 2)
        if (!read_word(f, w)) return false;
    return true;
}

// ---- memory ----------------------------------------------------------------------------------

bool reserve(uint32_t bytes, uint16_t& segment) {
    const pc::DosResult r = pc::dos_allocate(uint16_t(bytes / PARAGRAPH));
    if (!r.ok) return false;
    segment = uint16_t(r.value);
    return true;
}

void give_back(uint16_t& segment) {
    if (segment == 0) return;
    pc::dos_free(segment);
    segment = 0;
}

uint8_t* block(uint16_t segment) {
    return pc::physical(pc::physical_address(segment, 0));
}

// ---- the steps -------------------------------------------------------------------------------

bool fail(GusPlayer& p, GusLoadFailure why) {
    pc::dos_close(p.file.handle);
    p.load_failure = why;
    return false;
}

// A loop that starts at or past the sample's end would play the card memory after it: such a
// loop is dropped. (One that starts inside and runs past the end plays to the end.)
void store_loop(GusSample& s, uint16_t start_words, uint16_t length_words) {
    const uint32_t start = 2 * uint32_t(start_words), length = 2 * uint32_t(length_words);
    const bool inside = start < s.length;
    s.loop_start = inside ? uint16_t(start) : 0;
    s.loop_length = inside ? uint16_t(length > 0xFFFF ? 0xFFFE : length) : 0;
}

bool read_sample_headers(GusPlayer& p) {
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        GusSample& s = p.samples[i];
        uint16_t words;
        uint8_t finetune_volume[2];
        uint16_t loop_start_words, loop_length_words;
        if (!skip(p.file, SAMPLE_NAME_BYTES) || !read_big_endian(p.file, words) ||
            !read_word(p.file, finetune_volume) || !read_big_endian(p.file, loop_start_words) ||
            !read_big_endian(p.file, loop_length_words))
            return fail(p, GusLoadFailure::SHORT_HEADER);
        // A byte count of 65,536 or more does not fit the record: it would wrap round and the
        // next sample would play this one's bytes.
        if (words > SAMPLE_WORDS_MAX) return fail(p, GusLoadFailure::SAMPLE_TOO_LONG);
        s.length = words < 2 ? 0 : uint16_t(2 * words);
        s.finetune = finetune_volume[0];
        s.volume = finetune_volume[1] > VOLUME_MAX ? VOLUME_MAX : finetune_volume[1];
        store_loop(s, loop_start_words, loop_length_words);
    }
    return true;
}

// Card memory the samples take as the upload lays them out: each at a multiple of 32,
// followed by its copies of the last byte.
uint32_t card_bytes_for_samples(const GusPlayer& p) {
    const uint32_t copies = p.card.dma_channel == 0 ? 1 : 2;
    uint32_t end = 0;
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        const GusSample& s = p.samples[i];
        if (s.length == 0) continue;
        end = (end + SAMPLE_ALIGNMENT - 1) & ~(SAMPLE_ALIGNMENT - 1);
        end += s.length + copies;
    }
    return end;
}

// The first stored column equal to this one, or a new one appended; false when the store
// (256 columns, as an 8-bit index addresses them) is full.
bool store_column(GusPatterns& patterns, const uint8_t* column, uint8_t& index) {
    for (uint16_t i = 0; i < patterns.column_count; ++i) {
        if (std::memcmp(patterns.column_store + i * COLUMN_BYTES, column, COLUMN_BYTES) == 0) {
            index = uint8_t(i);
            return true;
        }
    }
    if (patterns.column_count == COLUMN_STORE_MAX_COLUMNS) return false;
    std::memcpy(patterns.column_store + patterns.column_count * COLUMN_BYTES, column, COLUMN_BYTES);
    index = uint8_t(patterns.column_count++);
    return true;
}

bool read_patterns(GusPlayer& p, uint16_t pattern_count) {
    uint8_t* scratch = block(p.memory.scratch_segment);
    const uint16_t channels = p.song.channel_count;
    for (uint16_t pattern = 0; pattern < pattern_count; ++pattern) {
        for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row)
            for (uint16_t c = 0; c < channels; ++c)
                if (!read_bytes(p.file, scratch + c * COLUMN_BYTES + row * 4, 4))
                    return fail(p, GusLoadFailure::SHORT_PATTERNS);
        uint8_t column_index[MAX_CHANNELS] = {};
        for (uint16_t c = 0; c < channels; ++c)
            if (!store_column(p.patterns, scratch + c * COLUMN_BYTES, column_index[c]))
                return fail(p, GusLoadFailure::TOO_MANY_COLUMNS);
        for (uint8_t j = 0; j < ORDER_COUNT; ++j) {
            if (p.patterns.order_list[j] != pattern) continue;
            for (uint8_t c = 0; c < MAX_CHANNELS; ++c)
                p.patterns.column_map[c][j] = column_index[c];
        }
    }
    return true;
}

bool read_header_and_patterns(GusPlayer& p) {
    if (!skip(p.file, TITLE_BYTES)) return fail(p, GusLoadFailure::SHORT_HEADER);
    if (!read_sample_headers(p)) return false;
    // Checked before anything reaches the card: past its end the addresses would wrap round
    // onto the first samples.
    p.card_bytes_needed = card_bytes_for_samples(p);
    if (p.card_bytes_needed > GUS_DRAM_BYTES) return fail(p, GusLoadFailure::CARD_MEMORY_FULL);
    uint8_t length_restart[2];
    if (!read_word(p.file, length_restart)) return fail(p, GusLoadFailure::SHORT_HEADER);
    p.song.song_length = length_restart[0];
    p.song.restart_order = length_restart[1];
    if (!read_bytes(p.file, p.patterns.order_list, ORDER_COUNT))
        return fail(p, GusLoadFailure::SHORT_HEADER);
    uint16_t pattern_count = 0;
    for (uint8_t entry : p.patterns.order_list)
        if (entry + 1 > pattern_count) pattern_count = uint16_t(entry + 1);
    uint8_t signature[4];
    if (!read_bytes(p.file, signature, 4)) return fail(p, GusLoadFailure::SHORT_HEADER);
    const uint8_t channels = channels_for_signature(signature);
    if (channels == 0) return fail(p, GusLoadFailure::UNKNOWN_SIGNATURE);
    p.song.channel_count = channels;
    return read_patterns(p, pattern_count);
}

// The upload buffer is the 64 KB window that starts at the first 64 KB boundary inside the
// block, so that no DMA transfer from it crosses one.
uint32_t upload_buffer_address(uint16_t segment) {
    const uint32_t start = pc::physical_address(segment, 0);
    return (start + UPLOAD_BUFFER_BYTES - 1) & ~(UPLOAD_BUFFER_BYTES - 1);
}

void upload_samples(GusPlayer& p) {
    const uint32_t buffer = upload_buffer_address(p.memory.upload_segment);
    p.upload_address = 0;
    for (uint8_t i = 1; i <= SAMPLE_COUNT; ++i) {
        GusSample& s = p.samples[i];
        if (s.length == 0) continue;
        p.upload_address = (p.upload_address + SAMPLE_ALIGNMENT - 1) & ~(SAMPLE_ALIGNMENT - 1);
        s.address = p.upload_address;
        // A file that ends early leaves whatever the buffer held: the load still succeeds.
        pc::dos_read(p.file.handle, pc::physical(buffer), s.length);
        p.upload_address = gus_upload(p.card, buffer, s.length, s.address);
    }
}

}  // namespace

bool gus_load(GusPlayer& p, const char* file_name) {
    p.load_failure = GusLoadFailure::NONE;
    p.card_bytes_needed = 0;
    const pc::DosResult opened = pc::dos_open(file_name, pc::DOS_ACCESS_READ);
    if (!opened.ok) {
        p.load_failure = GusLoadFailure::CANNOT_OPEN;
        return false;
    }
    p.file.handle = uint16_t(opened.value);
    p.file.filled = p.file.used = 0;

    // Without the blocks there is nowhere to put the module; the load fails rather than write
    // through a null segment.
    if (!reserve(COLUMN_STORE_BYTES, p.memory.column_store_segment))
        return fail(p, GusLoadFailure::OUT_OF_MEMORY);
    p.patterns.column_store = block(p.memory.column_store_segment);
    p.patterns.column_count = 0;
    if (!reserve(SCRATCH_BYTES, p.memory.scratch_segment))
        return fail(p, GusLoadFailure::OUT_OF_MEMORY);

    if (!read_header_and_patterns(p)) return false;
    give_back(p.memory.scratch_segment);

    gus_reset(p.card);
    pc::dos_resize(p.memory.column_store_segment,
                   uint16_t(uint32_t(p.patterns.column_count) * COLUMN_BYTES / PARAGRAPH));

    const uint16_t unused = uint16_t(p.file.filled - p.file.used);
    if (unused != 0) pc::dos_seek(p.file.handle, pc::DOS_SEEK_CURRENT, -int32_t(unused));
    p.file.filled = p.file.used = 0;

    if (!reserve(UPLOAD_BLOCK_BYTES, p.memory.upload_segment))
        return fail(p, GusLoadFailure::OUT_OF_MEMORY);
    upload_samples(p);
    give_back(p.memory.upload_segment);

    pc::dos_close(p.file.handle);
    return true;
}

std::string gus_load_failure_text(const GusPlayer& p) {
    switch (p.load_failure) {
        case GusLoadFailure::NONE:
            return "loaded";
        case GusLoadFailure::CANNOT_OPEN:
            return "cannot open the file";
        case GusLoadFailure::OUT_OF_MEMORY:
            return "not enough memory for the module";
        case GusLoadFailure::SHORT_HEADER:
            return "the file ends inside the module header";
        case GusLoadFailure::SAMPLE_TOO_LONG:
            return "a sample is longer than 65,534 bytes";
        case GusLoadFailure::UNKNOWN_SIGNATURE:
            return "unknown module signature; this player reads M.K., FLT4, 6CHN, 8CHN, FLT8 "
                   "and OCTA";
        case GusLoadFailure::SHORT_PATTERNS:
            return "the file ends inside the pattern data";
        case GusLoadFailure::TOO_MANY_COLUMNS:
            return module::TOO_MANY_COLUMNS_TEXT;
        case GusLoadFailure::CARD_MEMORY_FULL:
            return "the samples need " + std::to_string(p.card_bytes_needed) +
                   " bytes of card memory; the card holds " + std::to_string(GUS_DRAM_BYTES);
    }
    return "load failed";
}

}  // namespace ultrasound
