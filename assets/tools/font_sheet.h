// The show's own 8 x 16 font, drawn as ASCII art in a sheet, and the two fonts made from it:
// the text-mode font of the virtual VGA and the greeting font of the intro.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace asset_tools {

inline constexpr int GLYPH_COUNT = 256;
inline constexpr int GLYPH_ROWS = 16;
inline constexpr int GLYPH_COLUMNS = 8;
inline constexpr std::size_t FONT_SIZE_BYTES = GLYPH_COUNT * GLYPH_ROWS;  // 4096

// Glyph c at byte 16 * c; byte r is pixel row r from the top; bit 7 is the leftmost pixel.
using FontBytes = std::array<uint8_t, FONT_SIZE_BYTES>;

struct FontSheet {
    FontBytes glyph_rows{};
    std::array<bool, GLYPH_COUNT> drawn{};  // codes the sheet draws; the others stay blank
};

// The greetings stand on capitals only; their letters must keep clear of the strip's top row
// and of the last two rows.
inline constexpr int GREETING_LETTER_FIRST_ROW = 1;
inline constexpr int GREETING_LETTER_LAST_ROW = 13;

bool parse_font_sheet(std::string_view text, FontSheet& sheet, std::string& error);
bool load_font_sheet(const std::string& path, FontSheet& sheet, std::string& error);

inline uint8_t glyph_row(const FontBytes& font, int code, int row) {
    return font[static_cast<std::size_t>(code) * GLYPH_ROWS + static_cast<std::size_t>(row)];
}
inline bool glyph_pixel(const FontBytes& font, int code, int row, int column) {
    return (glyph_row(font, code, row) & (0x80u >> column)) != 0;
}
bool glyph_has_ink(const FontBytes& font, int code);

// Text-mode font: the sheet as drawn, codes it does not draw left blank.
FontBytes make_vga_font(const FontSheet& sheet);
// Greeting font: the text-mode font with every lower-case letter replaced by its capital.
FontBytes make_greeting_font(const FontSheet& sheet);

// Each returns the broken rules, empty when the font is sound.
std::vector<std::string> check_vga_font(const FontSheet& sheet);
std::vector<std::string> check_greeting_font(const FontBytes& font);

}  // namespace asset_tools
