/*
 * Checks picture scaling from the weights up to whole pictures. AxisTaps gives, for each target
 * position on one axis, the source positions that feed it and their shares; the first test checks
 * those directly. The others go through scale_picture and PictureScaler and compare pixels: whole
 * factors must copy, uneven factors may blend only where a target row straddles two source rows,
 * and one scaler must cope with sources of changing size.
 */
#include "host/core/pictures/picture_scale.h"

#include <gtest/gtest.h>

#include <numeric>

namespace pc {
namespace {

ScreenPicture filled(int width, int height, uint32_t (*colour)(int x, int y)) {
    ScreenPicture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.rgb[size_t(y * width + x)] = colour(x, y);
    return p;
}

uint32_t at(const ScreenPicture& p, int x, int y) {
    return p.rgb[size_t(y * p.width + x)];
}

TEST(HostPictureScale, EveryTargetPositionGetsWholeSharesOfNeighbouringSources) {
    struct Case {
        int source, target;
        size_t most_taps;  // enlarging first keeps every target pixel within two sources
    };
    // The last case shrinks: 400 / 90 is about 4.44 sources per target, and a span of that length
    // can touch six sources when it starts late in one, such as 0.9 to 5.34. The exact factor 320
    // to 1280 never straddles, so one tap is enough.
    for (const Case& c : std::vector<Case>{{320, 1440, 2},
                                           {200, 1080, 2},
                                           {640, 1440, 2},
                                           {400, 1080, 2},
                                           {200, 480, 2},
                                           {320, 1280, 1},
                                           {640, 320, 2},
                                           {400, 90, 6}}) {
        AxisTaps taps(c.source, c.target);
        ASSERT_EQ(taps.target_size(), c.target);
        int previous = 0;
        for (int i = 0; i < c.target; ++i) {
            uint32_t sum = 0;
            size_t count = 0;
            for (const AxisTaps::Tap* t = taps.begin(i); t != taps.end(i); ++t, ++count) {
                sum += t->share;
                // Sources may repeat but not run backwards, within a target and from one target to
                // the next.
                EXPECT_GE(t->source, previous) << c.source << "->" << c.target << " at " << i;
                EXPECT_LT(t->source, c.source);
                previous = t->source;
            }
            // The shares must add up to exactly SHARE_ONE, or a flat area would change brightness.
            EXPECT_EQ(sum, AxisTaps::SHARE_ONE) << c.source << "->" << c.target << " at " << i;
            EXPECT_GE(count, 1u);
            EXPECT_LE(count, c.most_taps) << c.source << "->" << c.target << " at " << i;
            // Goes back to this target's first source, since the next target may share a source
            // with this one.
            previous = taps.begin(i)->source;
        }
        // The two ends together show that no source pixel at the edge is lost.
        EXPECT_EQ(taps.begin(0)->source, 0);
        EXPECT_EQ((taps.end(c.target - 1) - 1)->source, c.source - 1);
    }
}

TEST(HostPictureScale, WholeFactorsRepeatPixelsExactly) {
    // The colour depends on both x and y, so swapped axes or a shift by one pixel would not go
    // unnoticed.
    ScreenPicture source = filled(
        320, 200, [](int x, int y) { return uint32_t(x * 0x010203 ^ y * 0x030201) & 0xFFFFFF; });
    ScreenPicture big = scale_picture(source, 1280, 800);
    ASSERT_EQ(big.width, 1280);
    ASSERT_EQ(big.height, 800);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1280; ++x)
            ASSERT_EQ(at(big, x, y), at(source, x / 4, y / 4)) << x << "," << y;
    ScreenPicture same = scale_picture(source, 320, 200);
    EXPECT_EQ(same.rgb, source.rgb);
}

TEST(HostPictureScale, ToFourThirdsOnlyBoundaryRowsBlend) {
    // Stripes one source row high: 200 rows become 480, 2.4 target rows a source row.
    ScreenPicture stripes =
        filled(320, 200, [](int, int y) { return y % 2 ? 0xFFFFFFu : 0x000000u; });
    ScreenPicture shown = scale_picture(stripes, ASPECT_WIDTH, ASPECT_HEIGHT);
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 480);
    // Target row y covers source rows [y * 200 / 480, (y + 1) * 200 / 480).
    int pure = 0, blended = 0;
    for (int y = 0; y < 480; ++y) {
        // The -1 keeps the end of the range exclusive. Target row 11 ends at 12 * 200 = 2400,
        // exactly source row 5; with the -1 it gives 2399 / 480 = 4 and counts as pure. Row 2
        // covers 400 to 600, so it runs from source row 0 into row 1 and blends.
        int first = y * 200 / 480, last = ((y + 1) * 200 - 1) / 480;
        uint32_t pixel = at(shown, 17, y);
        for (int x = 0; x < 640; ++x) ASSERT_EQ(at(shown, x, y), pixel) << "row " << y;
        if (first == last) {
            EXPECT_EQ(pixel, at(stripes, 0, first)) << "row " << y;
            ++pure;
        } else {
            // Neighbouring stripes are black and white, so a true blend is a grey with equal
            // channels, strictly between the two.
            uint32_t grey = pixel & 0xFF;
            EXPECT_EQ(pixel, grey * 0x010101u) << "row " << y;
            EXPECT_GT(grey, 0u);
            EXPECT_LT(grey, 255u);
            ++blended;
        }
    }
    EXPECT_EQ(pure + blended, 480);
    EXPECT_GT(pure, blended) << "most rows keep a source row's colour";
}

TEST(HostPictureScale, AScalerFollowsTheSourceSizeAsTheModeChanges) {
    PictureScaler scaler(1440, 1080);
    ScreenPicture graphics = filled(320, 200, [](int, int) { return 0x102030u; });
    ScreenPicture text = filled(640, 400, [](int, int) { return 0xA0B0C0u; });
    // Small, large and small again: weights kept from the previous size would read the wrong
    // source pixels, or leave some of the old colour in the output.
    for (const ScreenPicture* picture : {&graphics, &text, &graphics}) {
        const ScreenPicture& out = scaler.scale(*picture);
        ASSERT_EQ(out.width, 1440);
        ASSERT_EQ(out.height, 1080);
        for (uint32_t pixel : out.rgb) ASSERT_EQ(pixel, picture->rgb[0]);
    }
}

}  // namespace
}  // namespace pc
