/*
 * Encodes an RGB picture as a PNG in memory and passes the bytes to write_binary_file. encode_png
 * puts a filter byte before each row, has zlib_stored wrap the rows and put_chunk frame the parts.
 * Two checksums are involved: the CRC covers a chunk's type and body, the Adler-32 only the
 * unwrapped rows. Nothing is compressed, so the size of the file depends on the picture's
 * dimensions alone.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>

#include "asset_source.h"

namespace asset_tools {

RgbPicture::RgbPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) : width(w), height(h) {
    rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

// Points outside the picture are ignored, so callers may draw across its edges. In a picture 10
// wide, (3, 2) starts at byte (2 * 10 + 3) * 3 = 69.
void RgbPicture::set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                     3;
    rgb[at] = r;
    rgb[at + 1] = g;
    rgb[at + 2] = b;
}

namespace {

// The reflected CRC-32 that PNG uses, one table lookup per byte. The table is built on the first
// call; the register starts with all bits set and is inverted at the end.
uint32_t crc32(const uint8_t* data, std::size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32_be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    put_u32_be(out, static_cast<uint32_t>(body.size()));
    // Type and body are joined first because the CRC runs over both, while the length above counts
    // the body alone.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_u32_be(out, crc32(typed.data(), typed.size()));
}

std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still yields the final block that a deflate
    // stream must have.
    do {
        // A stored block's length has 16 bits. 70000 bytes become a block of 65535 with flag 0 and
        // one of 4465 with flag 1.
        const std::size_t len = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + len == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(len & 0xFF));
        out.push_back(static_cast<uint8_t>(len >> 8));
        // The length follows again with its bits inverted, low byte first: 4465 is 1171h, written
        // 71h 11h 8Eh EEh.
        out.push_back(static_cast<uint8_t>(~len & 0xFF));
        out.push_back(static_cast<uint8_t>((~len >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
    } while (at < raw.size());
    // Adler-32 over the raw bytes. Reducing at each step keeps both sums below 65521, so each fits
    // its 16-bit half.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32_be(out, (b << 16) | a);
    return out;
}

}  // namespace

std::vector<uint8_t> encode_png(const RgbPicture& picture) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    put_u32_be(header, static_cast<uint32_t>(picture.width));
    put_u32_be(header, static_cast<uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    put_chunk(out, "IHDR", header);
    // Each row takes one filter byte plus its pixels: a 2 x 2 picture gives 2 * (1 + 6) = 14
    // bytes.
    std::vector<uint8_t> raw;
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);  // filter: none
        auto row = picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * stride);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error) {
    return write_binary_file(path, encode_png(picture), error);
}

}  // namespace asset_tools
