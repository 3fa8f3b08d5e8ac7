// Painter's order for the tube: a stable radix sort on one key byte per pass, through one
// fixed bin, so the cost is linear and nothing is allocated.
#pragma once

#include <cstddef>

#include "effects/meshes.h"

namespace effects {

// Orders list[0..count) by descending key, equal keys keeping their order. The low byte's
// pass moves the entries into the bin (at least `count` entries), the high byte's back.
void radix_sort_descending(SortEntry* list, SortEntry* bin, std::size_t count);

// Keys from the current projected depths (sum of the face's three depths, integer part),
// farthest face first.
void sort_tube_faces(TubeMesh& tube);

}  // namespace effects
