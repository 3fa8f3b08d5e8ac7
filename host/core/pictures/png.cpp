#include "host/core/pictures/png.h"

#include <array>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "assets/tools/png_writer.h"
#include "host/core/cleanup.h"

namespace pc {

namespace {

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
    asset_tools::PngRows rows;
    rows.width = picture.width;
    rows.height = picture.height;
    if (with_palette) {
        for (uint32_t c : indexed.colours)
            rows.palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        rows.pixels = indexed.pixels.data();
    } else {
        rgb_bytes = to_rgb_bytes(picture.rgb);
        rows.pixels = rgb_bytes.data();
    }
    // Written beside the file and renamed over it only when whole: a picture that was there
    // stays until its replacement is complete, and a stop midway leaves neither half.
    std::filesystem::path part = file;
    part += ".part";
    cleanup::add(part);
    // Screenshots are taken while the show runs, so they favour speed over size.
    bool written = asset_tools::write_png_file(part, rows, asset_tools::PngSpeed::FAST, error);
    std::error_code ec;
    if (written) std::filesystem::rename(part, file, ec);
    cleanup::forget(part);
    if (written && !ec) return true;
    if (ec) {
        error = "cannot write " + file.string() + ": " + ec.message();
        std::filesystem::remove(part, ec);
    } else if (size_t at = error.find(part.string()); at != std::string::npos) {
        error.replace(at, part.string().size(), file.string());  // the name the user gave
    }
    return false;
}

}  // namespace pc
