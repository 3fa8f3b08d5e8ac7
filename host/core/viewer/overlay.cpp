#include "host/core/viewer/overlay.h"

#include <algorithm>

namespace pc {

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 400;
constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int MARGIN = 4;
constexpr uint32_t TEXT_COLOUR = 0xFFFFFF;

ScreenPicture enlarged(const ScreenPicture& picture) {
    if (picture.width == WIDTH && picture.height == HEIGHT) return picture;
    ScreenPicture big{WIDTH, HEIGHT, std::vector<uint32_t>(size_t(WIDTH) * HEIGHT, 0)};
    if (picture.width <= 0 || picture.height <= 0) return big;
    for (int y = 0; y < HEIGHT; ++y) {
        int from_y = y * picture.height / HEIGHT;
        for (int x = 0; x < WIDTH; ++x) {
            int from_x = x * picture.width / WIDTH;
            big.rgb[size_t(y) * WIDTH + size_t(x)] =
                picture.rgb[size_t(from_y) * size_t(picture.width) + size_t(from_x)];
        }
    }
    return big;
}

// A quarter of the picture's brightness shows through, so the text reads on any scene.
uint32_t darkened(uint32_t pixel) {
    return (pixel >> 2) & 0x3F3F3F;
}

void draw_glyph(ScreenPicture& picture, int left, int top, uint8_t character) {
    const uint8_t* glyph = text_mode_font() + size_t(character) * GLYPH_HEIGHT;
    for (int row = 0; row < GLYPH_HEIGHT; ++row)
        for (int column = 0; column < GLYPH_WIDTH; ++column)
            if (glyph[row] & (0x80 >> column))
                picture.rgb[size_t(top + row) * WIDTH + size_t(left + column)] = TEXT_COLOUR;
}

}  // namespace

ScreenPicture with_overlay(const ScreenPicture& picture, std::string_view line) {
    ScreenPicture shown = enlarged(picture);
    if (line.empty()) return shown;
    int band_top = HEIGHT - GLYPH_HEIGHT - 2 * MARGIN;
    for (size_t i = size_t(band_top) * WIDTH; i < shown.rgb.size(); ++i)
        shown.rgb[i] = darkened(shown.rgb[i]);
    size_t fits = size_t((WIDTH - 2 * MARGIN) / GLYPH_WIDTH);
    for (size_t i = 0; i < std::min(line.size(), fits); ++i)
        draw_glyph(shown, MARGIN + int(i) * GLYPH_WIDTH, band_top + MARGIN, uint8_t(line[i]));
    return shown;
}

}  // namespace pc
