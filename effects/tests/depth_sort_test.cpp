/*
 * Checks the radix sort on bare key lists, then the tube's face sort on a full mesh. sorted_faces
 * tags each key with its index as a face reference, so the returned indices show where equal keys
 * went. The TubeSort tests write projected depths directly, on a fresh tube from init_tube each
 * time, and need no projection.
 */
#include "effects/depth_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace effects {
namespace {

std::vector<int> sorted_faces(const std::vector<uint16_t>& keys) {
    // The bin gets its full size at once because the first pass writes it by index.
    std::vector<SortEntry> list, bin(keys.size());
    for (std::size_t f = 0; f < keys.size(); ++f)
        list.push_back({keys[f], static_cast<uint16_t>(f * FACE_REF_BYTES)});
    radix_sort_descending(list.data(), bin.data(), list.size());
    std::vector<int> faces;
    for (const SortEntry& e : list) faces.push_back(e.face_ref / FACE_REF_BYTES);
    return faces;
}

TEST(RadixSort, DescendingKeysEqualKeysInAscendingFaceOrder) {
    struct Case {
        std::vector<uint16_t> keys;
        std::vector<int> faces;
    };
    // In the last case the low bytes are 0 and 255, so the first pass puts 1023 ahead; the high
    // bytes 4 and 3 must bring 1024 back to the front.
    const Case cases[] = {
        {{3, 1, 2}, {0, 2, 1}},
        {{5, 5, 5}, {0, 1, 2}},
        {{1, 7, 1, 7, 1}, {1, 3, 0, 2, 4}},
        {{0x8000, 0x7FFF, 0xFFFF, 0, 0x8001}, {2, 4, 0, 1, 3}},  // the top bit counts
        {{1024, 1023}, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(sorted_faces(c.keys), c.faces);
}

// Against the standard library's stable sort, on many keys with many repeats in each byte.
TEST(RadixSort, EqualsAStableSortByDescendingKey) {
    std::mt19937 random(3);
    // The first mask varies only the low byte and the second only the high byte, so each pass is
    // also tested on its own.
    for (uint32_t key_mask : {0x0003u, 0x0300u, 0x0F0Fu, 0xFFFFu}) {
        std::vector<uint16_t> keys(576);
        for (uint16_t& k : keys) k = static_cast<uint16_t>(random() & key_mask);
        std::vector<int> expected(keys.size());
        for (std::size_t f = 0; f < keys.size(); ++f) expected[f] = static_cast<int>(f);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return keys[a] > keys[b]; });
        EXPECT_EQ(sorted_faces(keys), expected) << key_mask;
    }
}

class TubeSort : public ::testing::Test {
  protected:
    void SetUp() override {
        tube = std::make_unique<TubeMesh>();
        init_tube(*tube);
    }
    void set_depths(Fixed16 depth) {
        for (DepthPoint& p : tube->projected) p.depth = depth;
    }
    std::unique_ptr<TubeMesh> tube;
};

TEST_F(TubeSort, KeyIsTheSumsIntegerPartAsUnsigned16Bits) {
    set_depths(to_fixed(400));
    // Face 4 is (vertex 2, 11, 3), the only face with all three: 3 x 30000.0 passes 16 bits.
    for (int v : {2, 11, 3}) tube->projected[v].depth = to_fixed(30000);
    // Face 4 sums to 90000, which wraps to key 24464. Its place in the list depends on that key,
    // so the loop looks it up by reference.
    sort_tube_faces(*tube);
    bool found = false;
    for (const SortEntry& e : tube->sort_list)
        if (e.face_ref == 4 * FACE_REF_BYTES) {
            EXPECT_EQ(e.key, 90000 - 65536);
            found = true;
        }
    EXPECT_TRUE(found);

    set_depths(-FIXED_ONE);  // sum -3.0, shifted as unsigned: FFFDh
    sort_tube_faces(*tube);
    for (const SortEntry& e : tube->sort_list) EXPECT_EQ(e.key, 0xFFFD);
}

TEST_F(TubeSort, FarthestFirstAndEveryFaceOnce) {
    // Whole parts run from 340 to 719 plus a fraction, so three depths stay below 2160: the plain
    // sum further down cannot overflow and no key wraps.
    for (int i = 0; i < TUBE_VERTICES; ++i)
        tube->projected[i].depth = to_fixed(340 + (i * 37) % 380) + (i * 4099) % 65536;
    sort_tube_faces(*tube);
    std::vector<bool> seen(TUBE_FACES, false);
    for (int k = 0; k < TUBE_FACES; ++k) {
        const SortEntry& e = tube->sort_list[k];
        ASSERT_EQ(e.face_ref % FACE_REF_BYTES, 0);
        const int f = e.face_ref / FACE_REF_BYTES;
        ASSERT_FALSE(seen[f]);
        seen[f] = true;
        Fixed16 sum = 0;
        for (uint16_t r : tube->faces[f].refs) sum += tube->projected[r / 8].depth;
        EXPECT_EQ(e.key, static_cast<uint16_t>(static_cast<uint32_t>(sum) >> 16));
        if (k > 0) {
            const SortEntry& before = tube->sort_list[k - 1];
            ASSERT_GE(before.key, e.key);
            // Keys drop the sum's fraction, so faces at slightly different depths can tie; they
            // then keep the ascending order in which the list was built.
            if (before.key == e.key) {
                ASSERT_LT(before.face_ref, e.face_ref);
            }
        }
    }
}

}  // namespace
}  // namespace effects
