// Writes small RGB pictures as PNG files for the asset previews. The picture data goes into
// stored (uncompressed) deflate blocks, so no compression library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asset_tools {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, row after row

    RgbPicture() = default;
    RgbPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b);
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
};

std::vector<uint8_t> encode_png(const RgbPicture& picture);
bool write_png(const std::string& path, const RgbPicture& picture, std::string& error);

}  // namespace asset_tools
