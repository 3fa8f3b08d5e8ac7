#include "effects/meshes.h"

#include <cstddef>

namespace effects {

namespace assets {
// Made by tube_gen: 288 vertices, then 288 normals, each as three signed bytes x, y, z.
extern const unsigned char TUBE_MESH[];
extern const std::size_t TUBE_MESH_size;
}  // namespace assets

namespace {

constexpr Fixed16 F(int32_t whole) {
    return to_fixed(whole);
}

constexpr uint16_t ref(int vertex) {
    return static_cast<uint16_t>(vertex * VERTEX_REF_BYTES);
}

// Both planes share the corners' order and the faces 0-1-3 and 3-1-2.
Mesh plane_at(int32_t z, const std::array<TexCoord, PLANE_VERTICES>& tex_coords,
              uint16_t spin_angle_deg) {
    Mesh m{};
    m.vertices = {{{F(-30), F(30), F(z)},
                   {F(30), F(30), F(z)},
                   {F(30), F(-30), F(z)},
                   {F(-30), F(-30), F(z)}}};
    m.refs = {ref(0), ref(1), ref(3), ref(1), ref(2), ref(3)};
    m.tex_coords = tex_coords;
    m.vertex_count = PLANE_VERTICES;
    m.face_count = PLANE_FACES;
    m.spin_angle_deg = spin_angle_deg;
    m.depth_offset = 500;
    m.focal_numerator = F(500);
    return m;
}

Fixed16 stored_coordinate(std::size_t byte) {
    return F(static_cast<int8_t>(assets::TUBE_MESH[byte]));
}

}  // namespace

Mesh make_zoom_plane() {
    return plane_at(-422, {{{F(0), F(0)}, {F(255), F(0)}, {F(255), F(255)}, {F(0), F(255)}}}, 4);
}

Mesh make_picture_plane() {
    return plane_at(-472, {{{F(127), F(0)}, {F(0), F(0)}, {F(0), F(127)}, {F(127), F(127)}}}, 354);
}

void init_tube(TubeMesh& tube) {
    tube = TubeMesh{};
    tube.vertex_count = TUBE_VERTICES;
    tube.face_count = TUBE_FACES;

    static_assert(2 * TUBE_VERTICES * 3 == 1728);
    const std::size_t normals_at = TUBE_VERTICES * 3;
    for (int i = 0; i < TUBE_VERTICES; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 3;
        tube.vertices[i] = {stored_coordinate(at), stored_coordinate(at + 1),
                            stored_coordinate(at + 2)};
        tube.normals[i] = {stored_coordinate(normals_at + at),
                           stored_coordinate(normals_at + at + 1),
                           stored_coordinate(normals_at + at + 2)};
    }

    // Ring r is joined to ring r + 1 (the last to the first) by two faces per vertex pair,
    // which closes the surface: every edge lies on exactly two faces.
    for (int r = 0; r < TUBE_RINGS; ++r) {
        const int next_ring = (r + 1) % TUBE_RINGS;
        for (int j = 0; j < TUBE_RING_VERTICES; ++j) {
            const int next_j = (j + 1) % TUBE_RING_VERTICES;
            const int here = TUBE_RING_VERTICES * r + j;
            const int along = TUBE_RING_VERTICES * next_ring + j;
            const int diagonal = TUBE_RING_VERTICES * next_ring + next_j;
            const int around = TUBE_RING_VERTICES * r + next_j;
            tube.faces[16 * r + 2 * j] = {{ref(here), ref(diagonal), ref(around)}};
            tube.faces[16 * r + 2 * j + 1] = {{ref(here), ref(along), ref(diagonal)}};
        }
    }

    tube.depth_offset = 320;
    tube.focal_numerator = F(320);
    tube.depth_bias = F(600);
    tube.tube_position = {0, 0, 0};
    tube.tube_velocity = {F(180), 0, F(-100)};
    tube.tube_angles = {6, 6, 0};
    tube.normal_angles = {354, 354, 0};
}

}  // namespace effects
