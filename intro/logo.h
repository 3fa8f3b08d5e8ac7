// The title logo: painted from its run-length stream into the 294 x 39 canvas, then softened
// in place so that its edges glow in the fire ramp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace intro {

inline constexpr uint8_t LOGO_COLOUR = 74;
inline constexpr std::size_t LOGO_PAINT_START = 4 * 294;  // row 4, column 0
inline constexpr int LOGO_BLUR_PASSES = 5;

// A flag byte (non-zero: a first run length follows), then (skip, run) pairs until a skip or
// a run of 0. Runs are painted with LOGO_COLOUR, the canvas addressed as one byte sequence
// from `start`.
void draw_logo_runs(const uint8_t* stream, uint8_t* canvas, std::size_t start);

// One in-place pass over rows 1..37 (but the last byte of row 37); rows 0 and 38 are only
// read. Each byte becomes the sum of itself and seven neighbours, shifted right by 3.
void blur_logo_pass(uint8_t* canvas);

// LOGO_BLUR_PASSES passes.
void blur_logo(uint8_t* canvas);

}  // namespace intro
