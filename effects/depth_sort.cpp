#include "effects/depth_sort.h"

#include <algorithm>

namespace effects {

void radix_sort_descending(SortEntry* list, SortEntry* bin_set, SortEntry* bin_clear,
                           std::size_t count) {
    // Least significant bit first, set before clear: after the last pass the largest key
    // leads, and each pass keeps the order of the one before, so equal keys stay in order.
    for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1) {
        std::size_t set = 0, clear = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (list[i].key & bit)
                bin_set[set++] = list[i];
            else
                bin_clear[clear++] = list[i];
        }
        std::copy(bin_set, bin_set + set, list);
        std::copy(bin_clear, bin_clear + clear, list + set);
    }
}

void sort_tube_faces(TubeMesh& tube) {
    for (int f = 0; f < TUBE_FACES; ++f) {
        const auto& refs = tube.faces[f].refs;
        Fixed16 sum = 0;
        for (uint16_t r : refs) sum = add32(sum, tube.projected[r / VERTEX_REF_BYTES].depth);
        tube.sort_list[f] = {static_cast<uint16_t>(static_cast<uint32_t>(sum) >> 16),
                             static_cast<uint16_t>(f * FACE_REF_BYTES)};
    }
    radix_sort_descending(tube.sort_list.data(), tube.bin_set.data(), tube.bin_clear.data(),
                          TUBE_FACES);
}

}  // namespace effects
