// Drawing the objects, and the two per-frame steps that draw an object where it is and then
// move it for the next frame.
#pragma once

#include <cstdint>

#include "effects/meshes.h"
#include "effects/rasteriser.h"
#include "effects/surfaces.h"

namespace effects {

// Face 0 then face 1, from the projected corners and their texture coordinates.
void draw_plane(const Mesh& plane, SpanMode mode, const uint8_t* texture, uint8_t* work_frame);

// All faces in sort-list order with SPAN_PLAIN128 from tex_small (the reflection_map).
void draw_tube(const TubeMesh& tube, const Surfaces& surfaces);

// project, draw (tex_small, SPAN_KEYED128), recede, spin.
void picture_plane_step(Mesh& picture_plane, const Surfaces& surfaces);

// project, reflection_coords, sort, draw, translate, rotate, rotate normals.
void tube_step(TubeMesh& tube, const Surfaces& surfaces);

}  // namespace effects
