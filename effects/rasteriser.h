// The scan-line triangle rasteriser: affine texture mapping into work_frame, no depth buffer,
// no culling. The caller's drawing order decides what is in front.
#pragma once

#include <array>
#include <cstdint>

#include "effects/fixed.h"

namespace effects {

enum SpanMode : uint8_t {
    SPAN_PLAIN256,  // Texture256, texel written as it is
    SPAN_KEYED128,  // Texture128, texel 0 leaves the pixel, others written as texel + 240
    SPAN_PLAIN128,  // Texture128 from the given base pointer, texel written as it is
};

struct TriangleVertex {
    int16_t sx, sy;  // screen position, may lie far outside the screen
    Fixed16 u, v;    // texture coordinates
};

// One end of a span: a whole column and the texture coordinates there.
struct SpanEnd {
    int32_t x;
    Fixed16 u, v;
};

// Fills the triangle into work_frame (FRAME_BYTES). `texture` is a Texture256 for
// SPAN_PLAIN256 and a Texture128 for the other modes. Texture coordinates outside the
// texture wrap around in both directions.
void draw_triangle(uint8_t* work_frame, const std::array<TriangleVertex, 3>& vertices,
                   SpanMode mode, const uint8_t* texture);

// One row y (0..199) from `a` (the short side's end) to `b` (the long side's end), both
// ends included, clipped to the screen's columns.
void draw_span(uint8_t* work_frame, int32_t y, SpanEnd a, SpanEnd b, SpanMode mode,
               const uint8_t* texture);

}  // namespace effects
