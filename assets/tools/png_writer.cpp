/*
 * Turns pixels in memory into an 8-bit PNG through libpng, reporting failures as a bool and a
 * message. A drawn picture passes through a thin wrapper into the same file writer that takes raw
 * rows, which checks them, opens the file and hands it to the encoder. The encoder touches neither
 * the file's name nor its lifetime: the writer closes it, and deletes it if encoding or closing
 * failed.
 */
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace asset_tools {

RgbPicture::RgbPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) : width(w), height(h) {
    rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

// Pixels outside the picture are dropped, so drawing code may run over the edges. In a picture 10
// wide, x = 3, y = 2 lands at byte (2 * 10 + 3) * 3 = 69.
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

constexpr int FAST_COMPRESSION_LEVEL = 1;

// libpng reports errors by longjmp back into this frame; everything it owns is made before the
// setjmp and released on both ways out.
bool encode(std::FILE* file, const PngRows& rows, PngSpeed speed, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info is also null when png could not be made.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    const bool indexed = !rows.palette.empty();
    std::vector<png_color> palette;
    for (const std::array<uint8_t, 3>& c : rows.palette) palette.push_back({c[0], c[1], c[2]});
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "the PNG encoder failed";
        return false;
    }
    png_init_io(png, file);
    // SMALL sets nothing here and so keeps libpng's defaults.
    if (speed == PngSpeed::FAST) {
        png_set_compression_level(png, FAST_COMPRESSION_LEVEL);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (indexed) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    // Rows are packed without padding: at 320 pixels wide, row 2 starts at byte 640 when indexed
    // and at byte 1920 in RGB.
    const size_t stride = size_t(rows.width) * (indexed ? 1u : 3u);
    for (int y = 0; y < rows.height; ++y) png_write_row(png, rows.pixels + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png_file(const std::filesystem::path& file, const PngRows& rows, PngSpeed speed,
                    std::string& error) {
    if (rows.width <= 0 || rows.height <= 0 || !rows.pixels) {
        error = "the picture is empty";
        return false;
    }
    // An index is one byte, so it can reach no more than 256 colours.
    if (rows.palette.size() > 256) {
        error = "more than 256 colours for a palette";
        return false;
    }
    // Opening truncates a file already under this name, so a failure further on loses the earlier
    // picture too.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string encoder_error;
    bool written = encode(out, rows, speed, encoder_error);
    // Closed even after a failed encode. Buffered bytes may reach the disk only now, so a full
    // disk can first show here.
    bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = "cannot write " + file.string() + ": " +
                (written ? std::string(std::strerror(errno)) : encoder_error);
        // No half-written picture is left looking like one.
        std::error_code ignored;
        // The error_code overload does not throw, so a failed removal leaves the message set above
        // as the one reported.
        std::filesystem::remove(file, ignored);
        return false;
    }
    return true;
}

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error) {
    // A default-made picture passes this test, as 0 equals 0 * 0 * 3, and is turned away by the
    // size check in write_png_file.
    if (picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        error = "the picture is empty";
        return false;
    }
    PngRows rows;
    rows.width = picture.width;
    rows.height = picture.height;
    rows.pixels = picture.rgb.data();
    return write_png_file(path, rows, PngSpeed::SMALL, error);
}

}  // namespace asset_tools
