/*
 * Draws planes and the tube into in-memory surfaces and checks both the pixels and the mesh state
 * left behind. The step functions draw an object where it stands and only then move it, so the
 * tests run the same transforms by hand on a second copy and compare. Other tests set projected
 * corners or the sort list directly and call the draw function alone, which keeps projection and
 * sorting out of the result. Guard bytes on either side of the frame reveal writes outside it.
 */
#include "effects/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "effects/depth_sort.h"
#include "effects/tests/test_support.h"
#include "effects/transforms.h"

namespace effects {
namespace {

using test_support::F;
using test_support::GUARD;
using test_support::GUARD_BYTES;

class Objects : public ::testing::Test {
  protected:
    // The frame starts right after the first guard block. Two of the surfaces are null, so what is
    // tested here has to manage with the work frame and the small texture.
    Objects()
        : frame_memory(GUARD_BYTES + FRAME_BYTES + GUARD_BYTES, GUARD),
          tex_small(TEXTURE128_BYTES, 0),
          surfaces{frame_memory.data() + GUARD_BYTES, nullptr, nullptr, tex_small.data()} {
        fill_frame(0);
    }
    void fill_frame(uint8_t value) {
        std::fill(surfaces.work_frame, surfaces.work_frame + FRAME_BYTES, value);
    }
    std::size_t count_frame(uint8_t value) const {
        return static_cast<std::size_t>(
            std::count(surfaces.work_frame, surfaces.work_frame + FRAME_BYTES, value));
    }
    bool guards_intact() const {
        return std::all_of(frame_memory.begin(), frame_memory.begin() + GUARD_BYTES,
                           [](uint8_t b) { return b == GUARD; }) &&
               std::all_of(frame_memory.end() - GUARD_BYTES, frame_memory.end(),
                           [](uint8_t b) { return b == GUARD; });
    }
    std::unique_ptr<TubeMesh> fresh_tube() {
        auto tube = std::make_unique<TubeMesh>();
        init_tube(*tube);
        return tube;
    }

    // Declared before surfaces because members are initialised in declaration order and surfaces
    // takes pointers into both vectors. Resizing either vector later would leave those pointers
    // dangling, so tests change only the contents.
    std::vector<uint8_t> frame_memory;
    std::vector<uint8_t> tex_small;
    Surfaces surfaces;
};

TEST_F(Objects, PlaneEntirelyOffScreenChangesNothing) {
    const std::vector<uint8_t> texture(TEXTURE256_BYTES, 9);
    Mesh plane = make_zoom_plane();
    // Each rectangle starts or stops exactly one pixel outside: 320 is the first column past the
    // right edge and -1 the last before the left, so an off-by-one in clipping would leave a 9 in
    // the frame.
    const ScreenPoint off[][4] = {
        {{320, 0}, {900, 0}, {900, 199}, {320, 199}},    // right of the screen
        {{-500, 10}, {-1, 10}, {-1, 150}, {-500, 150}},  // left
        {{0, 200}, {319, 200}, {319, 400}, {0, 400}},    // below
        {{0, -300}, {319, -300}, {319, -1}, {0, -1}},    // above
    };
    for (const auto& corners : off) {
        std::copy(std::begin(corners), std::end(corners), plane.projected.begin());
        draw_plane(plane, SPAN_PLAIN256, texture.data(), surfaces.work_frame);
    }
    EXPECT_EQ(count_frame(0), FRAME_BYTES);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Objects, PicturePlaneShowsTheTunnelWhereThePictureIsZero) {
    fill_frame(77);
    for (int v = 40; v < 80; ++v)
        for (int u = 50; u < 70; ++u) tex_small[v * 128 + u] = 5;
    Mesh picture = make_picture_plane();
    picture_plane_step(picture, surfaces);
    // Texel 5 is drawn as 5 + 240 = 245 and texel 0 leaves the 77, so the two counts add up to the
    // whole frame only if nothing else was written.
    const std::size_t tunnel = count_frame(77), picture_pixels = count_frame(245);
    EXPECT_GT(tunnel, 0u);
    EXPECT_GT(picture_pixels, 0u);
    EXPECT_EQ(tunnel + picture_pixels, FRAME_BYTES);
}

TEST_F(Objects, PicturePlaneStepDrawsWhereItIsThenRecedesAndSpins) {
    Mesh picture = make_picture_plane();
    Mesh expected = make_picture_plane();
    // Projected before the transforms and saved, since the step has to show the plane at its old
    // place.
    project_mesh(expected);
    const auto projected_at_start = expected.projected;
    recede_plane(expected);
    rotate_mesh_z(expected);

    picture_plane_step(picture, surfaces);
    // Depth is -472 + 500 = 28, so 30 * 500 / 28 = 535.7 pixels from the centre (160, 100) gives
    // -375.7 and 635.7, both rounded down.
    EXPECT_EQ(picture.projected[0].sx, -376);
    EXPECT_EQ(picture.projected[0].sy, 635);
    for (int i = 0; i < PLANE_VERTICES; ++i) {
        EXPECT_EQ(picture.projected[i].sx, projected_at_start[i].sx);
        EXPECT_EQ(picture.projected[i].sy, projected_at_start[i].sy);
        EXPECT_EQ(picture.vertices[i].x, expected.vertices[i].x);
        EXPECT_EQ(picture.vertices[i].y, expected.vertices[i].y);
        EXPECT_EQ(picture.vertices[i].z, F(-467));
    }
}

TEST_F(Objects, PicturePlaneStandsAtZ238After142Steps) {
    Mesh picture = make_picture_plane();
    for (int i = 0; i < 142; ++i) picture_plane_step(picture, surfaces);
    // z grows by 5 a step: -472 + 142 * 5 = 238.
    for (const Vec3& p : picture.vertices) EXPECT_EQ(p.z, F(238));
    EXPECT_TRUE(guards_intact());
}

// Two faces over the same pixels: the one later in the sort list is the one seen.
TEST_F(Objects, DrawTubePaintsInSortListOrder) {
    auto tube = fresh_tube();
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) tex_small[v * 128 + u] = u < 64 ? 150 : 180;
    for (DepthPoint& p : tube->projected) p = {-1000, -1000, 0};
    // Face 0 is (0, 9, 1) and face 4 is (2, 11, 3): the same triangle on screen, one texel
    // each. Every other list entry is face 160, which lies wholly off screen.
    const DepthPoint corners[] = {{100, 50, 0}, {200, 150, 0}, {100, 150, 0}};
    const int face0[] = {0, 9, 1}, face4[] = {2, 11, 3};
    for (int k = 0; k < 3; ++k) {
        tube->projected[face0[k]] = corners[k];
        tube->projected[face4[k]] = corners[k];
        tube->tex_coords[face0[k]] = {F(10), F(10)};
        tube->tex_coords[face4[k]] = {F(100), F(10)};
    }
    for (SortEntry& e : tube->sort_list) e = {0, 160 * FACE_REF_BYTES};
    tube->sort_list[574] = {0, 0 * FACE_REF_BYTES};
    tube->sort_list[575] = {0, 4 * FACE_REF_BYTES};
    // Called directly because tube_step would recompute the projection and the sort list set up
    // here.
    draw_tube(*tube, surfaces);
    // No 150 may remain: face 4 comes last in the list and covers the same pixels as face 0.
    EXPECT_EQ(count_frame(180), FRAME_BYTES - count_frame(0));
    EXPECT_GT(count_frame(180), 0u);

    fill_frame(0);
    std::swap(tube->sort_list[574], tube->sort_list[575]);
    draw_tube(*tube, surfaces);
    EXPECT_EQ(count_frame(150), FRAME_BYTES - count_frame(0));
    EXPECT_GT(count_frame(150), 0u);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Objects, TubeStepDrawsWhereTheTubeIsThenMovesIt) {
    std::fill(tex_small.begin(), tex_small.end(), 130);
    auto tube = fresh_tube();
    tube->tube_position = {F(10), F(-5), F(-60)};  // on screen, away from the origin
    // Vertices hold absolute positions, so they move together with tube_position; otherwise the
    // tube would turn about a point away from its own middle.
    for (Vec3& p : tube->vertices) p = {p.x + F(10), p.y - F(5), p.z - F(60)};
    tube->tube_velocity = {F(-5), 0, F(5)};
    auto expected = std::make_unique<TubeMesh>(*tube);

    tube_step(*tube, surfaces);

    project_mesh(*expected);
    reflection_coords(*expected);
    sort_tube_faces(*expected);
    for (int i = 0; i < TUBE_VERTICES; ++i) {
        ASSERT_EQ(tube->projected[i].sx, expected->projected[i].sx) << i;
        ASSERT_EQ(tube->projected[i].sy, expected->projected[i].sy) << i;
        ASSERT_EQ(tube->projected[i].depth, expected->projected[i].depth) << i;
        ASSERT_EQ(tube->tex_coords[i].u, expected->tex_coords[i].u) << i;
        ASSERT_EQ(tube->tex_coords[i].v, expected->tex_coords[i].v) << i;
    }
    for (int f = 0; f < TUBE_FACES; ++f)
        ASSERT_EQ(tube->sort_list[f].face_ref, expected->sort_list[f].face_ref) << f;

    // Moved, then turned about its new position; normals turned about the origin.
    translate_tube(*expected);
    rotate_tube(*expected);
    rotate_tube_normals(*expected);
    // Velocity (-5, 0, 5) added to (10, -5, -60).
    EXPECT_EQ(tube->tube_position, (Vec3{F(5), F(-5), F(-55)}));
    for (int i = 0; i < TUBE_VERTICES; ++i) {
        ASSERT_EQ(tube->vertices[i].x, expected->vertices[i].x) << i;
        ASSERT_EQ(tube->vertices[i].y, expected->vertices[i].y) << i;
        ASSERT_EQ(tube->vertices[i].z, expected->vertices[i].z) << i;
        ASSERT_EQ(tube->normals[i].x, expected->normals[i].x) << i;
        ASSERT_EQ(tube->normals[i].z, expected->normals[i].z) << i;
    }
    EXPECT_GT(count_frame(0), 0u);
    EXPECT_LT(count_frame(0), FRAME_BYTES);  // something was drawn
}

// The turning normals must keep the reflection coordinates inside the map for the whole
// flight (364 steps in the scenes), however their rounding accumulates.
TEST_F(Objects, ReflectionCoordinatesStayInsideTheMapThroughoutTheFlight) {
    auto tube = fresh_tube();
    // Only the normals turn here, 599 times before the last check, well past the length of the
    // flight.
    for (int step = 0; step < 600; ++step) {
        reflection_coords(*tube);
        for (const TexCoord& t : tube->tex_coords) {
            ASSERT_GE(int_part(t.u), 3) << step;
            ASSERT_LE(int_part(t.u), 124) << step;
            ASSERT_GE(int_part(t.v), 3) << step;
            ASSERT_LE(int_part(t.v), 124) << step;
        }
        rotate_tube_normals(*tube);
    }
}

// The tube flies the scenes' course and only ever draws texels of its map.
TEST_F(Objects, TubeFlightDrawsOnlyMapTexelsInsideTheFrame) {
    // Texels outside 3 to 124, the range that the previous test allows, are marked 1, so a stray
    // coordinate shows as a 1 in the frame.
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u)
            tex_small[v * 128 + u] = (u < 3 || u > 124 || v < 3 || v > 124) ? 1 : 130;
    auto tube = fresh_tube();
    // Moves the tube by its stored velocity (180, 0, -100), which takes it to the start of the
    // course.
    translate_tube(*tube);
    struct Leg {
        int32_t x, z;
        int frames;
    };
    const Leg course[] = {{-5, 5, 20}, {-4, -4, 40}, {5, 5, 16}, {0, 5, 16}, {0, -5, 34}};
    for (const Leg& leg : course) {
        tube->tube_velocity.x = F(leg.x);
        tube->tube_velocity.z = F(leg.z);
        for (int i = 0; i < leg.frames; ++i) {
            fill_frame(0);
            tube_step(*tube, surfaces);
            // z is lowest at the end of the course: -100 + 100 - 160 + 80 + 80 - 170 = -170. With
            // vertices within 82 of the middle, about 320 - 252 = 68 of depth remains.
            for (const Vec3& p : tube->vertices) ASSERT_GT(int_part(p.z) + 320, 0);
            ASSERT_EQ(count_frame(1), 0u);
            ASSERT_TRUE(guards_intact());
        }
    }
}

}  // namespace
}  // namespace effects
