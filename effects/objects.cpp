/*
 * Feeds projected corners with their texture coordinates to draw_triangle, for the planes and the
 * tube. As there is no depth buffer, draw_tube relies on sort_list running farthest first, so that
 * nearer faces overwrite farther ones. The step functions move an object only after drawing it, so
 * a frame shows the state the previous step left.
 */
#include "effects/objects.h"

#include "effects/depth_sort.h"
#include "effects/transforms.h"

namespace effects {

namespace {

// The tube samples its texture from the start of tex_small.
constexpr std::size_t TUBE_TEXTURE_BASE = 0;

}  // namespace

void draw_plane(const Mesh& plane, SpanMode mode, const uint8_t* texture, uint8_t* work_frame) {
    for (int face = 0; face < PLANE_FACES; ++face) {
        std::array<TriangleVertex, 3> corners;
        for (int k = 0; k < 3; ++k) {
            // The faces share an entry: face 0 reads refs 0 to 2, face 1 refs 2 to 4. Stored
            // offsets 24, 8, 16 thus give face 1 vertices 3, 1, 2.
            const int i = plane.refs[2 * face + k] / VERTEX_REF_BYTES;
            corners[k] = {plane.projected[i].sx, plane.projected[i].sy, plane.tex_coords[i].u,
                          plane.tex_coords[i].v};
        }
        draw_triangle(work_frame, corners, mode, texture);
    }
}

void draw_tube(const TubeMesh& tube, const Surfaces& surfaces) {
    const uint8_t* texture = surfaces.tex_small + TUBE_TEXTURE_BASE;
    for (const SortEntry& entry : tube.sort_list) {
        const TubeFace& face = tube.faces[entry.face_ref / FACE_REF_BYTES];
        std::array<TriangleVertex, 3> corners;
        for (int k = 0; k < 3; ++k) {
            const int i = face.refs[k] / VERTEX_REF_BYTES;
            corners[k] = {tube.projected[i].sx, tube.projected[i].sy, tube.tex_coords[i].u,
                          tube.tex_coords[i].v};
        }
        draw_triangle(surfaces.work_frame, corners, SPAN_PLAIN128, texture);
    }
}

void picture_plane_step(Mesh& picture_plane, const Surfaces& surfaces) {
    project_mesh(picture_plane);
    draw_plane(picture_plane, SPAN_KEYED128, surfaces.tex_small, surfaces.work_frame);
    recede_plane(picture_plane);
    rotate_mesh_z(picture_plane);
}

void tube_step(TubeMesh& tube, const Surfaces& surfaces) {
    project_mesh(tube);
    reflection_coords(tube);
    // Reads the depths in projected and rewrites sort_list, so it belongs between projecting and
    // drawing.
    sort_tube_faces(tube);
    draw_tube(tube, surfaces);
    translate_tube(tube);
    rotate_tube(tube);
    rotate_tube_normals(tube);
}

}  // namespace effects
