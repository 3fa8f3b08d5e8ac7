// Procedural 256 x 256 textures: a small generator, blurs with a built-in decay, a fixed zoom,
// and the zoom-feedback frames that feed one texture buffer into the other.
#pragma once

#include <array>
#include <cstdint>

#include "effects/meshes.h"
#include "effects/surfaces.h"

namespace effects {

struct TextureState {
    uint16_t seed_x;  // never reset during the run
    uint16_t seed_y;
    std::array<uint16_t, 256> zoom_columns;  // source column of each destination column
    std::array<uint32_t, 256> zoom_rows;     // source row offset, the same in both halves
};

// Seeds 0; the zoom tables are made by build_zoom_tables.
TextureState make_texture_state();

// seed = rotate_right_16(seed + 9248h, 3); returns (seed x n) >> 16, that is 0..n-1.
uint16_t next_random(uint16_t& seed, uint16_t n);

enum class BlurRange : uint8_t {
    INNER,    // p = 1..65278: no index leaves the buffer
    WRAPPED,  // p = 1..65535, indices modulo 65536: the last rows read the first
};

// In place, forward: t[p] = max(((t[p-1] + t[p] + t[p+1] + t[p+256]) >> 2) - 1, 0), where
// t[p-1] is already this pass's value.
void blur_down(uint8_t* texture, BlurRange range);

// In place, p = 1..65535 modulo 65536: t[p] = max(((t[p-1] + 2 t[p] + t[p+1]) >> 2) - 1, 0).
void blur_across(uint8_t* texture);

// tex_b: noise 0..49 from seed_x over bytes 0..65534, then six wrapped blur_down passes.
void make_noise_texture(TextureState& textures, const Surfaces& surfaces);

// tex_b: three new two-texel-wide diagonal streaks of 63, then one blur_across.
void add_streaks(TextureState& textures, const Surfaces& surfaces);

// Once, before the first zoom: source 28 + i x 200/256, truncated.
void build_zoom_tables(TextureState& textures);

// destination[j][i] = source[zoom_rows[j] + zoom_columns[i]] (either half of zoom_rows): the
// centre 200 x 200 of the source enlarged to the whole 256 x 256.
void zoom_texture(const TextureState& textures, const uint8_t* source, uint8_t* destination);

// Stamp 30 blocks of 100 into tex_a, blur, zoom into tex_b, draw the zoom plane with tex_b,
// spin the plane.
void zoom_plane_frame_a(Mesh& zoom_plane, TextureState& textures, const Surfaces& surfaces);

// The same with blocks of 128 into tex_b, zoom into tex_a, drawn with tex_a.
void zoom_plane_frame_b(Mesh& zoom_plane, TextureState& textures, const Surfaces& surfaces);

}  // namespace effects
