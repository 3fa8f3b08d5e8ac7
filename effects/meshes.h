// The three objects' records: the two square planes and the tube. The operations change
// these arrays in place, so each record carries its accumulated motion for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "effects/fixed.h"

namespace effects {

struct Vec3 {
    Fixed16 x, y, z;
    bool operator==(const Vec3&) const = default;
};

struct TexCoord {
    Fixed16 u, v;
};

struct ScreenPoint {
    int16_t sx, sy;
};

// A projected tube vertex: screen position and sorting depth (z + depth_bias).
struct DepthPoint {
    int16_t sx, sy;
    Fixed16 depth;
};

// Turns about the x, y and z axes, whole degrees 0..359.
struct Angles {
    uint16_t x_deg, y_deg, z_deg;
};

// References are byte offsets into the per-vertex arrays (index x 8) and into the face list
// (index x 6), as the records have always stored them.
constexpr uint16_t VERTEX_REF_BYTES = 8;
constexpr uint16_t FACE_REF_BYTES = 6;

constexpr int PLANE_VERTICES = 4;
constexpr int PLANE_FACES = 2;

// A plane; face k uses references 2k, 2k+1 and 2k+2, so the sixth is never used.
struct Mesh {
    std::array<Vec3, PLANE_VERTICES> vertices;
    std::array<uint16_t, 6> refs;
    std::array<TexCoord, PLANE_VERTICES> tex_coords;
    std::array<ScreenPoint, PLANE_VERTICES> projected;
    uint16_t vertex_count;
    uint16_t face_count;
    uint16_t spin_angle_deg;
    int32_t depth_offset;
    Fixed16 focal_numerator;
};

constexpr int TUBE_RINGS = 36;
constexpr int TUBE_RING_VERTICES = 8;
constexpr int TUBE_VERTICES = TUBE_RINGS * TUBE_RING_VERTICES;  // 288
constexpr int TUBE_FACES = 2 * TUBE_VERTICES;                   // 576

struct TubeFace {
    std::array<uint16_t, 3> refs;  // vertex index x 8
};

struct SortEntry {
    uint16_t key;       // sum of the three depths, integer part, 16 bits
    uint16_t face_ref;  // face index x 6
};

struct TubeMesh {
    uint16_t vertex_count;
    std::array<Vec3, TUBE_VERTICES> vertices;
    uint16_t face_count;
    std::array<TubeFace, TUBE_FACES> faces;
    std::array<DepthPoint, TUBE_VERTICES> projected;
    std::array<SortEntry, TUBE_FACES> sort_list;
    std::array<SortEntry, TUBE_FACES> sort_bin;  // the sort's other half, between its passes
    std::array<TexCoord, TUBE_VERTICES> tex_coords;
    std::array<Vec3, TUBE_VERTICES> normals;  // stored turned by 180 degrees about z
    int32_t depth_offset;
    Fixed16 focal_numerator;
    Fixed16 depth_bias;
    Vec3 tube_position;
    Vec3 tube_velocity;  // set by the scenes between calls
    Angles tube_angles;
    Angles normal_angles;
};

// The stored initial records.
Mesh make_zoom_plane();
Mesh make_picture_plane();
void init_tube(TubeMesh& tube);

}  // namespace effects
