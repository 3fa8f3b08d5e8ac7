/*
 * Lends callers the linked-in font table by pointer, never copying it.
 */
#include "platform/vga.h"

namespace pc_assets {
extern const unsigned char vga_font[];
}

namespace pc {

const uint8_t* text_mode_font() { return pc_assets::vga_font; }

}  // namespace pc
