// The memory areas the effects draw into and read from. They belong to the intro program;
// the effects only get pointers to them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace effects {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr std::size_t FRAME_BYTES = 64000;       // FrameBuffer: 320 x 200 palette indices
constexpr std::size_t TEXTURE256_BYTES = 65536;  // Texture256: 256 x 256, 16-bit wrap-around
constexpr std::size_t TEXTURE128_BYTES = 16384;  // Texture128: 128 x 128

struct Surfaces {
    uint8_t* work_frame;  // FRAME_BYTES
    uint8_t* tex_a;       // TEXTURE256_BYTES: zoom feedback, tunnel maps
    uint8_t* tex_b;       // TEXTURE256_BYTES: tunnel texture, zoom feedback
    uint8_t* tex_small;   // TEXTURE128_BYTES: picture_texture, later the reflection_map
};

}  // namespace effects
