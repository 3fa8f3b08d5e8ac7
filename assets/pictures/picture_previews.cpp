// Draws the preview PNGs of the three picture assets from the files the generators made, for
// people to look at: the title logo as the intro's start-up leaves it (painted, blurred, in
// fire colours), the spinning picture upright over a checkerboard where it is transparent, and
// the tube's reflection map in the zoom and tube scenes' colours.
//
// usage: picture_previews LOGO_RUNS.bin PICTURE_TEXTURE.bin REFLECTION_MAP.bin OUT_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logo_runs.h"
#include "png_writer.h"
#include "preview_palette.h"

using namespace pictures;

namespace {

constexpr int LOGO_SCALE = 3;
constexpr int MAP_SIZE = 128;  // the texture's and the reflection map's side
constexpr int MAP_SCALE = 4;
constexpr uint8_t TRANSPARENT = 0;

void put(asset_tools::RgbPicture& picture, int x, int y, Rgb colour) {
    picture.set(x, y, colour.red, colour.green, colour.blue);
}

asset_tools::RgbPicture logo_preview(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> canvas(LOGO_CANVAS_SIZE, 0);
    draw_logo_runs(stream, canvas, LOGO_START_OFFSET);
    blur_logo(canvas);
    const Palette fire = fire_palette();
    asset_tools::RgbPicture picture(LOGO_CANVAS_WIDTH * LOGO_SCALE,
                                    LOGO_CANVAS_HEIGHT * LOGO_SCALE, 0, 0, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            put(picture, x, y,
                to_screen(fire[canvas[static_cast<std::size_t>(
                    (y / LOGO_SCALE) * LOGO_CANVAS_WIDTH + x / LOGO_SCALE)]]));
    return picture;
}

// The texture holds the picture turned by half a turn; the preview turns it back.
asset_tools::RgbPicture texture_preview(const std::vector<uint8_t>& texture) {
    const Palette fire = fire_palette();
    asset_tools::RgbPicture picture(MAP_SIZE * MAP_SCALE, MAP_SIZE * MAP_SCALE, 0, 0, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int u = MAP_SIZE - 1 - x / MAP_SCALE;
            const int v = MAP_SIZE - 1 - y / MAP_SCALE;
            const uint8_t value = texture[static_cast<std::size_t>(v * MAP_SIZE + u)];
            const bool light_square = ((x / 16) + (y / 16)) % 2 == 0;
            const Rgb checker = light_square ? Rgb{64, 64, 64} : Rgb{40, 40, 40};
            put(picture, x, y, value == TRANSPARENT ? checker : to_screen(fire[240 + value]));
        }
    return picture;
}

asset_tools::RgbPicture reflection_preview(const std::vector<uint8_t>& map) {
    const Palette dual = dual_palette();
    asset_tools::RgbPicture picture(MAP_SIZE * MAP_SCALE, MAP_SIZE * MAP_SCALE, 0, 0, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            put(picture, x, y,
                to_screen(dual[map[static_cast<std::size_t>((y / MAP_SCALE) * MAP_SIZE +
                                                            x / MAP_SCALE)]]));
    return picture;
}

bool read_exactly(const std::string& path, std::size_t size, std::vector<uint8_t>& bytes,
                  std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes.size() == size) return true;
    error = path + " holds " + std::to_string(bytes.size()) + " bytes, not " +
            std::to_string(size);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: picture_previews LOGO_RUNS.bin PICTURE_TEXTURE.bin "
                             "REFLECTION_MAP.bin OUT_DIR\n");
        return 1;
    }
    const std::size_t map_bytes = std::size_t(MAP_SIZE) * MAP_SIZE;
    std::vector<uint8_t> logo, texture, map;
    std::string error;
    const std::string out = argv[4];
    bool ok = read_exactly(argv[1], LOGO_STREAM_SIZE, logo, error) &&
              read_exactly(argv[2], map_bytes, texture, error) &&
              read_exactly(argv[3], map_bytes, map, error) &&
              asset_tools::write_png(out + "/logo.png", logo_preview(logo), error) &&
              asset_tools::write_png(out + "/picture_texture.png", texture_preview(texture),
                                     error) &&
              asset_tools::write_png(out + "/reflection_map.png", reflection_preview(map), error);
    if (!ok) {
        std::fprintf(stderr, "picture_previews: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
