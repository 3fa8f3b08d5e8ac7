// Painter's order for the tube: a stable sixteen-pass radix sort on one key bit per pass,
// with two fixed bins, so the cost is linear and nothing is allocated.
#pragma once

#include <cstddef>

#include "effects/meshes.h"

namespace effects {

// Orders list[0..count) by descending key, equal keys keeping their order. Each pass moves
// the entries with the pass's bit set, then those with it clear, through the bins (each at
// least `count` entries).
void radix_sort_descending(SortEntry* list, SortEntry* bin_set, SortEntry* bin_clear,
                           std::size_t count);

// Keys from the current projected depths (sum of the face's three depths, integer part),
// farthest face first.
void sort_tube_faces(TubeMesh& tube);

}  // namespace effects
