// The show's palettes: two stored ones, two built at start-up, and PAL_ICE, built late in the
// storage of PAL_DUAL once the dual colours are no longer needed.
#pragma once

#include <array>
#include <cstdint>

namespace intro {

// 256 entries of red, green, blue, each 0..63, in DAC order.
using Palette = std::array<uint8_t, 768>;

constexpr Palette filled_palette(uint8_t component) {
    Palette p{};
    for (uint8_t& c : p) c = component;
    return p;
}

inline constexpr Palette PAL_BLACK = filled_palette(0);
inline constexpr Palette PAL_WHITE = filled_palette(63);

// Storage of the built palettes. PAL_FIRE's entries 240..255 are stored: the colours of the
// spinning picture. From scene 18 on PAL_DUAL's storage holds PAL_ICE.
extern Palette PAL_FIRE;
extern Palette PAL_DUAL;
inline Palette& PAL_ICE = PAL_DUAL;

// Both storages as the image holds them: zero but for PAL_FIRE's stored entries.
void load_stored_palettes();

// Reds 0..63, red to white 64..127, white up to 239; 240..255 stay as stored.
void build_pal_fire(Palette& fire);
// Reds, red to yellow, a blue ramp 128..159, blue to white 160..191, white 192, black above.
void build_pal_dual(Palette& dual);
// Blues, blue to white, white up to 199; 200..255 are left as they were.
void build_pal_ice(Palette& ice);

}  // namespace intro
