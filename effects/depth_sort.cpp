#include "effects/depth_sort.h"

#include <array>

namespace effects {

namespace {

// One stable counting pass on the key byte at `shift`, largest byte first, from `from`
// into `to`.
void sort_pass(const SortEntry* from, SortEntry* to, std::size_t count, int shift) {
    std::array<std::size_t, 256> at{};
    const auto slot = [shift](const SortEntry& e) { return 255 - ((e.key >> shift) & 0xFF); };
    for (std::size_t i = 0; i < count; ++i) ++at[slot(from[i])];
    std::size_t start = 0;
    for (std::size_t& n : at) {
        const std::size_t entries = n;
        n = start;
        start += entries;
    }
    for (std::size_t i = 0; i < count; ++i) to[at[slot(from[i])]++] = from[i];
}

}  // namespace

void radix_sort_descending(SortEntry* list, SortEntry* bin, std::size_t count) {
    // Low byte first, each pass keeping the order of the one before: after the high byte the
    // largest key leads and equal keys stay in order.
    sort_pass(list, bin, count, 0);
    sort_pass(bin, list, count, 8);
}

void sort_tube_faces(TubeMesh& tube) {
    for (int f = 0; f < TUBE_FACES; ++f) {
        const auto& refs = tube.faces[f].refs;
        Fixed16 sum = 0;
        for (uint16_t r : refs) sum = add32(sum, tube.projected[r / VERTEX_REF_BYTES].depth);
        tube.sort_list[f] = {static_cast<uint16_t>(static_cast<uint32_t>(sum) >> 16),
                             static_cast<uint16_t>(f * FACE_REF_BYTES)};
    }
    radix_sort_descending(tube.sort_list.data(), tube.sort_bin.data(), TUBE_FACES);
}

}  // namespace effects
