// The text-mode font made from font_8x16.txt at build time: 256 glyphs of 16 bytes, glyph c at
// byte 16 * c, byte r is pixel row r, bit 7 the leftmost pixel.
#pragma once

#include <cstddef>

namespace platform_assets {
extern const unsigned char vga_font[];
extern const std::size_t vga_font_size;  // 4096
}  // namespace platform_assets
