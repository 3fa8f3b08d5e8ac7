// The table-driven tunnel: two maps in tex_a give each 2 x 2-pixel cell of the screen an
// angle u and a depth v; a frame looks tex_b up at the shifted (u, v), shades by depth and
// fills the cells. Moving the u offset turns the tunnel, moving the v offset flies through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/fixed.h"
#include "effects/surfaces.h"

namespace effects {

constexpr int TUNNEL_COLUMNS = 160;
constexpr int TUNNEL_ROWS = 100;
constexpr std::size_t TUNNEL_ROW_BYTES = 2 * TUNNEL_COLUMNS;  // cells are (u, v) byte pairs
constexpr std::size_t PLAIN_MAP_AT = 1;                       // in tex_a: bytes 1..32000
constexpr std::size_t TWISTED_MAP_AT = 32001;                 // bytes 32001..64000
constexpr uint8_t TUNNEL_OVERFLOW_COLOUR = 239;
constexpr int LIGHT_BAND_ROWS = 12;

struct TunnelState {
    // Entries 0..255 stored; init_tunnel completes the rest by symmetry.
    std::array<Fixed16, 1024> sine_1024;
    // The spiral that builds the maps.
    Fixed16 spiral_radius;
    uint16_t spiral_angle;
    Fixed16 spiral_scale;
    // Renderer offsets, never reset during the run.
    uint8_t fly_offset;   // v offset of draw_tunnel_forward, +1 per frame
    uint8_t turn_offset;  // u offset of the twisted and plain draws, +3 per frame
};

TunnelState make_tunnel_state();

// The rest of SINE_1024 from its stored quarter, mirrored about entry 255: a quarter period
// of 255 steps, with entries 510, 511, 1022 and 1023 at 0.
void complete_sine_1024(TunnelState& tunnel);

// Runs the spiral from wherever it stands until its radius is 0, writing both maps.
void build_tunnel_maps(TunnelState& tunnel, const Surfaces& surfaces);

// Once at start: complete the sine, then build both maps in tex_a.
void init_tunnel(TunnelState& tunnel, const Surfaces& surfaces);

// Spiral back to its start, then build both maps again (the zoom feedback reuses tex_a).
void rebuild_tunnel_maps(TunnelState& tunnel, const Surfaces& surfaces);

// Twisted map; colour = v + t(u, v + fly_offset); then fly_offset + 1.
void draw_tunnel_forward(TunnelState& tunnel, const Surfaces& surfaces);

// Twisted or plain map; colour = t(u + turn_offset, v) + v, or 239 where that 8-bit addition
// overflows as a signed one; then turn_offset + 3 (one offset for both).
void draw_tunnel_twisted(TunnelState& tunnel, const Surfaces& surfaces);
void draw_tunnel_plain(TunnelState& tunnel, const Surfaces& surfaces);

// +4, +6, +4 on the four-row groups of tex_b rows row..row+11 (rows and texels wrap);
// remove_light_band takes the same amounts off again.
void add_light_band(uint8_t row, const Surfaces& surfaces);
void remove_light_band(uint8_t row, const Surfaces& surfaces);

}  // namespace effects
