#include "effects/rasteriser.h"

#include <utility>

#include "effects/divide.h"
#include "effects/surfaces.h"

namespace effects {

namespace {

constexpr int32_t LAST_COLUMN = SCREEN_WIDTH - 1;
constexpr int32_t LAST_ROW = SCREEN_HEIGHT - 1;

// The integer halves of u and v (their upper 16 bits) index the texture directly; masking them
// is the wrap.
template <SpanMode MODE, typename Whole>
Whole texel_index(Whole u_whole, Whole v_whole) {
    if constexpr (MODE == SPAN_PLAIN256)
        return ((v_whole << 8) & 0xFF00) | (u_whole & 0xFF);
    else
        return ((v_whole << 7) & 0x3F80) | (u_whole & 0x7F);
}

template <SpanMode MODE>
uint32_t texel_at(uint32_t u, uint32_t v) {
    return texel_index<MODE>(u >> 16, v >> 16);
}

template <SpanMode MODE>
void put_texel(uint8_t& pixel, uint8_t texel) {
    if constexpr (MODE == SPAN_KEYED128) {
        if (texel != 0) pixel = static_cast<uint8_t>(texel + 240);
    } else {
        pixel = texel;
    }
}

// Four pixels' coordinates side by side (one SSE register): the wrapping adds of u and v are
// done once for four pixels, and the index arithmetic on the 16-bit halves, where the upper
// half of each 32-bit lane is the whole part (the lanes are little-endian on every target);
// only the lookups stay one by one. Setting the lanes up costs about as much as a few
// pixels, so short runs go one by one.
constexpr int LANES = 4;
constexpr int32_t SIDE_BY_SIDE_FROM = 4 * LANES;
using Lanes = uint32_t __attribute__((vector_size(4 * LANES)));
using HalfLanes = uint16_t __attribute__((vector_size(4 * LANES)));

// Pixels left..right, as many as fill whole groups of lanes; returns the first one not drawn.
template <SpanMode MODE>
int32_t write_side_by_side(uint8_t* row, int32_t left, int32_t right, uint32_t u, uint32_t v,
                           uint32_t du, uint32_t dv, const uint8_t* texture) {
    Lanes lane_u = {u, u + du, u + 2 * du, u + 3 * du};
    Lanes lane_v = {v, v + dv, v + 2 * dv, v + 3 * dv};
    const uint32_t jump_u = LANES * du, jump_v = LANES * dv;
    const int32_t groups = (right - left + 1) / LANES;
    uint8_t* out = row + left;
#pragma GCC unroll 2
    for (int32_t g = 0; g < groups; ++g, out += LANES) {
        const HalfLanes at = texel_index<MODE>(reinterpret_cast<HalfLanes>(lane_u),
                                               reinterpret_cast<HalfLanes>(lane_v));
        for (int i = 0; i < LANES; ++i) put_texel<MODE>(out[i], texture[at[2 * i + 1]]);
        lane_u += jump_u;
        lane_v += jump_v;
    }
    return left + groups * LANES;
}

template <SpanMode MODE>
void write_pixels(uint8_t* row, int32_t left, int32_t right, Fixed16 u, Fixed16 v, Fixed16 du,
                  Fixed16 dv, const uint8_t* texture) {
    uint32_t uu = static_cast<uint32_t>(u), vv = static_cast<uint32_t>(v);
    const uint32_t step_u = static_cast<uint32_t>(du), step_v = static_cast<uint32_t>(dv);
    int32_t x = left;
    if (right - x + 1 >= SIDE_BY_SIDE_FROM) {
        x = write_side_by_side<MODE>(row, x, right, uu, vv, step_u, step_v, texture);
        const uint32_t drawn = static_cast<uint32_t>(x - left);
        uu += drawn * step_u;
        vv += drawn * step_v;
    }
    for (; x <= right; ++x) {
        put_texel<MODE>(row[x], texture[texel_at<MODE>(uu, vv)]);
        uu += step_u;
        vv += step_v;
    }
}

// Running position of one side of the triangle.
struct Side {
    Fixed16 x, u, v;
};

// Per-row increments of one edge.
struct EdgeStep {
    Fixed16 dx, du, dv;
};

Side side_at(const TriangleVertex& p) {
    return {to_fixed(p.sx), p.u, p.v};
}

inline EdgeStep edge_step(const TriangleVertex& from, const TriangleVertex& to) {
    const int32_t rows = static_cast<int32_t>(to.sy) - from.sy;
    if (rows == 0) return {0, 0, 0};
    return {divide_by_count(sub32(to_fixed(to.sx), to_fixed(from.sx)), rows),
            divide_by_count(sub32(to.u, from.u), rows), divide_by_count(sub32(to.v, from.v), rows)};
}

void advance(Side& side, const EdgeStep& step, int32_t rows) {
    side.x = add32(side.x, mul32(step.dx, rows));
    side.u = add32(side.u, mul32(step.du, rows));
    side.v = add32(side.v, mul32(step.dv, rows));
}

void step_row(Side& side, const EdgeStep& step) {
    side.x = add32(side.x, step.dx);
    side.u = add32(side.u, step.du);
    side.v = add32(side.v, step.dv);
}

// One span from its two ends, each a whole column and the coordinates there.
template <SpanMode MODE>
void fill_span(uint8_t* work_frame, int32_t y, int32_t ax, Fixed16 au, Fixed16 av, int32_t bx,
               Fixed16 bu, Fixed16 bv, const uint8_t* texture) {
    // A one-pixel span takes the long side's coordinates.
    if (ax >= bx) {
        std::swap(ax, bx);
        std::swap(au, bu);
        std::swap(av, bv);
    }
    if (ax > LAST_COLUMN || bx < 0) return;

    // The increments belong to the whole span; clipping does not change them.
    const int32_t width = bx - ax;
    if (width == 0) {  // one pixel, on the screen: no increments to divide out
        const uint32_t at = texel_at<MODE>(static_cast<uint32_t>(au), static_cast<uint32_t>(av));
        put_texel<MODE>(work_frame[y * SCREEN_WIDTH + ax], texture[at]);
        return;
    }
    const Fixed16 du = divide_by_count(sub32(bu, au), width);
    const Fixed16 dv = divide_by_count(sub32(bv, av), width);

    int32_t first = ax;
    Fixed16 u = au;
    Fixed16 v = av;
    if (first < 0) {
        u = add32(u, mul32(du, -first));
        v = add32(v, mul32(dv, -first));
        first = 0;
    }
    const int32_t last = bx > LAST_COLUMN ? LAST_COLUMN : bx;

    write_pixels<MODE>(work_frame + y * SCREEN_WIDTH, first, last, u, v, du, dv, texture);
}

template <SpanMode MODE>
void span_between(uint8_t* work_frame, int32_t y, const Side& short_side, const Side& long_side,
                  const uint8_t* texture) {
    fill_span<MODE>(work_frame, y, int_part(short_side.x), short_side.u, short_side.v,
                    int_part(long_side.x), long_side.u, long_side.v, texture);
}

// The triangle with the span mode fixed, so that no row asks for it again.
template <SpanMode MODE>
void fill_triangle(uint8_t* work_frame, const std::array<TriangleVertex, 3>& vertices,
                   const uint8_t* texture) {
    // Three compare-exchange steps; equal rows are exchanged too, which fixes which two
    // vertices a flat triangle is drawn between.
    TriangleVertex p0 = vertices[0], p1 = vertices[1], p2 = vertices[2];
    if (p1.sy <= p0.sy) std::swap(p0, p1);
    if (p1.sy >= p2.sy) std::swap(p1, p2);
    if (p1.sy <= p0.sy) std::swap(p0, p1);

    if (p0.sy > LAST_ROW || p2.sy < 0) return;

    const EdgeStep e01 = edge_step(p0, p1);
    const EdgeStep e02 = edge_step(p0, p2);
    const EdgeStep e12 = edge_step(p1, p2);

    Side long_side = side_at(p0);
    Side short_side = side_at(p0);
    int32_t y = p0.sy;
    bool starts_in_lower_part = false;

    // Clipping at the top jumps each side by whole rows, which lands exactly where stepping
    // row by row from the top vertex would.
    if (p0.sy <= 0) {
        advance(long_side, e02, -p0.sy);
        if (p1.sy <= 0) {
            short_side = side_at(p1);
            advance(short_side, e12, -p1.sy);
            starts_in_lower_part = true;
        } else {
            advance(short_side, e01, -p0.sy);
        }
        y = 0;
    }

    if (!starts_in_lower_part) {
        for (; y < p1.sy; ++y) {
            if (y > LAST_ROW) return;
            span_between<MODE>(work_frame, y, short_side, long_side, texture);
            step_row(short_side, e01);
            step_row(long_side, e02);
        }
        // The middle vertex's row belongs to the lower part, which starts exactly at it.
        short_side = side_at(p1);
    }

    for (; y <= p2.sy; ++y) {
        if (y > LAST_ROW) return;
        span_between<MODE>(work_frame, y, short_side, long_side, texture);
        step_row(short_side, e12);
        step_row(long_side, e02);
    }
}

}  // namespace

void draw_span(uint8_t* work_frame, int32_t y, SpanEnd a, SpanEnd b, SpanMode mode,
               const uint8_t* texture) {
    switch (mode) {
        case SPAN_PLAIN256:
            return fill_span<SPAN_PLAIN256>(work_frame, y, a.x, a.u, a.v, b.x, b.u, b.v, texture);
        case SPAN_KEYED128:
            return fill_span<SPAN_KEYED128>(work_frame, y, a.x, a.u, a.v, b.x, b.u, b.v, texture);
        case SPAN_PLAIN128:
            return fill_span<SPAN_PLAIN128>(work_frame, y, a.x, a.u, a.v, b.x, b.u, b.v, texture);
    }
}

void draw_triangle(uint8_t* work_frame, const std::array<TriangleVertex, 3>& vertices,
                   SpanMode mode, const uint8_t* texture) {
    switch (mode) {
        case SPAN_PLAIN256:
            return fill_triangle<SPAN_PLAIN256>(work_frame, vertices, texture);
        case SPAN_KEYED128:
            return fill_triangle<SPAN_KEYED128>(work_frame, vertices, texture);
        case SPAN_PLAIN128:
            return fill_triangle<SPAN_PLAIN128>(work_frame, vertices, texture);
    }
}

}  // namespace effects
