#include "effects/tunnel.h"

#include <algorithm>
#include <cstring>

namespace effects {

namespace {

constexpr Fixed16 SPIRAL_START_RADIUS = 75 * FIXED_ONE;
constexpr uint16_t SPIRAL_START_ANGLE = 1023;
constexpr Fixed16 SPIRAL_START_SCALE = FIXED_ONE;
constexpr Fixed16 SPIRAL_RADIUS_STEP = FIXED_ONE / 2;  // per turn
constexpr Fixed16 SPIRAL_GROWTH = 2293;                // per turn, about 3.5 %
constexpr Fixed16 VERTICAL_SQUEEZE = 52428;            // 0.8
constexpr int32_t MAP_CENTRE_COLUMN = 80;
constexpr int32_t MAP_CENTRE_ROW = 50;

constexpr std::array<uint8_t, LIGHT_BAND_ROWS> LIGHT_BAND_AMOUNTS = {4, 4, 4, 4, 6, 6,
                                                                     6, 6, 4, 4, 4, 4};

// Eight cells side by side: in a map row the cells' (u, v) byte pairs are eight 16-bit lanes,
// u in the low byte and v in the high one (the lanes are little-endian on every target). The
// index arithmetic and the shading are then done once for eight cells; only the texel
// lookups stay one by one. A map row is 20 such groups.
constexpr int CELLS = 8;
using CellLanes = uint16_t __attribute__((vector_size(2 * CELLS)));
static_assert(TUNNEL_COLUMNS % CELLS == 0);

CellLanes load_cells(const uint8_t* cells) {
    CellLanes lanes;
    std::memcpy(&lanes, cells, sizeof lanes);
    return lanes;
}

CellLanes texels_at(const uint8_t* texture, CellLanes index) {
    CellLanes texels;
    for (int i = 0; i < CELLS; ++i) texels[i] = texture[index[i]];
    return texels;
}

// Each cell becomes four pixels: its colour (0..255) twice in the row and in the one below.
void fill_cells(uint8_t* top, CellLanes colours) {
    const CellLanes pairs = colours | (colours << 8);
    std::memcpy(top, &pairs, sizeof pairs);
    std::memcpy(top + SCREEN_WIDTH, &pairs, sizeof pairs);
}

// k + v as the 8-bit addition it is, with the signed overflow shown as its own colour.
CellLanes shaded(CellLanes k, CellLanes v) {
    const CellLanes sum = (k + v) & 0xFF;
    const CellLanes overflow =
        CellLanes{} - (((k ^ sum) & (v ^ sum) & 0x80) >> 7);  // 0 or all ones
    return (sum & ~overflow) | (TUNNEL_OVERFLOW_COLOUR & overflow);
}

template <typename CellColours>
void draw_cells(const uint8_t* map, uint8_t* frame, CellColours colours) {
    for (int q = 0; q < TUNNEL_ROWS; ++q) {
        const uint8_t* cells = map + q * TUNNEL_ROW_BYTES;
        uint8_t* top = frame + (2 * q) * SCREEN_WIDTH;
        for (int c = 0; c < TUNNEL_COLUMNS; c += CELLS)
            fill_cells(top + 2 * c, colours(load_cells(cells + 2 * c)));
    }
}

void draw_turning(TunnelState& tunnel, const Surfaces& surfaces, std::size_t map_at) {
    const uint8_t* texture = surfaces.tex_b;
    const uint16_t turn = tunnel.turn_offset;
    // t(u + turn, v) + v, with u wrapping within its byte.
    draw_cells(surfaces.tex_a + map_at, surfaces.work_frame, [texture, turn](CellLanes cells) {
        const CellLanes index = (cells & 0xFF00) | ((cells + turn) & 0x00FF);
        return shaded(texels_at(texture, index), cells >> 8);
    });
    tunnel.turn_offset = static_cast<uint8_t>(tunnel.turn_offset + 3);
}

void add_band(uint8_t row, const Surfaces& surfaces, int sign) {
    for (int i = 0; i < LIGHT_BAND_ROWS; ++i) {
        uint8_t* line = surfaces.tex_b + static_cast<uint8_t>(row + i) * 256;
        const uint8_t amount = static_cast<uint8_t>(sign * LIGHT_BAND_AMOUNTS[i]);
        for (int x = 0; x < 256; ++x) line[x] = static_cast<uint8_t>(line[x] + amount);
    }
}

}  // namespace

TunnelState make_tunnel_state() {
    TunnelState t{};
    std::copy(SINE_1024_STORED, SINE_1024_STORED + 256, t.sine_1024.begin());
    t.spiral_radius = SPIRAL_START_RADIUS;
    t.spiral_angle = SPIRAL_START_ANGLE;
    t.spiral_scale = SPIRAL_START_SCALE;
    return t;
}

void complete_sine_1024(TunnelState& tunnel) {
    auto& s = tunnel.sine_1024;
    for (int k = 0; k <= 254; ++k) s[256 + k] = s[254 - k];
    for (int j = 0; j <= 510; ++j) s[512 + j] = -s[j];
}

void build_tunnel_maps(TunnelState& tunnel, const Surfaces& surfaces) {
    const auto& sine = tunnel.sine_1024;
    Fixed16 r = tunnel.spiral_radius;
    uint16_t a = tunnel.spiral_angle;
    Fixed16 s = tunnel.spiral_scale;
    uint8_t* plain = surfaces.tex_a + PLAIN_MAP_AT;
    uint8_t* twisted = surfaces.tex_a + TWISTED_MAP_AT;
    while (r != 0) {
        const Fixed16 x = fmul(sine[a], r);
        const Fixed16 y = fmul(sine[(a + 256) & 1023], r);
        // A turn by 45 degrees with a gain of sqrt(2), then the map's vertical squeeze.
        const Fixed16 turned_x = sub32(x, y);
        const Fixed16 turned_y = add32(y, x);
        const int32_t c = int_part(turned_x) + MAP_CENTRE_COLUMN;
        const int32_t q = int_part(fmul(turned_y, VERTICAL_SQUEEZE)) + MAP_CENTRE_ROW;

        // Index 0 is never used: a turn has 1023 points.
        if (--a == 0) {
            a = 1023;
            s = add32(s, fmul(SPIRAL_GROWTH, s));
            r = sub32(r, SPIRAL_RADIUS_STEP);
        }

        // The cell takes the angle and depth as they stand after the step; inner points come
        // later and overwrite outer ones.
        if (c >= 0 && c < TUNNEL_COLUMNS && q >= 0 && q < TUNNEL_ROWS) {
            const uint8_t u = static_cast<uint8_t>(a >> 2);
            const uint8_t v = static_cast<uint8_t>(int_part(s));
            const std::size_t at = static_cast<std::size_t>(2 * c + TUNNEL_ROW_BYTES * q);
            plain[at] = u;
            plain[at + 1] = v;
            twisted[at] = static_cast<uint8_t>(u - v);
            twisted[at + 1] = v;
        }
    }
    tunnel.spiral_radius = r;
    tunnel.spiral_angle = a;
    tunnel.spiral_scale = s;
}

void init_tunnel(TunnelState& tunnel, const Surfaces& surfaces) {
    complete_sine_1024(tunnel);
    build_tunnel_maps(tunnel, surfaces);
}

void rebuild_tunnel_maps(TunnelState& tunnel, const Surfaces& surfaces) {
    tunnel.spiral_radius = SPIRAL_START_RADIUS;
    tunnel.spiral_angle = SPIRAL_START_ANGLE;
    tunnel.spiral_scale = SPIRAL_START_SCALE;
    build_tunnel_maps(tunnel, surfaces);
}

void draw_tunnel_forward(TunnelState& tunnel, const Surfaces& surfaces) {
    const uint8_t* texture = surfaces.tex_b;
    const uint16_t fly = static_cast<uint16_t>(tunnel.fly_offset << 8);
    // v + t(u, v + fly): the 16-bit add wraps v within its byte.
    draw_cells(surfaces.tex_a + TWISTED_MAP_AT, surfaces.work_frame,
               [texture, fly](CellLanes cells) {
                   const CellLanes index = cells + fly;
                   return ((cells >> 8) + texels_at(texture, index)) & 0xFF;
               });
    tunnel.fly_offset = static_cast<uint8_t>(tunnel.fly_offset + 1);
}

void draw_tunnel_twisted(TunnelState& tunnel, const Surfaces& surfaces) {
    draw_turning(tunnel, surfaces, TWISTED_MAP_AT);
}

void draw_tunnel_plain(TunnelState& tunnel, const Surfaces& surfaces) {
    draw_turning(tunnel, surfaces, PLAIN_MAP_AT);
}

void add_light_band(uint8_t row, const Surfaces& surfaces) {
    add_band(row, surfaces, 1);
}

void remove_light_band(uint8_t row, const Surfaces& surfaces) {
    add_band(row, surfaces, -1);
}

}  // namespace effects
