/*
 * Draws status text into a copy of the machine's picture. overlay_text() packs the bottom line and
 * the corner's text into one string, and with_overlay() splits it again at the first newline, so
 * the line itself must not contain one. with_overlay() then scales the picture to the fixed size,
 * wraps the line through overlay_rows(), and darkens each area before drawing its glyphs. The
 * drawing helpers index pixels by WIDTH, so they work only on a picture that enlarged() has
 * returned.
 */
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
constexpr uint32_t RECORDING_COLOUR = 0xFF4040;

// Nearest-pixel scaling by integer division, which stays inside the source: for 200 lines, row 399
// reads 399 * 200 / 400 = 199. An empty picture gives a black one.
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
    // The mask drops the bits that the shift moves from one colour channel into the next: 0xFFFFFF
    // becomes 0x3F3F3F.
    return (pixel >> 2) & 0x3F3F3F;
}

void darken(ScreenPicture& picture, int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, HEIGHT); ++y)
        for (int x = std::max(left, 0); x < std::min(right, WIDTH); ++x)
            picture.rgb[size_t(y) * WIDTH + size_t(x)] =
                darkened(picture.rgb[size_t(y) * WIDTH + size_t(x)]);
}

// Does not clip, unlike darken(): the caller must keep the whole glyph inside the picture. The
// highest bit of a font row is its leftmost pixel.
void draw_glyph(ScreenPicture& picture, int left, int top, uint8_t character, uint32_t colour) {
    const uint8_t* glyph = text_mode_font() + size_t(character) * GLYPH_HEIGHT;
    for (int row = 0; row < GLYPH_HEIGHT; ++row)
        for (int column = 0; column < GLYPH_WIDTH; ++column)
            if (glyph[row] & (0x80 >> column))
                picture.rgb[size_t(top + row) * WIDTH + size_t(left + column)] = colour;
}

void draw_text(ScreenPicture& picture, int left, int top, std::string_view text,
               uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i)
        draw_glyph(picture, left + int(i) * GLYPH_WIDTH, top, uint8_t(text[i]), colour);
}

}  // namespace

std::string overlay_text(std::string_view line, std::string_view corner) {
    if (corner.empty()) return std::string(line);
    return std::string(line) + "\n" + std::string(corner);
}

std::vector<std::string> overlay_rows(std::string_view line, size_t columns) {
    std::vector<std::string> rows;
    while (!line.empty() && rows.size() < size_t(OVERLAY_ROWS)) {
        size_t take = line.size();
        if (take > columns) {
            // The search includes index `columns`, so a word that ends exactly at the limit still
            // fits: with 5 columns, "hello world" gives "hello". A space at index 0 would make an
            // empty row, so the text is cut at the limit instead.
            size_t space = line.rfind(' ', columns);
            take = space == std::string_view::npos || space == 0 ? columns : space;
        }
        rows.emplace_back(line.substr(0, take));
        line.remove_prefix(take);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    return rows;
}

ScreenPicture with_overlay(const ScreenPicture& picture, std::string_view text) {
    ScreenPicture shown = enlarged(picture);
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    std::string_view corner =
        newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // (640 - 8) / 8 = 79 characters, which end at pixel 636 and so keep draw_glyph() within the
    // row.
    const size_t columns = size_t((WIDTH - 2 * MARGIN) / GLYPH_WIDTH);
    std::vector<std::string> rows = overlay_rows(line, columns);
    if (!rows.empty()) {
        // One row puts the band's top at 376, three rows at 344.
        int band_top = HEIGHT - int(rows.size()) * GLYPH_HEIGHT - 2 * MARGIN;
        darken(shown, 0, band_top, WIDTH, HEIGHT);
        for (size_t i = 0; i < rows.size(); ++i)
            draw_text(shown, MARGIN, band_top + MARGIN + int(i) * GLYPH_HEIGHT, rows[i],
                      TEXT_COLOUR);
    }
    if (!corner.empty()) {
        corner = corner.substr(0, columns);
        int width = int(corner.size()) * GLYPH_WIDTH + 2 * MARGIN;
        darken(shown, WIDTH - width, 0, WIDTH, GLYPH_HEIGHT + 2 * MARGIN);
        draw_text(shown, WIDTH - width + MARGIN, MARGIN, corner, RECORDING_COLOUR);
    }
    return shown;
}

}  // namespace pc
