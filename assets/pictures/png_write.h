#pragma once
// Minimal PNG writer for the asset previews: stored (uncompressed) deflate blocks, so the
// build needs no image library. Previews are small; their size does not matter.
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Writes width x height pixels, row after row, as an 8-bit RGB PNG. Returns false on I/O error.
bool write_png_rgb(const std::string& path, int width, int height, const std::vector<Rgb>& pixels);

}  // namespace pictures
