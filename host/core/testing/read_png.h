// Decodes a PNG with libpng into a ScreenPicture, for tests to compare with what was written.
#pragma once

#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/chips/vga.h"

namespace pc::testing {

// Uses libpng's simplified interface: the first call reads the size, the second decodes 8-bit RGB
// into a buffer made to fit. Pixels are packed as 0xRRGGBB, so bytes 1, 2, 3 become 0x010203. On
// failure `picture` stays unchanged.
inline bool read_png(const std::filesystem::path& file, ScreenPicture& picture) {
    png_image image;
    // libpng expects a zeroed structure with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height));
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] =
            uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return true;
}

}  // namespace pc::testing
