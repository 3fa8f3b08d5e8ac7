/*
 * Checks the fixed-point geometry step by step: turning points about an axis and a centre, moving
 * meshes, and projecting them to screen pixels. Inputs often carry a few raw units beyond a whole
 * number, so that a lost fraction shows up. Apart from the drift after ninety turns, results are
 * compared as exact integers, so a change in rounding or in the order of operations breaks them.
 * The tube tests share a fixture that gives each test a freshly initialised mesh.
 */
#include "effects/transforms.h"

#include <gtest/gtest.h>

#include <memory>

#include "effects/tests/test_support.h"

namespace effects {

// Stays outside the unnamed namespace because GoogleTest finds PrintTo through the namespace of
// Vec3. It prints raw fixed-point values, so 65536 means 1.
void PrintTo(const Vec3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

using test_support::F;

TEST(RotateMeshZ, AngleZeroLeavesVerticesUnchanged) {
    Mesh m = make_zoom_plane();
    m.vertices[0] = {F(-30) + 12345, F(30) - 777, F(-422) + 3};
    m.spin_angle_deg = 0;
    const auto before = m.vertices;
    rotate_mesh_z(m);
    for (int i = 0; i < PLANE_VERTICES; ++i) EXPECT_EQ(m.vertices[i], before[i]);
}

TEST(RotateMeshZ, FourDegreesTurnsTheCornerToTheStatedRawValues) {
    Mesh m = make_zoom_plane();
    rotate_mesh_z(m);
    EXPECT_EQ(m.vertices[0].x, -2098440);
    EXPECT_EQ(m.vertices[0].y, 1824120);
    EXPECT_EQ(m.vertices[0].z, F(-422));
}

// Each turn starts from the rounded result of the last, so errors add up: after 90 x 4 = 360
// degrees, y is 29.967 instead of 30.
TEST(RotateMeshZ, NinetyTurnsOfFourDegreesDoNotQuiteCloseTheCircle) {
    Mesh m = make_zoom_plane();
    for (int i = 0; i < 90; ++i) rotate_mesh_z(m);
    EXPECT_NEAR(m.vertices[0].x / 65536.0, -30.006, 0.0005);
    EXPECT_NEAR(m.vertices[0].y / 65536.0, 29.967, 0.0005);
    EXPECT_NE(m.vertices[0].x, F(-30));
}

struct TurnCase {
    const char* name;
    Vec3 p;
    uint16_t a, b, c;
    Vec3 expected;
};

// Quarter turns are exact, so they pin each axis's sign convention and the order x, y, z.
TEST(RotateXyz, AxesSignsAndOrder) {
    // In the combined rows, x by 90 takes (0, 1, 0) to (0, 0, 1), y by 90 takes that to (1, 0, 0)
    // and z by 90 brings it back to (0, 1, 0). With y turned before x, the "x then y" row would
    // end at (0, 0, 1).
    const TurnCase cases[] = {
        {"x by 90", {0, F(2), F(3)}, 90, 0, 0, {0, F(-3), F(2)}},
        {"y by 90", {F(2), 0, F(3)}, 0, 90, 0, {F(3), 0, F(-2)}},
        {"z by 90", {F(2), F(3), 0}, 0, 0, 90, {F(-3), F(2), 0}},
        {"x then y", {0, F(1), 0}, 90, 90, 0, {F(1), 0, 0}},
        {"x, y, z", {0, F(1), 0}, 90, 90, 90, {0, F(1), 0}},
    };
    for (const TurnCase& c : cases) {
        Vec3 p = c.p;
        rotate_xyz(p, c.a, c.b, c.c, {0, 0, 0});
        EXPECT_EQ(p, c.expected) << c.name;
    }
}

TEST(RotateXyz, TurnsAboutTheCentre) {
    const Vec3 centre{F(10), F(20), F(30)};
    Vec3 p{F(11), F(20), F(30)};
    rotate_xyz(p, 0, 0, 90, centre);
    EXPECT_EQ(p, (Vec3{F(10), F(21), F(30)}));
}

TEST(RotateXyz, SixSixZeroIsExactlyTheXStepThenTheYStep) {
    const Vec3 start{F(13) + 4567, F(-7) + 891, F(29) + 12};
    const Vec3 centre{F(3) + 5, F(-2), F(1) + 77};
    Vec3 both = start;
    rotate_xyz(both, 6, 6, 0, centre);
    Vec3 stepwise = start;
    rotate_xyz(stepwise, 6, 0, 0, centre);
    rotate_xyz(stepwise, 0, 6, 0, centre);
    EXPECT_EQ(both, stepwise);
    // The y step really happened: it is not the x step alone.
    Vec3 x_only = start;
    rotate_xyz(x_only, 6, 0, 0, centre);
    EXPECT_NE(both, x_only);
}

TEST(RotateXyz, AllZeroAnglesLeaveThePointUntouched) {
    Vec3 p{F(5) + 1, F(-5) - 1, 33333};
    rotate_xyz(p, 0, 0, 0, {F(100), F(-100), F(7)});
    EXPECT_EQ(p, (Vec3{F(5) + 1, F(-5) - 1, 33333}));
}

class TubeTransforms : public ::testing::Test {
  protected:
    void SetUp() override {
        tube = std::make_unique<TubeMesh>();
        init_tube(*tube);
    }
    std::unique_ptr<TubeMesh> tube;
};

// Vertices and tube_position must move together, since rotate_tube turns the vertices about that
// position. Normals are directions, so moving the tube leaves them alone.
TEST_F(TubeTransforms, FirstTranslatePlacesTheTubeByItsStoredVelocity) {
    const Vec3 v0 = tube->vertices[0];
    const Vec3 n0 = tube->normals[0];
    translate_tube(*tube);
    EXPECT_EQ(tube->tube_position, (Vec3{F(180), 0, F(-100)}));
    EXPECT_EQ(tube->vertices[0], (Vec3{v0.x + F(180), v0.y, v0.z - F(100)}));
    EXPECT_EQ(tube->normals[0], n0);
}

TEST_F(TubeTransforms, RotateTubeTurnsEveryVertexAboutThePosition) {
    tube->tube_position = {F(50), F(-20), F(-90)};
    auto expected = tube->vertices;
    for (Vec3& p : expected) rotate_xyz(p, 6, 6, 0, tube->tube_position);
    rotate_tube(*tube);
    for (int i = 0; i < TUBE_VERTICES; ++i) ASSERT_EQ(tube->vertices[i], expected[i]) << i;
}

// 354 degrees is 6 degrees backwards, so the normals turn the opposite way to the vertices in
// rotate_tube.
TEST_F(TubeTransforms, RotateTubeNormalsTurnsBy354AboutTheOrigin) {
    tube->tube_position = {F(50), F(-20), F(-90)};  // must not matter for the normals
    auto expected = tube->normals;
    for (Vec3& n : expected) rotate_xyz(n, 354, 354, 0, {0, 0, 0});
    rotate_tube_normals(*tube);
    for (int i = 0; i < TUBE_VERTICES; ++i) ASSERT_EQ(tube->normals[i], expected[i]) << i;
}

TEST(RecedePlane, AddsFiveOnZ) {
    Mesh m = make_picture_plane();
    recede_plane(m);
    for (const Vec3& p : m.vertices) EXPECT_EQ(p.z, F(-467));
}

TEST(ProjectMesh, PlaneCornersAtTheirStart) {
    EXPECT_EQ(projection_scale(F(-422), 500, F(500)), 420102);
    EXPECT_EQ(projection_scale(F(-472), 500, F(500)), 1170285);

    // The shift rounds down, so -30 x 420102 / 65536 = -192.3 becomes -193 while +192.3 becomes
    // 192: opposite corners are not symmetric about (160, 100).
    Mesh zoom = make_zoom_plane();
    project_mesh(zoom);
    EXPECT_EQ(zoom.projected[0].sx, -33);
    EXPECT_EQ(zoom.projected[0].sy, 292);
    EXPECT_EQ(zoom.projected[2].sx, 352);  // (30, -30): 160 + 192, 100 - 193
    EXPECT_EQ(zoom.projected[2].sy, -93);

    Mesh picture = make_picture_plane();
    project_mesh(picture);
    EXPECT_EQ(picture.projected[0].sx, -376);
    EXPECT_EQ(picture.projected[0].sy, 635);
}

// Coordinates lose their fraction before scaling: -0.25 floors to -1 and lands 7 pixels left of
// the centre, where scaling -0.25 itself would give 2.
TEST(ProjectMesh, NegativeQuarterProjectsWithIntegerPartMinusOne) {
    Mesh zoom = make_zoom_plane();
    zoom.vertices[0] = {-FIXED_ONE / 4, FIXED_ONE / 4, F(-422)};
    project_mesh(zoom);
    EXPECT_EQ(zoom.projected[0].sx, 160 - 7);  // (-1 x 420102) >> 16 = -7
    EXPECT_EQ(zoom.projected[0].sy, 100);      // int(0.25) = 0
}

TEST(ProjectMesh, ScaleTruncatesTowardZero) {
    // 500.0 / 78 = 420102.56...; int(z) of -421.00002 is -422.
    EXPECT_EQ(projection_scale(F(-422) + 65535, 500, F(500)), 420102);
    EXPECT_EQ(projection_scale(F(-13), 320, F(320)), 68311);  // 20971520 / 307 = 68311.1
}

// Both results equal the scale for d = 1, which is 500 x 65536. Without the clamp, d = 0 would
// divide by zero and a negative d would mirror the vertex.
TEST(ProjectMesh, VertexAtOrBehindTheEyeIsPinnedToTheNearestPlane) {
    EXPECT_EQ(projection_scale(F(-500), 500, F(500)), 32768000);  // d = 0
    EXPECT_EQ(projection_scale(F(-503), 500, F(500)), 32768000);  // d = -3
}

// Depth is z plus 600 with the fraction kept, while the scale uses only the whole part of z: here
// depth is a little over 580 and d is exactly 300.
TEST_F(TubeTransforms, ProjectionKeepsTheFullDepthWithItsBias) {
    tube->vertices[5] = {F(10), F(-10), F(-20) + 12345};
    project_mesh(*tube);
    const Fixed16 scale = F(320) / 300;  // d = -20 + 320
    EXPECT_EQ(tube->projected[5].sx, 160 + ((10 * scale) >> 16));
    EXPECT_EQ(tube->projected[5].sy, 100 + ((-10 * scale) >> 16));
    EXPECT_EQ(tube->projected[5].depth, F(580) + 12345);
}

// u and v are the whole parts of the normal's x and y plus 64, so -24 gives 40 and one raw unit
// less gives 39.
TEST_F(TubeTransforms, ReflectionCoordsFromTheNormals) {
    tube->normals[0] = {F(-24), F(-45), F(32)};
    tube->normals[1] = {F(-24) - 1, F(60) + 65535, 0};  // fractions: rounded down
    reflection_coords(*tube);
    EXPECT_EQ(tube->tex_coords[0].u, F(40));
    EXPECT_EQ(tube->tex_coords[0].v, F(19));
    EXPECT_EQ(tube->tex_coords[1].u, F(39));
    EXPECT_EQ(tube->tex_coords[1].v, F(124));
}

}  // namespace
}  // namespace effects
