/*
 * Turns a screen picture into an RGB PNG through libpng's simplified API. The pixels are checked
 * and repacked in memory before the file is opened, so a rejected picture touches nothing on disk.
 */
#include "platform/host/png.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pc {

bool write_png(const ScreenPicture& picture, const std::filesystem::path& file,
               std::string& error) {
    // A pixel count that disagrees with the dimensions is refused too, since libpng derives how
    // much to read from width and height.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height)) {
        error = "the picture is empty";
        return false;
    }
    std::vector<uint8_t> bytes(picture.rgb.size() * 3);
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
        uint32_t pixel = picture.rgb[i];
        // Red sits in bits 16 to 23, so 0x112233 becomes the bytes 11 22 33.
        bytes[3 * i] = uint8_t(pixel >> 16);
        bytes[3 * i + 1] = uint8_t(pixel >> 8);
        bytes[3 * i + 2] = uint8_t(pixel);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = png_image_write_to_stdio(&image, out, 0, bytes.data(), 0, nullptr) != 0;
    // Buffered data may only reach the disk at the close, so its result counts as well.
    bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = "cannot write " + file.string() + ": " +
                (written ? std::string(std::strerror(errno)) : std::string(image.message));
        png_image_free(&image);
        // No half-written picture is left looking like one.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    }
    return true;
}

}  // namespace pc
