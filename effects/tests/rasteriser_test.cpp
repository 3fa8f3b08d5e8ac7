/*
 * Draws single spans and triangles into a guarded frame and reads the pixels back. Textures are
 * chosen so that a pixel's value tells which texel it came from, or whether it was drawn at all,
 * which turns questions about clipping, rounding and interpolation into plain comparisons. The
 * span tests fix the rules for one row, the triangle tests settle which rows and columns are
 * covered, and the last test tries 1500 random triangles. Each test gets its own frame, cleared to
 * 0; some clear it again to another value where 0 would be ambiguous.
 */
#include "effects/rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "effects/surfaces.h"
#include "effects/tests/test_support.h"

namespace effects {
namespace {

using test_support::F;
using test_support::GUARD;
using test_support::GUARD_BYTES;

// work_frame with guard bytes on both sides, so that a write outside it is seen.
class Raster : public ::testing::Test {
  protected:
    Raster() : memory(GUARD_BYTES + FRAME_BYTES + GUARD_BYTES, GUARD) { clear(0); }

    uint8_t* frame() { return memory.data() + GUARD_BYTES; }
    uint8_t pixel(int x, int y) { return frame()[y * SCREEN_WIDTH + x]; }
    void clear(uint8_t value) { std::fill(frame(), frame() + FRAME_BYTES, value); }

    bool guards_intact() const {
        const auto intact = [](auto first, auto last) {
            return std::all_of(first, last, [](uint8_t b) { return b == GUARD; });
        };
        return intact(memory.begin(), memory.begin() + GUARD_BYTES) &&
               intact(memory.end() - GUARD_BYTES, memory.end());
    }

    // Columns come out in ascending order, so back() is the rightmost. A pixel drawn with the
    // background value counts as not written, so the background must be a value that the drawing
    // under test does not produce.
    std::vector<int> written_columns(int y, uint8_t background = 0) {
        std::vector<int> columns;
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (pixel(x, y) != background) columns.push_back(x);
        return columns;
    }

    std::vector<uint8_t> memory;
};

// A Texture256 whose texel is its column: a pixel shows the u it was drawn with.
std::vector<uint8_t> column_texture256() {
    std::vector<uint8_t> t(TEXTURE256_BYTES);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i & 0xFF);
    return t;
}

std::vector<uint8_t> filled128(uint8_t value) {
    return std::vector<uint8_t>(TEXTURE128_BYTES, value);
}

TEST_F(Raster, TriangleBelowOrAboveTheScreenChangesNothing) {
    const auto texture = filled128(9);
    draw_triangle(frame(), {{{10, 200, 0, 0}, {100, 250, 0, 0}, {50, 300, 0, 0}}}, SPAN_PLAIN128,
                  texture.data());
    draw_triangle(frame(), {{{10, -1, 0, 0}, {100, -50, 0, 0}, {50, -3, 0, 0}}}, SPAN_PLAIN128,
                  texture.data());
    EXPECT_TRUE(std::all_of(frame(), frame() + FRAME_BYTES, [](uint8_t p) { return p == 0; }));
    EXPECT_TRUE(guards_intact());
}

TEST_F(Raster, FlatTriangleDrawsOneRowBetweenTheFirstTwoSortedVertices) {
    // Equal rows are exchanged by every compare-exchange, so the sorted order is 2, 1, 0 of
    // the input: the row runs from input vertex 1 to input vertex 2, vertex 0 is unused.
    const auto texture = filled128(5);
    draw_triangle(frame(), {{{10, 50, 0, 0}, {20, 50, 0, 0}, {30, 50, 0, 0}}}, SPAN_PLAIN128,
                  texture.data());
    std::vector<int> expected;
    for (int x = 20; x <= 30; ++x) expected.push_back(x);
    EXPECT_EQ(written_columns(50), expected);
    for (int y : {49, 51}) EXPECT_TRUE(written_columns(y).empty());
}

TEST_F(Raster, OnePixelSpanTakesTheLongSidesCoordinates) {
    const auto texture = column_texture256();
    // Both ends lie in column 5, so there is no length to interpolate over, and the pixel takes
    // the second end's 77 rather than the first end's 1.
    draw_span(frame(), 7, {5, F(1), 0}, {5, F(77), 0}, SPAN_PLAIN256, texture.data());
    EXPECT_EQ(pixel(5, 7), 77);
    EXPECT_EQ(written_columns(7), std::vector<int>{5});
}

TEST_F(Raster, SpanIsDrawnLeftToRightWhicheverEndComesFirst) {
    const auto texture = column_texture256();
    draw_span(frame(), 3, {40, F(40), 0}, {30, F(30), 0}, SPAN_PLAIN256, texture.data());
    for (int x = 30; x <= 40; ++x) EXPECT_EQ(pixel(x, 3), x) << x;
    EXPECT_EQ(written_columns(3).size(), 11u);
}

TEST_F(Raster, LeftClippedSpanStartsTenIncrementsIn) {
    clear(200);
    const auto texture = column_texture256();
    // u grows by 15 / 15 = 1 a column and ten columns are cut off, so column 0 shows 10, not 0.
    draw_span(frame(), 0, {-10, 0, 0}, {5, F(15), 0}, SPAN_PLAIN256, texture.data());
    for (int x = 0; x <= 5; ++x) EXPECT_EQ(pixel(x, 0), 10 + x) << x;
    EXPECT_EQ(written_columns(0, 200).size(), 6u);
}

TEST_F(Raster, RightClippedSpanKeepsIncrementsOverItsWholeLength) {
    // Column 300 is drawn with texel 0, which a background of 0 would hide from written_columns.
    clear(200);
    const auto texture = column_texture256();
    // The step is 100 / 100 = 1, taken over the full length and not over the part on screen, so
    // column 319 shows 19.
    draw_span(frame(), 199, {300, 0, 0}, {400, F(100), 0}, SPAN_PLAIN256, texture.data());
    for (int x = 300; x <= 319; ++x) EXPECT_EQ(pixel(x, 199), x - 300) << x;
    EXPECT_EQ(written_columns(199, 200).size(), 20u);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Raster, SpanIncrementsTruncateTowardZero) {
    const auto texture = column_texture256();
    // du = (9.0 - 1 raw - 10.0) / 3 = -21845.67 raw, truncated to -21845: the last pixel
    // lands just above 9.0 (rounding down to -21846 would land just below, on 8).
    draw_span(frame(), 1, {0, F(10), 0}, {3, F(9) - 1, 0}, SPAN_PLAIN256, texture.data());
    // The raw values are 655360, 633515, 611670 and 589825, that is 10, 9.67, 9.33 and just over
    // 9.
    const uint8_t expected[] = {10, 9, 9, 9};
    for (int x = 0; x <= 3; ++x) EXPECT_EQ(pixel(x, 1), expected[x]) << x;
}

TEST_F(Raster, KeyedSpanSkipsZeroAndAddsTwoHundredForty) {
    // 77 differs from every value that the three non-zero texels give, so a skipped pixel can be
    // told from a written one, even from a written 0.
    clear(77);
    std::vector<uint8_t> texture(TEXTURE128_BYTES, 0);
    texture[1] = 15;
    texture[2] = 16;
    texture[3] = 2;
    draw_span(frame(), 0, {0, 0, 0}, {3, F(3), 0}, SPAN_KEYED128, texture.data());
    EXPECT_EQ(pixel(0, 0), 77);  // texel 0: the earlier pixel shows through
    EXPECT_EQ(pixel(1, 0), 255);
    EXPECT_EQ(pixel(2, 0), 0);  // 16 + 240 wraps to 0 and is written
    EXPECT_EQ(pixel(3, 0), 242);
}

TEST_F(Raster, TextureCoordinatesWrapAroundTheTexture) {
    auto wide = column_texture256();
    // 259 - 256 = 3. The rows of this texture are all alike, so the v of -1 does not affect the
    // value; the smaller texture below checks it.
    draw_span(frame(), 0, {0, F(259), F(-1)}, {0, F(259), F(-1)}, SPAN_PLAIN256, wide.data());
    EXPECT_EQ(pixel(0, 0), 3);

    std::vector<uint8_t> small(TEXTURE128_BYTES, 0);
    // 130 - 128 = 2, and -1 wraps to row 127, the only texel set.
    small[127 * 128 + 2] = 42;  // (2, 127)
    draw_span(frame(), 1, {0, F(130), F(-1)}, {0, F(130), F(-1)}, SPAN_PLAIN128, small.data());
    EXPECT_EQ(pixel(0, 1), 42);
}

TEST_F(Raster, TallTriangleDrawsExactlyRowsZeroTo199) {
    const auto texture = filled128(1);
    // Starts 50 rows above the screen and ends 50 below its height of 200. On row 0 it spans about
    // columns -7 to 93 and on row 100 it reaches column 360, so all four sides clip.
    draw_triangle(frame(), {{{-40, -50, 0, 0}, {360, 100, 0, 0}, {160, 250, 0, 0}}}, SPAN_PLAIN128,
                  texture.data());
    for (int y = 0; y < SCREEN_HEIGHT; ++y) EXPECT_FALSE(written_columns(y).empty()) << y;
    EXPECT_TRUE(guards_intact());
}

TEST_F(Raster, MiddleVertexRowBelongsToTheLowerPart) {
    // Upper part: edge 0-1 runs to column 100; lower part restarts exactly at vertex 1.
    const auto texture = filled128(1);
    draw_triangle(frame(), {{{0, 10, 0, 0}, {100, 20, 0, 0}, {0, 30, 0, 0}}}, SPAN_PLAIN128,
                  texture.data());
    // The long side runs straight down column 0 from row 10 to row 30, so the other side alone
    // decides the last column: ten columns further each row until vertex 1.
    EXPECT_EQ(written_columns(20).back(), 100);
    EXPECT_EQ(written_columns(10), std::vector<int>{0});
    EXPECT_EQ(written_columns(30), std::vector<int>{0});
    EXPECT_TRUE(written_columns(9).empty());
    EXPECT_TRUE(written_columns(31).empty());
}

// Clipping the top must give what stepping from the top vertex gives: the same triangle
// lower down, entirely on screen, has the same spans.
TEST_F(Raster, TopClippingEqualsSteppingFromTheTopVertex) {
    std::vector<uint8_t> texture(TEXTURE128_BYTES);
    // Values run from 1 to 251 and then repeat. As 251 does not divide the row length, rows are
    // out of step, and a texel off by one in u or v gives a different value.
    for (std::size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(1 + i % 251);
    struct Case {
        const char* name;
        std::array<TriangleVertex, 3> above;  // starts above the screen
    };
    const Case cases[] = {
        {"middle vertex below row 0",
         {{{-20, -37, F(3), F(100)}, {250, 60, F(120), F(7)}, {90, 150, F(60) + 999, F(127)}}}},
        {"middle vertex above row 0",
         {{{30, -61, F(0), F(0)}, {300, -9, F(127), F(40)}, {-15, 120, F(50), F(127)}}}},
        {"middle vertex on row 0",
         {{{100, -45, F(10), F(10)}, {20, 0, F(100), F(30)}, {280, 140, F(64), F(120)}}}},
    };
    for (const Case& c : cases) {
        // Vertex 0 is the topmost in each case. In the first, adding 37 rows puts the triangle at
        // rows 0 to 187, so nothing is cut off at the top or bottom.
        const int shift = -c.above[0].sy;
        auto below = c.above;
        for (auto& p : below) p.sy = static_cast<int16_t>(p.sy + shift);
        clear(0);
        draw_triangle(frame(), c.above, SPAN_PLAIN128, texture.data());
        const std::vector<uint8_t> clipped(frame(), frame() + FRAME_BYTES);
        clear(0);
        draw_triangle(frame(), below, SPAN_PLAIN128, texture.data());
        for (int y = 0; y + shift < SCREEN_HEIGHT && y <= c.above[2].sy; ++y)
            ASSERT_TRUE(std::equal(clipped.begin() + y * SCREEN_WIDTH,
                                   clipped.begin() + (y + 1) * SCREEN_WIDTH,
                                   frame() + (y + shift) * SCREEN_WIDTH))
                << c.name << ", row " << y;
    }
}

TEST_F(Raster, SharedEdgeIsWrittenByBothAndTheLaterWins) {
    const auto one = filled128(1);
    const auto two = filled128(2);
    const std::array<TriangleVertex, 3> left{{{20, 20, 0, 0}, {120, 20, 0, 0}, {20, 120, 0, 0}}};
    const std::array<TriangleVertex, 3> right{{{120, 20, 0, 0}, {120, 120, 0, 0}, {20, 120, 0, 0}}};
    draw_triangle(frame(), left, SPAN_PLAIN128, one.data());
    draw_triangle(frame(), right, SPAN_PLAIN128, two.data());
    // The diagonal from (120, 20) to (20, 120) is in both; no gap anywhere in the square.
    for (int y = 20; y <= 120; ++y) {
        // The shared diagonal has x + y = 140: row 20 meets it at column 120, row 120 at column
        // 20.
        EXPECT_EQ(pixel(140 - y, y), 2) << y;
        for (int x = 20; x <= 120; ++x) ASSERT_NE(pixel(x, y), 0) << x << "," << y;
    }
    draw_triangle(frame(), left, SPAN_PLAIN128, one.data());
    for (int y = 20; y <= 120; ++y) EXPECT_EQ(pixel(140 - y, y), 1) << y;
}

// Interpolation between in-range corners never fetches outside their range, so it never
// leaves the texture: every increment truncates toward zero and no side passes its end.
TEST_F(Raster, InterpolationStaysWithinTheCornersTextureCoordinates) {
    // The fixed seed gives the same triangles on each run with the same standard library, so a
    // failing triangle number can be reproduced.
    std::mt19937 random(12345);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<uint8_t> texture(TEXTURE128_BYTES);
    for (int n = 0; n < 1500; ++n) {
        std::array<TriangleVertex, 3> t;
        for (auto& p : t) {
            p.sx = static_cast<int16_t>(in(-400, 720));
            p.sy = static_cast<int16_t>(in(-300, 500));
            // F(127) + 65535 is the largest value whose integer part is still 127, the last texel.
            p.u = in(0, F(127) + 65535);
            p.v = in(0, F(127) + 65535);
        }
        if (n % 3 == 0) t[1].sy = t[0].sy;  // flat tops and bottoms too
        const auto [umin, umax] = std::minmax({t[0].u >> 16, t[1].u >> 16, t[2].u >> 16});
        const auto [vmin, vmax] = std::minmax({t[0].v >> 16, t[1].v >> 16, t[2].v >> 16});
        // Texels within the corners' range are 1 and the rest 2. Coordinates wrap, so an overshoot
        // would not fail by itself; it would show as a 2 in the frame.
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u)
                texture[v * 128 + u] = (u >= umin && u <= umax && v >= vmin && v <= vmax) ? 1 : 2;
        clear(0);
        draw_triangle(frame(), t, SPAN_PLAIN128, texture.data());
        ASSERT_EQ(std::count(frame(), frame() + FRAME_BYTES, 2), 0) << "triangle " << n;
        ASSERT_TRUE(guards_intact()) << "triangle " << n;
    }
}

}  // namespace
}  // namespace effects
