#include "effects/textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <set>
#include <vector>

#include "effects/objects.h"
#include "effects/transforms.h"

namespace effects {
namespace {

using Buffer = std::vector<uint8_t>;

Buffer zeros() {
    return Buffer(TEXTURE256_BYTES, 0);
}

TEST(NextRandom, SeedsAndResultsFromZero) {
    uint16_t seed = 0;
    const uint16_t seeds[] = {0x1249, 0x3492, 0x58DB, 0x7D64, 0x81F5};
    const uint16_t results[] = {3, 10, 17, 24, 25};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(next_random(seed, 50), results[i]) << i;
        EXPECT_EQ(seed, seeds[i]) << i;
    }
}

TEST(NextRandom, NeverReachesN) {
    for (uint32_t s = 0; s <= 0xFFFF; ++s) {
        for (uint16_t n : std::initializer_list<uint16_t>{50, 160, 255}) {
            uint16_t seed = static_cast<uint16_t>(s);
            ASSERT_LT(next_random(seed, n), n) << s;
        }
    }
}

// t[p + 256] is read only by position p before it is itself rewritten, so a value placed
// there shows the blur of exactly that four-input sum at p.
TEST(BlurDown, SumOfFourShiftedDownByTwoMinusTheDecay) {
    struct Case {
        uint8_t below;
        uint8_t result;
    };
    const Case cases[] = {{3, 0}, {4, 0}, {7, 0}, {8, 1}, {11, 1}, {12, 2}, {255, 62}};
    for (const Case& c : cases) {
        for (BlurRange range : {BlurRange::INNER, BlurRange::WRAPPED}) {
            Buffer t = zeros();
            t[1000 + 256] = c.below;
            blur_down(t.data(), range);
            EXPECT_EQ(t[1000], c.result) << int(c.below);
        }
    }
}

TEST(BlurDown, AllFourInputsCount) {
    Buffer t = zeros();
    t[5000] = 2;        // itself
    t[5001] = 3;        // right neighbour, still old
    t[5000 + 256] = 3;  // below
    blur_down(t.data(), BlurRange::INNER);
    // Left neighbour, already new: (0 + 0 + 2 + 0) >> 2 = 0.
    EXPECT_EQ(t[4999], 0);
    EXPECT_EQ(t[5000], 1);  // (0 + 2 + 3 + 3) >> 2 = 2, minus 1
}

TEST(BlurDown, LeftNeighbourIsAlreadyThisPassesValue) {
    Buffer t = zeros();
    t[2999] = 40;
    blur_down(t.data(), BlurRange::INNER);
    EXPECT_EQ(t[2998], 9);   // (0 + 0 + 40 + 0) >> 2, minus 1
    EXPECT_EQ(t[2999], 11);  // (9 + 40 + 0 + 0) >> 2, minus 1
    EXPECT_EQ(t[3000], 1);   // reads the new 11, not the old 40: (11 >> 2) - 1
}

TEST(BlurDown, InnerRangeStopsAt65278WrappedRangeReadsTheFirstRows) {
    Buffer inner = zeros();
    inner[0] = 40;
    inner[65279] = 50;
    Buffer wrapped = inner;
    blur_down(inner.data(), BlurRange::INNER);
    blur_down(wrapped.data(), BlurRange::WRAPPED);

    EXPECT_EQ(inner[0], 40);  // position 0 is never rewritten
    EXPECT_EQ(wrapped[0], 40);
    EXPECT_EQ(inner[1], 9);
    EXPECT_EQ(inner[65279], 50);  // past the inner range
    EXPECT_EQ(inner[65280], 0);
    EXPECT_EQ(inner[65278], 11);  // (0 + 0 + 50 + 0) >> 2, minus 1
    // 65279 now blurs too, its row below being row 0: (11 + 50 + 0 + t[255] = 0) >> 2, minus 1.
    EXPECT_EQ(wrapped[65279], 14);
    // 65280 reads t[0] below it: (14 + 0 + 0 + 40) >> 2, minus 1.
    EXPECT_EQ(wrapped[65280], 12);
    // 65281 reads t[1] as already blurred in this pass (9): (12 + 0 + 0 + 9) >> 2, minus 1.
    EXPECT_EQ(wrapped[65281], 4);
}

TEST(Blurs, AllZerosStayAllZeros) {
    for (int which = 0; which < 3; ++which) {
        Buffer t = zeros();
        if (which == 0) blur_down(t.data(), BlurRange::INNER);
        if (which == 1) blur_down(t.data(), BlurRange::WRAPPED);
        if (which == 2) blur_across(t.data());
        EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](uint8_t b) { return b == 0; })) << which;
    }
}

TEST(BlurAcross, WeighsTheTexelTwiceAndWrapsAtTheEnd) {
    Buffer t = zeros();
    t[5] = 8;
    t[0] = 40;
    blur_across(t.data());
    EXPECT_EQ(t[4], 1);  // (0 + 0 + 8) >> 2 = 2, minus 1
    EXPECT_EQ(t[5], 3);  // (1 + 16 + 0) >> 2 = 4, minus 1
    EXPECT_EQ(t[6], 0);  // (3 + 0 + 0) >> 2 = 0
    EXPECT_EQ(t[0], 40);
    EXPECT_EQ(t[65535], 9);  // right neighbour is t[0]: (0 + 0 + 40) >> 2, minus 1
}

// The blurs as their rules read, one texel after another with the memory as it stands.
uint8_t decayed_quarter(uint32_t sum) {
    const uint32_t quarter = sum >> 2;
    return static_cast<uint8_t>(quarter == 0 ? 0 : quarter - 1);
}

void blur_down_as_written(Buffer& t, BlurRange range) {
    const uint32_t last = range == BlurRange::INNER ? 65278 : 65535;
    for (uint32_t p = 1; p <= last; ++p)
        t[p] = decayed_quarter(t[p - 1] + t[p] + t[(p + 1) & 0xFFFF] + t[(p + 256) & 0xFFFF]);
}

void blur_across_as_written(Buffer& t) {
    for (uint32_t p = 1; p <= 65535; ++p)
        t[p] = decayed_quarter(t[p - 1] + 2 * t[p] + t[(p + 1) & 0xFFFF]);
}

// Textures from dark (where the decay clamps at 0 often) to bright and full range.
TEST(Blurs, EqualTheRulesAsWrittenOnRandomTextures) {
    std::mt19937 random(7);
    for (int top : {3, 12, 60, 255}) {
        std::uniform_int_distribution<int> value(0, top);
        Buffer original(TEXTURE256_BYTES);
        for (uint8_t& b : original) b = static_cast<uint8_t>(value(random));
        for (int which = 0; which < 3; ++which) {
            Buffer expected = original, actual = original;
            if (which == 2) {
                blur_across_as_written(expected);
                blur_across(actual.data());
            } else {
                const BlurRange range = which == 0 ? BlurRange::INNER : BlurRange::WRAPPED;
                blur_down_as_written(expected, range);
                blur_down(actual.data(), range);
            }
            EXPECT_TRUE(expected == actual) << "top " << top << ", blur " << which;
        }
    }
}

class Textures : public ::testing::Test {
  protected:
    Textures()
        : frame(FRAME_BYTES, 0),
          tex_a(TEXTURE256_BYTES, 0),
          tex_b(TEXTURE256_BYTES, 0),
          tex_small(TEXTURE128_BYTES, 0),
          surfaces{frame.data(), tex_a.data(), tex_b.data(), tex_small.data()},
          state(make_texture_state()) {}

  public:
    Buffer frame, tex_a, tex_b, tex_small;
    Surfaces surfaces;
    TextureState state;
};

TEST_F(Textures, NoiseIsFiftyLevelsBlurredSixTimesLastTexelKept) {
    tex_b[65535] = 77;  // kept by the noise fill, so it feeds the blurs
    state.seed_x = 0x4321;
    Buffer expected = tex_b;
    uint16_t seed = state.seed_x;
    for (uint32_t p = 0; p < 65535; ++p) expected[p] = static_cast<uint8_t>(next_random(seed, 50));
    EXPECT_LE(*std::max_element(expected.begin(), expected.begin() + 65535), 49);
    for (int pass = 0; pass < 6; ++pass) blur_down(expected.data(), BlurRange::WRAPPED);

    make_noise_texture(state, surfaces);
    EXPECT_EQ(tex_b, expected);
    EXPECT_EQ(state.seed_x, seed);
    EXPECT_EQ(state.seed_y, 0);
}

TEST_F(Textures, StreaksAreThreeDiagonalPairsThenBlurredAcross) {
    // From seed 0 the streaks start in columns 18, 52 and 88; each pair (63, 63) blurs
    // across to 14, 49, 42, 9, 1 around it.
    add_streaks(state, surfaces);
    EXPECT_EQ(state.seed_x, 0x58DB);
    for (uint32_t x : {18u, 52u, 88u}) {
        for (uint32_t k = 0; k < 255; ++k) {
            const uint32_t p = x + 255 * k;
            ASSERT_EQ(tex_b[p - 1], 14) << x << " " << k;
            ASSERT_EQ(tex_b[p], 49) << x << " " << k;
            ASSERT_EQ(tex_b[p + 1], 42) << x << " " << k;
            ASSERT_EQ(tex_b[p + 2], 9) << x << " " << k;
            ASSERT_EQ(tex_b[p + 3], 1) << x << " " << k;
        }
    }
    // Nothing else was touched: 3 streaks x 255 steps x 5 texels.
    EXPECT_EQ(std::count_if(tex_b.begin(), tex_b.end(), [](uint8_t b) { return b != 0; }),
              3 * 255 * 5);
}

TEST_F(Textures, ZoomTablesRunFrom28To227) {
    build_zoom_tables(state);
    std::set<uint16_t> distinct;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t c = static_cast<uint16_t>(28 + i * 25 / 32);  // 28 + i x 200/256
        EXPECT_EQ(state.zoom_columns[i], c) << i;
        EXPECT_EQ(state.zoom_rows[i], (c * 256u) | ((c * 256u) << 16)) << i;
        distinct.insert(c);
    }
    EXPECT_EQ(state.zoom_columns[0], 28);
    EXPECT_EQ(state.zoom_columns[128], 128);
    EXPECT_EQ(state.zoom_columns[255], 227);
    EXPECT_EQ(distinct.size(), 200u);
}

TEST_F(Textures, ZoomEnlargesTheCentreAboutTexel128) {
    build_zoom_tables(state);
    std::mt19937 random(7);
    for (uint8_t& b : tex_a) b = static_cast<uint8_t>(random());
    tex_a[128 * 256 + 128] = 5;
    zoom_texture(state, tex_a.data(), tex_b.data());
    EXPECT_EQ(tex_b[128 * 256 + 128], 5);
    EXPECT_EQ(tex_b[0], tex_a[28 * 256 + 28]);
    EXPECT_EQ(tex_b[65535], tex_a[227 * 256 + 227]);
    for (uint32_t j = 0; j < 256; ++j)
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(tex_b[j * 256 + i], tex_a[(28 + j * 25 / 32) * 256 + 28 + i * 25 / 32])
                << i << "," << j;
}

// The plane's sides lie 30 x 6.41 = 192.3 pixels from the centre, but the projection scales
// int(x) and int(y), which floors the rotated corners by up to 1 unit (6.4 pixels) toward
// the top left. The top and left sides only move outward; the right and bottom sides move in
// by at most (6.41 + 1) x sqrt(2) = 10.5 pixels, so everything within 180 pixels of the centre
// is always covered, and only the bottom-right corner of the frame (189 pixels out) can miss.
TEST_F(Textures, ZoomPlaneCoversTheFrameExceptAtMostTheBottomRightCorner) {
    const Buffer ones(TEXTURE256_BYTES, 1);
    Mesh plane = make_zoom_plane();
    for (int step = 0; step < 396; ++step) {  // every zoom-plane frame of the show
        std::fill(frame.begin(), frame.end(), 0);
        project_mesh(plane);
        draw_plane(plane, SPAN_PLAIN256, ones.data(), frame.data());
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                if (frame[y * 320 + x] != 0) continue;
                const int dx = x - 160, dy = y - 100;
                ASSERT_TRUE(dx > 0 && dy > 0 && dx * dx + dy * dy > 180 * 180)
                    << "step " << step << " pixel " << x << "," << y;
            }
        rotate_mesh_z(plane);
    }
}

// After 9 turns (36 degrees) corners 1 and 2 are at (6.64, 41.9) and (41.9, -6.64); int()
// makes them (6, 41) and (41, -7), projected (198, 362) and (422, 55). That edge crosses
// row 199 at column 316.9, so the corner pixel (319, 199) is outside the plane.
TEST_F(Textures, ZoomPlaneMissesTheCornerPixelAfterNineTurns) {
    const Buffer ones(TEXTURE256_BYTES, 1);
    Mesh plane = make_zoom_plane();
    for (int step = 0; step < 9; ++step) rotate_mesh_z(plane);
    project_mesh(plane);
    EXPECT_EQ(plane.projected[1].sx, 198);
    EXPECT_EQ(plane.projected[1].sy, 362);
    EXPECT_EQ(plane.projected[2].sx, 422);
    EXPECT_EQ(plane.projected[2].sy, 55);
    draw_plane(plane, SPAN_PLAIN256, ones.data(), frame.data());
    EXPECT_EQ(frame[199 * 320 + 316], 1);
    EXPECT_EQ(frame[199 * 320 + 319], 0);
}

// One frame: stamp, blur, zoom into the other buffer, draw the plane with it, spin.
TEST_F(Textures, ZoomPlaneFramesFeedOneBufferIntoTheOther) {
    build_zoom_tables(state);
    std::mt19937 random(99);
    for (uint8_t& b : tex_a) b = static_cast<uint8_t>(random() % 90);
    for (uint8_t& b : tex_b) b = static_cast<uint8_t>(random() % 90);
    state.seed_x = 0x1111;
    state.seed_y = 0x2222;
    struct Frame {
        void (*step)(Mesh&, TextureState&, const Surfaces&);
        Buffer Textures::*stamped;
        Buffer Textures::*zoomed;
        uint8_t value;
    };
    const Frame frames[] = {{zoom_plane_frame_a, &Textures::tex_a, &Textures::tex_b, 100},
                            {zoom_plane_frame_b, &Textures::tex_b, &Textures::tex_a, 128}};
    Mesh plane = make_zoom_plane();
    for (const Frame& f : frames) {
        TextureState expected_state = state;
        Buffer stamped = this->*f.stamped;
        for (int k = 0; k < 30; ++k) {
            const uint32_t x = next_random(expected_state.seed_x, 160) + 48u;
            const uint32_t y = next_random(expected_state.seed_y, 160) + 48u;
            ASSERT_LE(x + 7, 214u);
            ASSERT_LE(y + 4, 211u);
            for (uint32_t r = 0; r < 5; ++r)
                for (uint32_t c = 0; c < 8; ++c) stamped[(y + r) * 256 + x + c] = f.value;
        }
        blur_down(stamped.data(), BlurRange::INNER);
        Buffer zoomed(TEXTURE256_BYTES);
        zoom_texture(state, stamped.data(), zoomed.data());
        Mesh expected_plane = plane;
        project_mesh(expected_plane);
        Buffer expected_frame(FRAME_BYTES, 0);
        draw_plane(expected_plane, SPAN_PLAIN256, zoomed.data(), expected_frame.data());
        rotate_mesh_z(expected_plane);

        std::fill(frame.begin(), frame.end(), 0);
        f.step(plane, state, surfaces);
        EXPECT_EQ(this->*f.stamped, stamped);
        EXPECT_EQ(this->*f.zoomed, zoomed);
        EXPECT_EQ(frame, expected_frame);
        EXPECT_EQ(state.seed_x, expected_state.seed_x);
        EXPECT_EQ(state.seed_y, expected_state.seed_y);
        EXPECT_EQ(plane.vertices[0].x, expected_plane.vertices[0].x);
        EXPECT_EQ(plane.vertices[0].y, expected_plane.vertices[0].y);
    }
}

}  // namespace
}  // namespace effects
