/*
 * Decides from a file's bytes alone whether it can be a MOD file, and words the reason when it
 * cannot. module_file_problem looks at the kind of file, reads it whole and passes the bytes to
 * why_not_a_mod_file; an empty string means no problem.
 */
#include "tools/modtool/mod_check.h"

#include <fstream>
#include <iterator>

#include "module/format.h"
#include "tools/modtool/loaded_module.h"

namespace modtool {

namespace {

// High byte first: 0x12, 0x34 give 0x1234. The caller sees to it that at + 1 is inside the vector.
uint16_t big_endian(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] << 8 | b[at + 1]);
}

std::string with_thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1084 has three left after
        // the 1 and becomes 1,084.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string why_not_a_mod_file(const std::vector<uint8_t>& bytes) {
    using namespace module;
    // The length is tested first because the reads of the header below index the vector unchecked.
    const uint64_t size = bytes.size();
    if (size < PATTERN_DATA_OFFSET)
        return with_thousands(size) + " bytes, shorter than the " +
               with_thousands(PATTERN_DATA_OFFSET) + "-byte header";
    const Signature* signature = find_signature(&bytes[SIGNATURE_OFFSET]);
    if (signature == nullptr)
        return "no known signature at offset " + with_thousands(SIGNATURE_OFFSET);
    // The whole order list is searched, whatever the song's length.
    uint8_t largest = 0;
    for (uint32_t i = 0; i < ORDER_COUNT; ++i)
        largest = std::max(largest, bytes[ORDER_LIST_OFFSET + i]);
    // Patterns count from 0, so a largest entry of 7 means 8 patterns.
    const uint64_t patterns = uint64_t(largest) + 1;
    const uint64_t with_patterns =
        PATTERN_DATA_OFFSET + patterns * signature->channel_count * COLUMN_BYTES;
    if (size < with_patterns)
        return "its " + std::to_string(patterns) + " patterns end at byte " +
               with_thousands(with_patterns) + ", past the file's " + with_thousands(size);
    uint64_t sample_bytes = 0;
    for (uint32_t i = 0; i < SAMPLE_COUNT; ++i) {
        const uint16_t words = big_endian(bytes, TITLE_BYTES + i * SAMPLE_HEADER_BYTES +
                                                     SAMPLE_NAME_BYTES);
        // Lengths are in words of two bytes: 3 adds 6 bytes, while 0 and 1 count as no sample.
        if (words >= 2) sample_bytes += uint64_t(words) * 2;
    }
    if (size < with_patterns + sample_bytes)
        return "its sample lengths reach " + with_thousands(with_patterns + sample_bytes - size) +
               " bytes past the file's end";
    return {};
}

std::string module_title(const std::vector<uint8_t>& bytes) {
    std::string title;
    for (size_t i = 0; i < module::TITLE_BYTES && i < bytes.size() && bytes[i] != 0; ++i)
        title += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '?';
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

std::string module_file_problem(const std::string& file, std::vector<uint8_t>& bytes) {
    // Comes before the opening, since opening a FIFO could wait for a writer without end.
    if (std::string problem = not_a_module_file(file); !problem.empty())
        return file + ": " + problem;
    std::ifstream in(file, std::ios::binary);
    if (!in) return file + ": cannot be read";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return file + ": cannot be read";
    if (std::string why = why_not_a_mod_file(bytes); !why.empty())
        return file + ": not a MOD file: " + why;
    return {};
}

}  // namespace modtool
