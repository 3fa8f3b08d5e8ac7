#include "effects/textures.h"

#include <cstring>

#include "effects/objects.h"
#include "effects/transforms.h"

namespace effects {

namespace {

constexpr uint32_t LAST_INNER_P = 65278;  // t[p + 256] is then t[65534]
constexpr int NOISE_BLUR_PASSES = 6;
constexpr uint16_t NOISE_LEVELS = 50;
constexpr int STREAKS_PER_CALL = 3;
constexpr uint16_t STREAK_COLUMNS = 255;
constexpr uint8_t STREAK_VALUE = 63;
constexpr int STAMPS_PER_FRAME = 30;
constexpr uint16_t STAMP_RANGE = 160;
constexpr uint16_t STAMP_FIRST = 48;
constexpr int STAMP_COLUMNS = 8;
constexpr int STAMP_ROWS = 5;
constexpr uint8_t STAMP_VALUE_A = 100;
constexpr uint8_t STAMP_VALUE_B = 128;

// One blurred texel from the new value on its left and the sum of its other taps, less 4:
// max((s >> 2) - 1, 0) is max(s - 4, 0) >> 2, which needs no branch on the decay.
constexpr uint32_t blurred(uint32_t left, int32_t others_less_4) {
    const int32_t s = static_cast<int32_t>(left) + others_less_4;
    return static_cast<uint32_t>(s < 0 ? 0 : s) >> 2;
}

// Runs the blur along t[first..first+count-1]; the left neighbour is this pass's value,
// carried from one texel to the next.
template <typename OtherTaps>
uint32_t blur_run(uint8_t* t, uint32_t first, uint32_t count, uint32_t left, OtherTaps others) {
    for (uint32_t p = first; p < first + count; ++p) {
        left = blurred(left, others(t, p) - 4);
        t[p] = static_cast<uint8_t>(left);
    }
    return left;
}

void stamp_blocks(TextureState& textures, uint8_t* texture, uint8_t value) {
    for (int k = 0; k < STAMPS_PER_FRAME; ++k) {
        const uint32_t x = next_random(textures.seed_x, STAMP_RANGE) + STAMP_FIRST;
        const uint32_t y = next_random(textures.seed_y, STAMP_RANGE) + STAMP_FIRST;
        for (int row = 0; row < STAMP_ROWS; ++row)
            for (int column = 0; column < STAMP_COLUMNS; ++column)
                texture[(y + row) * 256 + x + column] = value;
    }
}

void zoom_plane_frame(Mesh& zoom_plane, TextureState& textures, uint8_t* stamped, uint8_t* zoomed,
                      uint8_t value, uint8_t* work_frame) {
    stamp_blocks(textures, stamped, value);
    blur_down(stamped, BlurRange::INNER);
    zoom_texture(textures, stamped, zoomed);
    project_mesh(zoom_plane);
    draw_plane(zoom_plane, SPAN_PLAIN256, zoomed, work_frame);
    rotate_mesh_z(zoom_plane);
}

}  // namespace

TextureState make_texture_state() {
    return TextureState{};
}

uint16_t next_random(uint16_t& seed, uint16_t n) {
    const uint16_t sum = static_cast<uint16_t>(seed + 0x9248);
    seed = static_cast<uint16_t>((sum >> 3) | (sum << 13));
    return static_cast<uint16_t>((static_cast<uint32_t>(seed) * n) >> 16);
}

void blur_down(uint8_t* t, BlurRange range) {
    // Up to p = 65278 nothing wraps; the wrapped range then goes on to the end, where
    // t[p + 256] comes from the first row (already blurred in this pass, except t[0]). The
    // taps right and below are still the old values when a batch sums them.
    const uint32_t left = blur_run(t, 1, LAST_INNER_P, t[0], [](const uint8_t* s, uint32_t p) {
        return s[p] + s[p + 1] + s[p + 256];
    });
    if (range == BlurRange::WRAPPED)
        blur_run(t, LAST_INNER_P + 1, 0xFFFF - LAST_INNER_P, left,
                 [](const uint8_t* s, uint32_t p) {
                     return s[p] + s[(p + 1) & 0xFFFF] + s[(p + 256) & 0xFFFF];
                 });
}

void blur_across(uint8_t* t) {
    // The last texel's right neighbour is t[0], which no pass rewrites.
    blur_run(t, 1, 0xFFFF, t[0],
             [](const uint8_t* s, uint32_t p) { return 2 * s[p] + s[(p + 1) & 0xFFFF]; });
}

void make_noise_texture(TextureState& textures, const Surfaces& surfaces) {
    uint8_t* t = surfaces.tex_b;
    for (uint32_t p = 0; p < 0xFFFF; ++p)
        t[p] = static_cast<uint8_t>(next_random(textures.seed_x, NOISE_LEVELS));
    for (int pass = 0; pass < NOISE_BLUR_PASSES; ++pass) blur_down(t, BlurRange::WRAPPED);
}

void add_streaks(TextureState& textures, const Surfaces& surfaces) {
    uint8_t* t = surfaces.tex_b;
    for (int streak = 0; streak < STREAKS_PER_CALL; ++streak) {
        // One row down and one column left per step; the last texel reached is 65025.
        const uint32_t x = next_random(textures.seed_x, STREAK_COLUMNS);
        for (uint32_t k = 0; k < STREAK_COLUMNS; ++k) {
            t[x + 255 * k] = STREAK_VALUE;
            t[x + 255 * k + 1] = STREAK_VALUE;
        }
    }
    blur_across(t);
}

void build_zoom_tables(TextureState& textures) {
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = (1835008 + 51200 * i) >> 16;  // 28.0 + i x 0.78125
        textures.zoom_columns[i] = static_cast<uint16_t>(c);
        textures.zoom_rows[i] = (c * 256) * 0x10001;
    }
}

void zoom_texture(const TextureState& textures, const uint8_t* source, uint8_t* destination) {
    const auto& columns = textures.zoom_columns;
    const auto& rows = textures.zoom_rows;
    for (uint32_t j = 0; j < 256; ++j) {
        uint8_t* out = destination + j * 256;
        // 56 of the rows enlarge the same source row as the row above: copy that one.
        if (j > 0 && rows[j] == rows[j - 1]) {
            std::memcpy(out, out - 256, 256);
            continue;
        }
        // Both halves of a zoom_rows entry hold the row's offset.
        const uint8_t* in = source + (rows[j] & 0xFFFF);
        for (uint32_t i = 0; i < 256; ++i) out[i] = in[columns[i]];
    }
}

void zoom_plane_frame_a(Mesh& zoom_plane, TextureState& textures, const Surfaces& surfaces) {
    zoom_plane_frame(zoom_plane, textures, surfaces.tex_a, surfaces.tex_b, STAMP_VALUE_A,
                     surfaces.work_frame);
}

void zoom_plane_frame_b(Mesh& zoom_plane, TextureState& textures, const Surfaces& surfaces) {
    zoom_plane_frame(zoom_plane, textures, surfaces.tex_b, surfaces.tex_a, STAMP_VALUE_B,
                     surfaces.work_frame);
}

}  // namespace effects
