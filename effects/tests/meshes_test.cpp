/*
 * Checks the data that the mesh builders produce: two four-cornered planes and a closed tube of 36
 * rings with eight vertices each. The Tube fixture builds a new tube for each test, so the tests
 * are independent. Some tests compare stored numbers directly, while others recompute geometry
 * from them (ring centres, radii, normal directions, shared edges), so that a wrong entry can show
 * up even where no literal covers it. Coordinates are 16.16 fixed point and face references are
 * vertex indices times 8, which is why both are divided before use.
 */
#include "effects/meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

#include "effects/tests/test_support.h"

namespace effects {

namespace assets {
// Without extern, a const at namespace scope would be a new object with internal linkage and would
// need an initialiser.
extern const std::size_t TUBE_MESH_size;
}

namespace {

using test_support::F;

struct Point {
    double x, y, z;
};

// Keeps the fraction, unlike int_part, so that averages and lengths can be taken in doubles.
Point whole(const Vec3& v) {
    return {v.x / 65536.0, v.y / 65536.0, v.z / 65536.0};
}

TEST(Planes, StoredValues) {
    struct Expected {
        Mesh mesh;
        int32_t z;
        int32_t uv[4][2];
        uint16_t spin;
    };
    const Expected planes[] = {
        {make_zoom_plane(), -422, {{0, 0}, {255, 0}, {255, 255}, {0, 255}}, 4},
        {make_picture_plane(), -472, {{127, 0}, {0, 0}, {0, 127}, {127, 127}}, 354},
    };
    const int32_t corners[4][2] = {{-30, 30}, {30, 30}, {30, -30}, {-30, -30}};
    for (const Expected& e : planes) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(e.mesh.vertices[i].x, F(corners[i][0]));
            EXPECT_EQ(e.mesh.vertices[i].y, F(corners[i][1]));
            EXPECT_EQ(e.mesh.vertices[i].z, F(e.z));
            EXPECT_EQ(e.mesh.tex_coords[i].u, F(e.uv[i][0]));
            EXPECT_EQ(e.mesh.tex_coords[i].v, F(e.uv[i][1]));
        }
        // Each ref is a vertex index times 8, so 24 stands for vertex 3.
        const std::array<uint16_t, 6> refs{0, 8, 24, 8, 16, 24};  // faces 0-1-3 and 3-1-2
        EXPECT_EQ(e.mesh.refs, refs);
        EXPECT_EQ(e.mesh.vertex_count, 4);
        EXPECT_EQ(e.mesh.face_count, 2);
        EXPECT_EQ(e.mesh.spin_angle_deg, e.spin);
        EXPECT_EQ(e.mesh.depth_offset, 500);
        EXPECT_EQ(e.mesh.focal_numerator, F(500));
    }
}

class Tube : public ::testing::Test {
  protected:
    void SetUp() override {
        tube = std::make_unique<TubeMesh>();
        init_tube(*tube);
    }
    // Rings lie one after another, eight vertices each: vertex(35, 7) is index 287, the last.
    const Vec3& vertex(int r, int j) const { return tube->vertices[8 * r + j]; }
    std::unique_ptr<TubeMesh> tube;
};

TEST_F(Tube, StoredRecordValues) {
    EXPECT_EQ(assets::TUBE_MESH_size, 2u * 288 * 3);
    // 288 vertices are 36 rings of 8, and each vertex accounts for two faces, giving 576.
    EXPECT_EQ(tube->vertex_count, 288);
    EXPECT_EQ(tube->face_count, 576);
    EXPECT_EQ(tube->depth_offset, 320);
    EXPECT_EQ(tube->focal_numerator, F(320));
    EXPECT_EQ(tube->depth_bias, F(600));
    EXPECT_EQ(tube->tube_position.x, 0);
    EXPECT_EQ(tube->tube_velocity.x, F(180));
    EXPECT_EQ(tube->tube_velocity.y, 0);
    EXPECT_EQ(tube->tube_velocity.z, F(-100));
    EXPECT_EQ(tube->tube_angles.x_deg, 6);
    EXPECT_EQ(tube->tube_angles.y_deg, 6);
    EXPECT_EQ(tube->tube_angles.z_deg, 0);
    // 354 is -6 degrees. The normals are stored with x and y negated, which equals a half turn
    // about z and reverses the sense of turns about x and y, so the opposite angles keep them in
    // step with the vertices.
    EXPECT_EQ(tube->normal_angles.x_deg, 354);
    EXPECT_EQ(tube->normal_angles.y_deg, 354);
    EXPECT_EQ(tube->normal_angles.z_deg, 0);
}

TEST_F(Tube, RingZeroIsTheTellingRows) {
    const int32_t vertices[8][3] = {{35, 28, 54}, {28, 26, 59}, {23, 23, 58}, {23, 21, 51},
                                    {28, 22, 42}, {35, 25, 36}, {41, 28, 38}, {40, 29, 45}};
    const int32_t normals[8][3] = {{-24, -45, 32}, {12, -42, 42}, {49, -19, 30}, {53, 26, -10},
                                   {33, 38, -33},  {-8, 40, -44}, {-55, 7, -24}, {-49, -32, 15}};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(vertex(0, j).x, F(vertices[j][0])) << j;
        EXPECT_EQ(vertex(0, j).y, F(vertices[j][1])) << j;
        EXPECT_EQ(vertex(0, j).z, F(vertices[j][2])) << j;
        EXPECT_EQ(tube->normals[j].x, F(normals[j][0])) << j;
        EXPECT_EQ(tube->normals[j].y, F(normals[j][1])) << j;
        EXPECT_EQ(tube->normals[j].z, F(normals[j][2])) << j;
    }
}

TEST_F(Tube, WholeNumbersInsideTheStatedBox) {
    for (int i = 0; i < TUBE_VERTICES; ++i) {
        const Vec3& v = tube->vertices[i];
        const Vec3& n = tube->normals[i];
        // The low 16 bits hold the fraction, for negative values too, so zero there means a whole
        // number and int_part below loses nothing.
        for (Fixed16 c : {v.x, v.y, v.z, n.x, n.y, n.z}) ASSERT_EQ(c & 0xFFFF, 0) << i;
        EXPECT_GE(int_part(v.x), -54);
        EXPECT_LE(int_part(v.x), 43);
        EXPECT_GE(int_part(v.y), -51);
        EXPECT_LE(int_part(v.y), 79);
        EXPECT_GE(int_part(v.z), -19);
        EXPECT_LE(int_part(v.z), 73);
    }
}

// The centres and mean radii as the description rounds them.
TEST_F(Tube, RingsFollowTheCentreAndRadiusTable) {
    const int centres[36][3] = {
        {32, 25, 48},  {30, 30, 43},  {28, 34, 38},  {26, 38, 32},   {22, 43, 27},  {19, 47, 22},
        {15, 52, 16},  {11, 56, 12},  {7, 59, 8},    {2, 62, 4},     {-3, 62, 1},   {-8, 61, -1},
        {-14, 58, -3}, {-20, 51, -4}, {-26, 42, -4}, {-32, 31, -4},  {-37, 18, -2}, {-40, 3, 0},
        {-40, -10, 2}, {-36, -22, 6}, {-29, -31, 9}, {-19, -36, 15}, {-8, -38, 21}, {2, -37, 27},
        {11, -33, 34}, {18, -28, 41}, {23, -23, 48}, {27, -18, 53},  {30, -13, 57}, {32, -7, 59},
        {33, -2, 61},  {33, 3, 61},   {34, 8, 60},   {34, 12, 59},   {33, 17, 56},  {33, 21, 52}};
    const double radii[36] = {10.8, 10.7, 10.7, 11.0, 11.4, 12.1, 12.7, 13.5, 14.4,
                              15.4, 16.2, 16.7, 16.4, 16.1, 15.5, 14.5, 14.0, 13.8,
                              14.4, 14.7, 14.7, 13.9, 12.6, 11.7, 11.1, 10.9, 10.7,
                              10.9, 11.0, 11.0, 11.1, 11.1, 10.9, 10.8, 10.8, 10.9};
    for (int r = 0; r < TUBE_RINGS; ++r) {
        Point c{0, 0, 0};
        for (int j = 0; j < 8; ++j) {
            const Point p = whole(vertex(r, j));
            // Averages the eight vertices; for ring 0 the x values sum to 253, and 253 / 8 = 31.6
            // rounds to the 32 in the table.
            c = {c.x + p.x / 8, c.y + p.y / 8, c.z + p.z / 8};
        }
        EXPECT_EQ(std::lround(c.x), centres[r][0]) << "ring " << r;
        EXPECT_EQ(std::lround(c.y), centres[r][1]) << "ring " << r;
        EXPECT_EQ(std::lround(c.z), centres[r][2]) << "ring " << r;
        double radius = 0;
        // Needs the finished centre, hence a second pass over the ring.
        for (int j = 0; j < 8; ++j) {
            const Point p = whole(vertex(r, j));
            radius += std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) +
                                (p.z - c.z) * (p.z - c.z)) /
                      8;
        }
        EXPECT_NEAR(radius, radii[r], 0.05) << "ring " << r;
    }
}

// Stored with x and y negated; turned back they point out of the tube.
TEST_F(Tube, NormalsHaveLengthAboutSixtyAndPointOutward) {
    for (int r = 0; r < TUBE_RINGS; ++r) {
        Point c{0, 0, 0};
        for (int j = 0; j < 8; ++j) {
            const Point p = whole(vertex(r, j));
            c = {c.x + p.x / 8, c.y + p.y / 8, c.z + p.z / 8};
        }
        for (int j = 0; j < 8; ++j) {
            const Point n = whole(tube->normals[8 * r + j]);
            const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            EXPECT_GE(length, 59.3) << r << "," << j;
            EXPECT_LE(length, 60.7) << r << "," << j;
            const Point p = whole(vertex(r, j));
            // The signs of x and y are turned back here. For vertex 0 of ring 0 the offset from
            // the centre is (3.375, 2.75, 6.125) and the normal (-24, -45, 32), so the sum is 81 +
            // 123.75 + 196 = 400.75, which is positive and hence outward.
            const double outward = -n.x * (p.x - c.x) - n.y * (p.y - c.y) + n.z * (p.z - c.z);
            EXPECT_GT(outward, 0) << r << "," << j;
        }
    }
}

// Close to the rotation centre, so that in flight every vertex stays in front of the eye.
TEST_F(Tube, EveryVertexLiesWithinEightyTwoOfTheOrigin) {
    for (const Vec3& v : tube->vertices) {
        const Point p = whole(v);
        EXPECT_LT(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 82.0);
    }
}

TEST_F(Tube, FacesJoinEachRingToTheNext) {
    // Face numbers run as 16 * ring + 2 * j, plus 1 for the second triangle of the pair, so face
    // 15 is the second one at ring 0, j = 7.
    auto face = [&](int f) {
        const auto& refs = tube->faces[f].refs;
        return std::array<int, 3>{refs[0] / 8, refs[1] / 8, refs[2] / 8};
    };
    EXPECT_EQ(face(0), (std::array<int, 3>{0, 9, 1}));
    EXPECT_EQ(face(1), (std::array<int, 3>{0, 8, 9}));
    EXPECT_EQ(face(15), (std::array<int, 3>{7, 15, 8}));            // j = 7 wraps to 0
    EXPECT_EQ(face(16 * 35 + 1), (std::array<int, 3>{280, 0, 1}));  // last ring to ring 0
    // A remainder would mean that the division by 8 above had hidden a bad reference.
    for (const TubeFace& f : tube->faces)
        for (uint16_t r : f.refs) EXPECT_EQ(r % 8, 0);
}

TEST_F(Tube, SurfaceIsClosedEveryEdgeOnExactlyTwoFaces) {
    std::map<std::pair<int, int>, int> edges;
    for (const TubeFace& f : tube->faces)
        for (int k = 0; k < 3; ++k) {
            const int a = f.refs[k] / 8, b = f.refs[(k + 1) % 3] / 8;
            ASSERT_NE(a, b);
            // Smaller index first, so that both faces count the same edge whichever way they run
            // along it. 576 faces with three edges each, shared in pairs, give 576 * 3 / 2 = 864.
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    EXPECT_EQ(edges.size(), 864u);  // 288 around, 288 along, 288 diagonal
    for (const auto& [edge, count] : edges) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
}

}  // namespace
}  // namespace effects
