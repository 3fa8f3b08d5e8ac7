// The palettes by their telling entries.
#include "intro/palettes.h"

#include <gtest/gtest.h>

#include <array>

#include "intro/areas.h"

namespace {

using Rgb = std::array<int, 3>;

// A palette is flat, three bytes to an entry in the order red, green, blue: entry 243 is bytes 729
// to 731.
Rgb entry(const intro::Palette& p, int i) {
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

struct Row {
    int index;
    Rgb rgb;
};

// The rows sit on both sides of each seam. Red equals the index up to 63; from 64 green and blue
// climb by one, so entry 100 has 100 - 64 = 36.
TEST(Palettes, FireRampsFromBlackThroughRedToWhiteWithThePicturesColoursAtTheTop) {
    intro::load_image();
    intro::build_pal_fire(intro::PAL_FIRE);
    for (const Row& r : {Row{0, {0, 0, 0}}, Row{1, {1, 0, 0}}, Row{63, {63, 0, 0}},
                         Row{64, {63, 0, 0}}, Row{100, {63, 36, 36}}, Row{127, {63, 63, 63}},
                         Row{239, {63, 63, 63}}, Row{240, {0, 0, 0}}, Row{243, {60, 60, 63}},
                         Row{254, {0, 0, 63}}, Row{255, {63, 63, 63}}})
        EXPECT_EQ(entry(intro::PAL_FIRE, r.index), r.rgb) << r.index;
}

// The blues climb by two: entry 159 has (159 - 128) * 2 = 62. Entry 192 is a lone white before
// black.
TEST(Palettes, DualHasTheFireRedsAndTheTubesBlues) {
    intro::load_image();
    intro::build_pal_dual(intro::PAL_DUAL);
    for (const Row& r : {Row{63, {63, 0, 0}}, Row{127, {63, 63, 0}}, Row{128, {0, 0, 0}},
                         Row{159, {0, 0, 62}}, Row{160, {0, 0, 63}}, Row{191, {62, 62, 63}},
                         Row{192, {63, 63, 63}}, Row{193, {0, 0, 0}}, Row{255, {0, 0, 0}}})
        EXPECT_EQ(entry(intro::PAL_DUAL, r.index), r.rgb) << r.index;
}

TEST(Palettes, IceIsBuiltOverTheDualAndKeepsItsTopEntries) {
    intro::load_image();
    intro::build_pal_dual(intro::PAL_DUAL);
    // Planted after the dual is built and before the ice, so only build_pal_ice could overwrite
    // it.
    intro::PAL_DUAL[3 * 230] = 17;  // whatever the storage holds above 199 stays
    intro::build_pal_ice(intro::PAL_ICE);
    // Both names share one storage, so building the ice destroys the dual.
    EXPECT_EQ(&intro::PAL_ICE, &intro::PAL_DUAL);
    for (const Row& r : {Row{0, {0, 0, 0}}, Row{63, {0, 0, 63}}, Row{64, {0, 0, 63}},
                         Row{127, {63, 63, 63}}, Row{130, {63, 63, 63}}, Row{199, {63, 63, 63}},
                         Row{200, {0, 0, 0}}, Row{230, {17, 0, 0}}})
        EXPECT_EQ(entry(intro::PAL_ICE, r.index), r.rgb) << r.index;
}

// Full white is 63, the highest value of a six-bit DAC component.
TEST(Palettes, StoredOnesAreAllBlackAndAllWhite) {
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(intro::PAL_BLACK[i], 0);
        ASSERT_EQ(intro::PAL_WHITE[i], 63);
    }
}

}  // namespace
