// The two 128 x 128 textures as the build made them.
#include <gtest/gtest.h>

#include <cmath>

#include "asset_file.h"

namespace {

constexpr int SIZE = 128;

class ReflectionMap : public ::testing::Test {
  protected:
    // A fatal failure here keeps GoogleTest from running the test body, so at() never indexes a
    // map of another size.
    void SetUp() override {
        map = read_asset(REFLECTION_MAP_PATH);
        ASSERT_EQ(map.size(), static_cast<std::size_t>(SIZE * SIZE)) << REFLECTION_MAP_PATH;
    }
    // Row-major: u is the column and v the row, so at(79, 64) reads index 64 * 128 + 79 = 8271.
    // The range is not checked. Returning int makes failures print numbers, not characters.
    int at(int u, int v) const { return map[static_cast<std::size_t>(v * SIZE + u)]; }
    std::vector<uint8_t> map;
};

TEST_F(ReflectionMap, UsesOnlyTheBlueRamps) {
    for (uint8_t value : map) {
        ASSERT_GE(value, 128);
        ASSERT_LE(value, 189);
    }
}

TEST_F(ReflectionMap, LastTwoRowsAndColumnsHoldTheFloorColour) {
    // Each pass checks one texel in columns 126 and 127 and one in rows 126 and 127.
    for (int i = 0; i < SIZE; ++i)
        for (int edge : {SIZE - 2, SIZE - 1}) {
            EXPECT_EQ(at(edge, i), 128) << "column " << edge << " row " << i;
            EXPECT_EQ(at(i, edge), 128) << "row " << edge << " column " << i;
        }
}

// The highlight is described by a few "about" values. Three colour steps either way is a
// tenth of the 32-step ramp: enough for any smooth formula through those points, too little
// to let a flat or shifted highlight pass.
struct ProfilePoint {
    const char* name;
    int u;
    int v;
    // Expected palette index, compared with a tolerance of 3.
    int about;
};

void PrintTo(const ProfilePoint& p, std::ostream* os) {
    *os << p.name;
}

// ReflectionMap already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ReflectionProfile : public ReflectionMap,
                          public ::testing::WithParamInterface<ProfilePoint> {};

TEST_P(ReflectionProfile, IsNearTheDescribedValue) {
    const ProfilePoint& p = GetParam();
    EXPECT_NEAR(at(p.u, p.v), p.about, 3) << p.name;
}

// The d15 and d60 points lie 15 and 60 texels from the centre 64,64. The far corners use 125
// because columns and rows 126 and 127 hold the floor colour.
INSTANTIATE_TEST_SUITE_P(
    Points, ReflectionProfile,
    ::testing::Values(ProfilePoint{"centre", 64, 64, 188}, ProfilePoint{"d15_right", 79, 64, 163},
                      ProfilePoint{"d15_left", 49, 64, 163}, ProfilePoint{"d15_down", 64, 79, 163},
                      ProfilePoint{"d15_up", 64, 49, 163}, ProfilePoint{"d60_left", 4, 64, 145},
                      ProfilePoint{"d60_right", 124, 64, 145}, ProfilePoint{"d60_up", 64, 4, 145},
                      ProfilePoint{"d60_down", 64, 124, 145},
                      ProfilePoint{"corner_top_left", 0, 0, 135},
                      ProfilePoint{"corner_top_right", 125, 0, 135},
                      ProfilePoint{"corner_bottom_left", 0, 125, 135},
                      ProfilePoint{"corner_bottom_right", 125, 125, 135}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ReflectionMap, CentreIsTheBrightestAndBrightnessNeverRisesOutwards) {
    int brightest = 0;
    for (uint8_t value : map) brightest = std::max(brightest, static_cast<int>(value));
    // Other texels may tie with the centre, but none may exceed it.
    EXPECT_EQ(at(64, 64), brightest);
    // Along the four axes and the four diagonals, up to the last sampled texel.
    for (int du : {-1, 0, 1})
        for (int dv : {-1, 0, 1}) {
            // With both steps 0 the position would never leave the map and the loop below would
            // not end.
            if (du == 0 && dv == 0) continue;
            for (int step = 1;; ++step) {
                const int u = 64 + du * step, v = 64 + dv * step;
                // SIZE - 3 is 125, the last texel before the floor-coloured edge. Going right this
                // allows steps 1 to 61, going left 1 to 64.
                if (u < 0 || v < 0 || u > SIZE - 3 || v > SIZE - 3) break;
                // Each texel is compared with its neighbour one step nearer the centre, so level
                // stretches pass and any rise fails.
                ASSERT_LE(at(u, v), at(u - du, v - dv)) << "at " << u << "," << v;
            }
        }
}

TEST_F(ReflectionMap, FallsSteeplyInsideDistance15AndGentlyBeyond) {
    // With the profile's values the inner slope is (188 - 163) / 15, about 1.67, and the outer
    // (163 - 145) / 45 = 0.4, so 1.67 has to beat 1.2.
    const double inner_slope = (at(64, 64) - at(79, 64)) / 15.0;
    const double outer_slope = (at(79, 64) - at(124, 64)) / 45.0;
    EXPECT_GT(inner_slope, 3.0 * outer_slope);
    // Without this a level outer part would pass the ratio test above.
    EXPECT_GT(outer_slope, 0.0);
}

class PictureTexture : public ::testing::Test {
  protected:
    void SetUp() override {
        texture = read_asset(PICTURE_TEXTURE_PATH);
        ASSERT_EQ(texture.size(), static_cast<std::size_t>(SIZE * SIZE)) << PICTURE_TEXTURE_PATH;
    }
    std::vector<uint8_t> texture;
};

TEST_F(PictureTexture, UsesTransparentAndColours2To15Only) {
    for (std::size_t i = 0; i < texture.size(); ++i) {
        const uint8_t value = texture[i];
        // Index 1 is refused as well as anything above 15. The cast prints the value as a number;
        // a uint8_t would print as a character.
        ASSERT_TRUE(value == 0 || (value >= 2 && value <= 15)) << int(value) << " at " << i;
    }
}

TEST_F(PictureTexture, ShowsASolidMotifWithTheTunnelAroundIt) {
    // The picture stands in the middle of the square; the corners let the tunnel through.
    EXPECT_NE(texture[64 * SIZE + 64], 0);
    // Row-major indices of the top left, top right, bottom left and bottom right texels: 0, 127,
    // 16256 and 16383.
    for (std::size_t corner : {0u, 127u, 127u * 128u, 128u * 128u - 1u})
        EXPECT_EQ(texture[corner], 0);
    std::size_t opaque = 0;
    for (uint8_t value : texture) opaque += value != 0 ? 1 : 0;
    // Of 16384 texels, between 3277 and 13106 must be opaque, so neither a nearly empty nor a
    // nearly full square passes.
    EXPECT_GT(opaque, texture.size() / 5);
    EXPECT_LT(opaque, texture.size() * 4 / 5);
}

}  // namespace
