// Rotations, translations and the perspective projection, all in 16.16 fixed point and all in
// place: nothing keeps an unrotated copy, so successive calls accumulate with their rounding.
#pragma once

#include "effects/meshes.h"

namespace effects {

constexpr int32_t SCREEN_CENTRE_X = 160;
constexpr int32_t SCREEN_CENTRE_Y = 100;
constexpr Fixed16 RECEDE_STEP = 5 * FIXED_ONE;

// Turns every vertex about the z axis by the mesh's spin angle.
void rotate_mesh_z(Mesh& mesh);

// Turns p about `centre`: about x by a, then about y by b, then about z by c. A step whose
// angle is 0 is skipped entirely, rounding included.
void rotate_xyz(Vec3& p, uint16_t a, uint16_t b, uint16_t c, const Vec3& centre);

void rotate_tube(TubeMesh& tube);          // vertices by tube_angles about tube_position
void rotate_tube_normals(TubeMesh& tube);  // normals by normal_angles about the origin
void translate_tube(TubeMesh& tube);       // vertices and tube_position by tube_velocity
void recede_plane(Mesh& plane);            // z + 5.0 on every vertex

// Fixed16 scale focal_numerator / (int(z) + depth_offset), truncated toward zero.
Fixed16 projection_scale(Fixed16 z, int32_t depth_offset, Fixed16 focal_numerator);

void project_mesh(Mesh& mesh);      // fills mesh.projected
void project_mesh(TubeMesh& tube);  // fills tube.projected, depth = z + depth_bias

// Texture coordinates of the tube from its normals: (int(n.x) + 64, int(n.y) + 64).
void reflection_coords(TubeMesh& tube);

}  // namespace effects
