// The one PNG writer, over libpng: the asset previews and the hosts' screenshots go through it.
// It lives with the asset tools because the generators include nothing outside assets/; the
// hosts include this header (and only this one) from here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace asset_tools {

// 8-bit pixels, row after row: three bytes each (RGB), or one palette index each.
struct PngRows {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    std::vector<std::array<uint8_t, 3>> palette;  // empty: RGB; else at most 256 colours
};

enum class PngSpeed {
    SMALL,  // libpng's own choice of compression and row filters: previews, written once
    FAST,   // the fastest zlib level and no row filters: screenshots taken while a show runs
};

// Returns false and sets `error` (one line, naming the file) when the file cannot be written;
// no half-written file is left under the name then.
bool write_png_file(const std::filesystem::path& file, const PngRows& rows, PngSpeed speed,
                    std::string& error);

// A small RGB picture to draw previews into.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row after row

    RgbPicture() = default;
    RgbPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b);
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
};

bool write_png(const std::string& path, const RgbPicture& picture, std::string& error);

}  // namespace asset_tools
