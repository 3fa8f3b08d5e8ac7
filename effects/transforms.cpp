#include "effects/transforms.h"

namespace effects {

namespace {

struct Turn {
    Fixed16 sin, cos;
};

Turn turn_of(uint16_t angle_deg) {
    return {SIN_DEG[angle_deg], COS_DEG[angle_deg]};
}

// (x, y) turned by t: x' = x cos - y sin, y' = x sin + y cos, each product rounded down.
void turn_pair(Fixed16& x, Fixed16& y, Turn t) {
    const Fixed16 nx = sub32(fmul(x, t.cos), fmul(y, t.sin));
    const Fixed16 ny = add32(fmul(x, t.sin), fmul(y, t.cos));
    x = nx;
    y = ny;
}

void offset(Vec3& p, const Vec3& by, bool back) {
    p.x = back ? add32(p.x, by.x) : sub32(p.x, by.x);
    p.y = back ? add32(p.y, by.y) : sub32(p.y, by.y);
    p.z = back ? add32(p.z, by.z) : sub32(p.z, by.z);
}

int16_t screen_coordinate(int32_t centre, Fixed16 coordinate, Fixed16 scale) {
    // 32-bit product, arithmetic shift, then kept as a signed 16-bit screen coordinate.
    return static_cast<int16_t>(add32(centre, mul32(int_part(coordinate), scale) >> 16));
}

}  // namespace

void rotate_mesh_z(Mesh& mesh) {
    const Turn t = turn_of(mesh.spin_angle_deg);
    for (Vec3& p : mesh.vertices) turn_pair(p.x, p.y, t);
}

void rotate_xyz(Vec3& p, uint16_t a, uint16_t b, uint16_t c, const Vec3& centre) {
    if (a != 0) {
        offset(p, centre, false);
        turn_pair(p.y, p.z, turn_of(a));
        offset(p, centre, true);
    }
    if (b != 0) {
        // About y: x' = z sin + x cos, z' = z cos - x sin, which is (z, x) turned by b.
        offset(p, centre, false);
        turn_pair(p.z, p.x, turn_of(b));
        offset(p, centre, true);
    }
    if (c != 0) {
        offset(p, centre, false);
        turn_pair(p.x, p.y, turn_of(c));
        offset(p, centre, true);
    }
}

void rotate_tube(TubeMesh& tube) {
    const Vec3 centre = tube.tube_position;
    const Angles a = tube.tube_angles;
    for (Vec3& p : tube.vertices) rotate_xyz(p, a.x_deg, a.y_deg, a.z_deg, centre);
}

void rotate_tube_normals(TubeMesh& tube) {
    const Vec3 origin{0, 0, 0};
    const Angles a = tube.normal_angles;
    for (Vec3& n : tube.normals) rotate_xyz(n, a.x_deg, a.y_deg, a.z_deg, origin);
}

void translate_tube(TubeMesh& tube) {
    for (Vec3& p : tube.vertices) offset(p, tube.tube_velocity, true);
    offset(tube.tube_position, tube.tube_velocity, true);
}

void recede_plane(Mesh& plane) {
    for (Vec3& p : plane.vertices) p.z = add32(p.z, RECEDE_STEP);
}

Fixed16 projection_scale(Fixed16 z, int32_t depth_offset, Fixed16 focal_numerator) {
    int32_t d = add32(int_part(z), depth_offset);
    // A vertex at or behind the eye would divide by zero or mirror through it; pin it to the
    // nearest plane instead. The scenes never come close (d stays 28 or more).
    if (d <= 0) d = 1;
    return focal_numerator / d;
}

void project_mesh(Mesh& mesh) {
    for (int i = 0; i < PLANE_VERTICES; ++i) {
        const Vec3& p = mesh.vertices[i];
        const Fixed16 scale = projection_scale(p.z, mesh.depth_offset, mesh.focal_numerator);
        mesh.projected[i] = {screen_coordinate(SCREEN_CENTRE_X, p.x, scale),
                             screen_coordinate(SCREEN_CENTRE_Y, p.y, scale)};
    }
}

void project_mesh(TubeMesh& tube) {
    for (int i = 0; i < TUBE_VERTICES; ++i) {
        const Vec3& p = tube.vertices[i];
        const Fixed16 scale = projection_scale(p.z, tube.depth_offset, tube.focal_numerator);
        tube.projected[i] = {screen_coordinate(SCREEN_CENTRE_X, p.x, scale),
                             screen_coordinate(SCREEN_CENTRE_Y, p.y, scale),
                             add32(p.z, tube.depth_bias)};
    }
}

void reflection_coords(TubeMesh& tube) {
    for (int i = 0; i < TUBE_VERTICES; ++i) {
        const Vec3& n = tube.normals[i];
        tube.tex_coords[i] = {to_fixed(int_part(n.x) + 64), to_fixed(int_part(n.y) + 64)};
    }
}

}  // namespace effects
