#include "host/core/pictures/png.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace pc {

namespace {

// Screenshots are taken while the show runs, so they favour speed over size: the fastest
// zlib level, and no row filters (they rarely help an indexed picture and cost a pass).
constexpr int COMPRESSION_LEVEL = 1;

// A picture as palette indices, when it has at most 256 colours (every VGA screen does).
struct Indexed {
    std::vector<uint32_t> colours;
    std::vector<uint8_t> pixels;
};

// Open addressing over twice the largest palette keeps the probe chains short.
class ColourTable {
  public:
    // The colour's index, or -1 once a 257th colour turns up.
    int index_of(uint32_t rgb, std::vector<uint32_t>& colours) {
        uint32_t slot = (rgb * 0x9E3779B1u) >> (32 - BITS);
        for (;; slot = (slot + 1) & (SIZE - 1)) {
            if (index_[slot] < 0) {
                if (colours.size() == 256) return -1;
                index_[slot] = int16_t(colours.size());
                key_[slot] = rgb;
                colours.push_back(rgb);
                return index_[slot];
            }
            if (key_[slot] == rgb) return index_[slot];
        }
    }

  private:
    static constexpr int BITS = 9;
    static constexpr uint32_t SIZE = 1u << BITS;
    std::array<uint32_t, SIZE> key_{};
    std::array<int16_t, SIZE> index_ = [] {
        std::array<int16_t, SIZE> empty{};
        empty.fill(-1);
        return empty;
    }();
};

bool to_indexed(const std::vector<uint32_t>& rgb, Indexed& out) {
    auto table = std::make_unique<ColourTable>();
    out.pixels.resize(rgb.size());
    // Neighbouring pixels mostly share a colour: remember the last one.
    uint32_t last = 0;
    int last_index = -1;
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t pixel = rgb[i] & 0xFFFFFF;
        if (pixel != last || last_index < 0) {
            last = pixel;
            last_index = table->index_of(pixel, out.colours);
            if (last_index < 0) return false;
        }
        out.pixels[i] = uint8_t(last_index);
    }
    return true;
}

std::vector<uint8_t> to_rgb_bytes(const std::vector<uint32_t>& rgb) {
    std::vector<uint8_t> bytes(rgb.size() * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t pixel = rgb[i];
        bytes[3 * i] = uint8_t(pixel >> 16);
        bytes[3 * i + 1] = uint8_t(pixel >> 8);
        bytes[3 * i + 2] = uint8_t(pixel);
    }
    return bytes;
}

// libpng reports errors by longjmp back into this frame; everything it owns is made before the
// setjmp and released on both ways out.
bool encode(std::FILE* file, const ScreenPicture& picture, const Indexed* indexed,
            const std::vector<uint8_t>& rows, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_color> palette;
    if (indexed) {
        for (uint32_t c : indexed->colours)
            palette.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "the PNG encoder failed";
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, COMPRESSION_LEVEL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (indexed) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    const size_t stride = size_t(picture.width) * (indexed ? 1u : 3u);
    for (int y = 0; y < picture.height; ++y) png_write_row(png, rows.data() + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const ScreenPicture& picture, const std::filesystem::path& file,
               std::string& error) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height)) {
        error = "the picture is empty";
        return false;
    }
    Indexed indexed;
    bool with_palette = to_indexed(picture.rgb, indexed);
    std::vector<uint8_t> rgb_bytes;
    if (!with_palette) rgb_bytes = to_rgb_bytes(picture.rgb);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string encoder_error;
    bool written = encode(out, picture, with_palette ? &indexed : nullptr,
                          with_palette ? indexed.pixels : rgb_bytes, encoder_error);
    bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = "cannot write " + file.string() + ": " +
                (written ? std::string(std::strerror(errno)) : encoder_error);
        // No half-written picture is left looking like one.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    }
    return true;
}

}  // namespace pc
