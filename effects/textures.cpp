#include "effects/textures.h"

#include <array>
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

// One blurred texel from the sum s of its four taps: max((s >> 2) - 1, 0), which is
// max(s - 4, 0) >> 2. The left tap is at most 254 and the others at most 765, so s < 1024.
constexpr std::array<uint8_t, 1024> make_blurred() {
    std::array<uint8_t, 1024> table{};
    for (uint32_t s = 4; s < table.size(); ++s) table[s] = static_cast<uint8_t>((s - 4) >> 2);
    return table;
}
constexpr std::array<uint8_t, 1024> BLURRED = make_blurred();

// Runs the blur along t[first..first+count-1]; the left neighbour is this pass's value,
// carried from one texel to the next. The other taps of a texel are at or after it, so they
// still hold the pass's input when it is reached: a block of their sums is taken first (side
// by side, no texel waiting for the one before), and only the left value is then carried.
template <typename OtherTaps>
uint32_t blur_run(uint8_t* t, uint32_t first, uint32_t count, uint32_t left, OtherTaps others) {
    constexpr uint32_t BLOCK = 512;
    uint16_t sums[BLOCK];
    for (uint32_t start = first, end = first + count; start < end; start += BLOCK) {
        const uint32_t n = end - start < BLOCK ? end - start : BLOCK;
        uint8_t* block = t + start;
        for (uint32_t i = 0; i < n; ++i) sums[i] = static_cast<uint16_t>(others(block, i));
        std::size_t carried = left;
#pragma GCC unroll 8
        for (uint32_t i = 0; i < n; ++i) {
            carried = BLURRED[carried + sums[i]];
            block[i] = static_cast<uint8_t>(carried);
        }
        left = static_cast<uint32_t>(carried);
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
    // t[p + 256] comes from the first row (already blurred in this pass, except t[0]).
    const uint32_t left = blur_run(t, 1, LAST_INNER_P, t[0], [](const uint8_t* s, uint32_t i) {
        return s[i] + s[i + 1] + s[i + 256];
    });
    if (range == BlurRange::WRAPPED)
        blur_run(t, LAST_INNER_P + 1, 0xFFFF - LAST_INNER_P, left,
                 [t](const uint8_t* s, uint32_t i) {
                     const uint32_t p = static_cast<uint32_t>(s - t) + i;
                     return t[p] + t[(p + 1) & 0xFFFF] + t[(p + 256) & 0xFFFF];
                 });
}

void blur_across(uint8_t* t) {
    // The last texel's right neighbour is t[0], which no pass rewrites.
    const uint32_t left = blur_run(
        t, 1, 0xFFFE, t[0], [](const uint8_t* s, uint32_t i) { return 2 * s[i] + s[i + 1]; });
    blur_run(t, 0xFFFF, 1, left, [t](const uint8_t* s, uint32_t) { return 2 * s[0] + t[0]; });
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
#pragma GCC unroll 16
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
