/*
 * Hands out a pointer to the built-in font, not a copy.
 */
#include "platform/chips/vga.h"
#include "platform/firmware/vga_font_data.h"

namespace pc {

const uint8_t* text_mode_font() {
    return platform_assets::vga_font;
}

}  // namespace pc
