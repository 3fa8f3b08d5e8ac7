// The picture assets made by assets/pictures and embedded into the program image.
#pragma once

#include <cstddef>

namespace intro_assets {
extern const unsigned char logo_runs[];  // run-length stream of the title logo, 804 bytes
extern const std::size_t logo_runs_size;
extern const unsigned char picture_texture[];  // 128 x 128, values 0 and 2..15
extern const std::size_t picture_texture_size;
extern const unsigned char reflection_map[];  // 128 x 128, values 128..189
extern const std::size_t reflection_map_size;
}  // namespace intro_assets
