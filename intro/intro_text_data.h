// The intro's text assets, made at build time from the sources in assets/texts/intro and
// the font sheet of assets/font.
#pragma once

#include <cstddef>

namespace intro_assets {
extern const unsigned char closing_line[];  // 58 characters, no terminator
extern const std::size_t closing_line_size;
extern const unsigned char greeting_list[];  // 347 bytes, entries ended by 01h, the last by 00h
extern const std::size_t greeting_list_size;
extern const unsigned char greeting_font[];  // 256 glyphs x 16 bytes
extern const std::size_t greeting_font_size;
}  // namespace intro_assets
