// Preview tool: draws the text-mode font and the greeting font into one PNG so that a person can
// judge the glyphs: the full table, a few text-screen lines, box drawing, and greeting words.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font_sheet.h"
#include "png_writer.h"

using namespace asset_tools;

namespace {

constexpr int SCALE = 2;

bool load_font(const char* path, FontBytes& font) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != FONT_SIZE_BYTES) return false;
    for (std::size_t i = 0; i < FONT_SIZE_BYTES; ++i) font[i] = static_cast<uint8_t>(bytes[i]);
    return true;
}

struct Colour {
    uint8_t r, g, b;
};

void plot(RgbPicture& picture, int x, int y, Colour c) {
    for (int dy = 0; dy < SCALE; ++dy)
        for (int dx = 0; dx < SCALE; ++dx)
            picture.set(x * SCALE + dx, y * SCALE + dy, c.r, c.g, c.b);
}

// Draws one character cell the way the text screen shows it: 8 glyph columns and a ninth that
// is blank, except that the line characters C0h..DFh repeat their eighth column there, as the
// VGA does with line graphics enabled.
void draw_cell(RgbPicture& picture, const FontBytes& font, int code, int x, int y, int width,
               Colour ink) {
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        for (int c = 0; c < width; ++c) {
            int column = c;
            if (c == 8) {
                if (code < 0xC0 || code > 0xDF) continue;
                column = 7;
            }
            if (glyph_pixel(font, code, r, column)) plot(picture, x + c, y + r, ink);
        }
    }
}

void draw_text(RgbPicture& picture, const FontBytes& font, const std::string& text, int x, int y,
               Colour ink) {
    for (std::size_t i = 0; i < text.size(); ++i)
        draw_cell(picture, font, static_cast<uint8_t>(text[i]), x + static_cast<int>(i) * 9, y, 9,
                  ink);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: font_preview VGA_FONT.bin GREETING_FONT.bin OUT.png\n");
        return 2;
    }
    FontBytes vga{}, greeting{};
    if (!load_font(argv[1], vga) || !load_font(argv[2], greeting)) {
        std::fprintf(stderr, "font_preview: fonts must be 4096 bytes each\n");
        return 1;
    }
    const Colour grey{170, 170, 170}, white{255, 255, 255}, cyan{85, 255, 255}, grid{40, 40, 90},
        yellow{255, 255, 85};
    const int width = 80 * 9;
    RgbPicture picture(width * SCALE, 590 * SCALE, 0, 0, 0);

    // The table: 16 x 16 cells, one pixel of grid between them.
    for (int code = 0; code < GLYPH_COUNT; ++code) {
        const int x = 4 + (code % 16) * 10, y = 4 + (code / 16) * 17;
        for (int r = -1; r <= GLYPH_ROWS; ++r)
            for (int c = -1; c <= 8; ++c)
                if (r < 0 || c < 0 || r == GLYPH_ROWS || c == 8) plot(picture, x + c, y + r, grid);
        draw_cell(picture, vga, code, x, y, 8, white);
    }

    const std::vector<std::string> screen = {
        "Select your sound-machine...",
        "1.  Blasia (MONO)     2.  Blasia PRO (STEREO)",
        "The quick brown fox jumps over the lazy dog.",
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!",
        "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
        "Sphinx of black quartz, judge my vow: agility.",
        // Box drawing: double, single and mixed frames, then the shades and blocks.
        "\xC9\xCD\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF "
        "\xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7  "
        "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB\xDC\xDF\xDD\xDE",
        "\xBA"
        "menu"
        "\xBA"
        "text"
        "\xBA \xB3 a \xB3 b \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
        "\xCC\xCD\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCD\xB9 \xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4 "
        "\xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6",
        "\xBA"
        "    "
        "\xBA"
        "    "
        "\xBA \xB3   \xB3   \xB3 \xB3 \xB3 \xB3 \xBA \xBA \xBA",
        "\xC8\xCD\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xCD\xBC \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9 "
        "\xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD",
    };
    int y = 4 + 16 * 17 + 8;
    for (const std::string& line : screen) {
        draw_text(picture, vga, line, 4, y, grey);
        y += 16;
    }
    y += 8;
    const std::vector<std::string> greetings = {"keep it up", "emberparty", "hello there!",
                                                "abcdefghijklm", "nopqrstuvwxyz"};
    for (const std::string& line : greetings) {
        draw_text(picture, greeting, line, 4, y, cyan);
        y += 17;
    }
    draw_text(picture, vga, "greeting font above, text font elsewhere", 200, y - 17, yellow);
    std::string error;
    if (!write_png(argv[3], picture, error)) {
        std::fprintf(stderr, "font_preview: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
