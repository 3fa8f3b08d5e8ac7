/*
 * Puts a 64-byte header in front of a loadable image and, on the way back, proves a file whole
 * before handing out the image inside it. make_program_file writes the fields at fixed offsets and
 * check_program_file reads them at the same ones, so the two must change together. Both hash the
 * image with sha256, which feeds compress one block at a time. The hash works big-endian while the
 * header is little-endian, and both go byte by byte, so the host's own byte order does not matter.
 */
#include "platform/program/program_file.h"

#include <cstring>

namespace pc {

namespace {

// Entry i belongs to round i of compress. A changed value or order alters the digests, and files
// already made would then be refused.
constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
constexpr uint32_t rotate_right(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Folds one 64-byte block into state. The sums rely on uint32_t wrapping at 2^32.
void compress(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    // Each new word is built from words 2, 7, 15 and 16 places back, so the loop must run upwards.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        uint32_t choose = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choose + ROUND_CONSTANTS[i] + w[i];
        uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        // The shift runs from h back to a so that each value is copied before it is overwritten; e
        // takes the old d, and a comes last.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Lowest byte first: 64 is stored as 40 00 00 00 in hex.
void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

void put64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Starts at the highest byte, so each shift makes room for the next lower one; this undoes put32.
uint32_t get32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

uint64_t get64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

}  // namespace

Sha256 sha256(std::span<const uint8_t> bytes) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // For 150 bytes, whole is 128 and the remaining 22 go to the padded tail.
    size_t whole = bytes.size() / 64 * 64;
    for (size_t i = 0; i < whole; i += 64) compress(state, bytes.data() + i);
    uint8_t tail[128] = {};
    size_t rest = bytes.size() - whole;
    if (rest) std::memcpy(tail, bytes.data() + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 mark and the 8-byte length need 9 bytes: a rest of 55 just fills one block, 56
    // needs a second.
    size_t tail_bytes = rest < 56 ? 64 : 128;
    uint64_t bits = uint64_t(bytes.size()) * 8;
    // The length in bits goes big-endian into the last 8 bytes of the final block.
    for (int i = 0; i < 8; ++i) tail[tail_bytes - 1 - size_t(i)] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < tail_bytes; i += 64) compress(state, tail + i);
    Sha256 digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[size_t(4 * i + j)] = uint8_t(state[i] >> (24 - 8 * j));
    return digest;
}

std::vector<uint8_t> make_program_file(std::span<const uint8_t> image, uint32_t machine_version) {
    // The zero fill also sets bytes 20 to 23, which check_program_file requires to be zero.
    std::vector<uint8_t> file(PROGRAM_FILE_HEADER_BYTES + image.size(), 0);
    std::memcpy(file.data(), PROGRAM_FILE_MAGIC, sizeof PROGRAM_FILE_MAGIC);
    put32(&file[8], PROGRAM_FILE_FORMAT);
    put32(&file[12], uint32_t(PROGRAM_FILE_HEADER_BYTES));
    put32(&file[16], machine_version);
    put64(&file[24], image.size());
    Sha256 digest = sha256(image);
    std::memcpy(&file[32], digest.data(), digest.size());
    // With an empty image the file ends at the header, and indexing byte 64 would be out of range.
    if (!image.empty()) std::memcpy(&file[PROGRAM_FILE_HEADER_BYTES], image.data(), image.size());
    return file;
}

bool has_program_file_magic(std::span<const uint8_t> start) {
    return start.size() >= sizeof PROGRAM_FILE_MAGIC &&
           std::memcmp(start.data(), PROGRAM_FILE_MAGIC, sizeof PROGRAM_FILE_MAGIC) == 0;
}

std::string check_program_file(std::span<const uint8_t> file, uint32_t machine_version,
                               std::span<const uint8_t>& image) {
    if (!has_program_file_magic(file)) return "is not a program file of this machine";
    // Must come before the reads at fixed offsets below, and keeps the subtraction for present
    // from wrapping.
    if (file.size() < PROGRAM_FILE_HEADER_BYTES)
        return "is damaged: it is cut short inside its header (" + std::to_string(file.size()) +
               " bytes)";
    const uint8_t* h = file.data();
    uint32_t format = get32(h + 8);
    if (format != PROGRAM_FILE_FORMAT || get32(h + 12) != PROGRAM_FILE_HEADER_BYTES ||
        get32(h + 20) != 0)
        return "has a program header of a format this machine does not read (format " +
               std::to_string(format) + ")";
    uint32_t built_for = get32(h + 16);
    if (built_for != machine_version)
        return "was built for version " + std::to_string(built_for) +
               " of this machine, which is version " + std::to_string(machine_version);
    uint64_t size = get64(h + 24);
    uint64_t present = file.size() - PROGRAM_FILE_HEADER_BYTES;
    // Bounding size first keeps size plus the header from overflowing in the message below.
    if (size > PROGRAM_FILE_LARGEST_IMAGE)
        return "is damaged: its header gives an image of " + std::to_string(size) + " bytes";
    // A 164-byte file whose header gives 120 has only 100 present and is reported as 164 of 184
    // bytes.
    if (present < size)
        return "is damaged: it is cut short (" + std::to_string(file.size()) + " of " +
               std::to_string(size + PROGRAM_FILE_HEADER_BYTES) + " bytes)";
    if (present > size)
        return "is damaged: it has " + std::to_string(present - size) +
               " bytes more than its header gives";
    std::span<const uint8_t> body = file.subspan(PROGRAM_FILE_HEADER_BYTES);
    Sha256 digest = sha256(body);
    if (std::memcmp(digest.data(), h + 32, digest.size()) != 0)
        return "is damaged: its contents do not match their digest";
    // Set only after every check has passed. It is a view into file, so the caller's bytes must
    // outlive it.
    image = body;
    return "";
}

}  // namespace pc
