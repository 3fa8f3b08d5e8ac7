/*
 * Encodes RGB pixels as a PNG file without compressing them. write_png_rgb lays out the scanlines,
 * zlib_stored wraps them as a zlib stream, and put_chunk frames each part with its length and
 * checksum. The whole file is assembled in memory before the output is opened.
 */
#include "png_write.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pictures {
namespace {

// Works a byte at a time through a table built on the first call. It applies neither the initial
// nor the final inversion of CRC-32; put_chunk does both.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, std::size_t count) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

void put_u32_be(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The length counts the data alone, while the CRC also covers the four type characters. The type's
// position is kept as an index because the inserts may move the vector's storage.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_u32_be(out, static_cast<uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = crc32_update(0xFFFFFFFFu, out.data() + type_at, 4 + data.size());
    put_u32_be(out, crc ^ 0xFFFFFFFFu);
}

// zlib stream made of stored blocks (at most 65535 bytes each) and the Adler-32 trailer.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    std::size_t at = 0;
    // Testing at the end gives empty input one final block of length 0. For 70000 bytes the blocks
    // hold 65535 and 4465, and only the second is marked last.
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        z.push_back(last ? 1 : 0);
        // Stored blocks give their length and its complement low byte first, unlike the big-endian
        // numbers elsewhere in the file.
        z.push_back(static_cast<uint8_t>(length));
        z.push_back(static_cast<uint8_t>(length >> 8));
        z.push_back(static_cast<uint8_t>(~length));
        z.push_back(static_cast<uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at every byte keeps both sums below 65521, so they fit the two 16-bit halves of
        // the trailer.
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    put_u32_be(z, (b << 16) | a);
    return z;
}

}  // namespace

bool write_png_rgb(const std::string& path, int width, int height, const std::vector<Rgb>& pixels) {
    // The signs are checked before the casts, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    std::vector<uint8_t> raw;
    // Each row takes one filter byte plus three per pixel: a 2 x 2 image needs 2 x 7 = 14 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type "none"
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)];
            raw.insert(raw.end(), {p.red, p.green, p.blue});
        }
    }
    std::vector<uint8_t> header;
    put_u32_be(header, static_cast<uint32_t>(width));
    put_u32_be(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", zlib_stored(raw));
    put_chunk(file, "IEND", {});

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered bytes may only fail to reach the file then.
    return std::fclose(out) == 0 && written;
}

}  // namespace pictures
