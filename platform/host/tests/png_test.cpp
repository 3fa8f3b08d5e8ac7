/*
 * Checks the PNG writer by reading its files back, and checks that failures come back as false
 * with a message.
 */
#include "platform/host/png.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/testing/read_png.h"
#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

using testing::read_png;

// Gives each channel its own formula, so swapped channels or axes would show up in the comparison.
// Values wrap at 256: x = 37 gives red 259 & 0xFF = 3.
ScreenPicture pattern(int width, int height) {
    ScreenPicture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.rgb[size_t(y * width + x)] = uint32_t((x * 7) & 0xFF) << 16 |
                                           uint32_t((y * 3) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
    return p;
}

TEST(HostPng, RoundTripKeepsEveryPixelAndTheSize) {
    testing::TempDrive dir;
    for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 400}}) {
        ScreenPicture written = pattern(w, h);
        std::string error;
        auto file = dir.path() / ("shot" + std::to_string(w) + ".png");
        ASSERT_TRUE(write_png(written, file, error)) << error;
        ScreenPicture read;
        ASSERT_TRUE(read_png(file, read));
        EXPECT_EQ(read.width, w);
        EXPECT_EQ(read.height, h);
        EXPECT_EQ(read.rgb, written.rgb);
    }
}

TEST(HostPng, FailuresAreReportedNotThrown) {
    testing::TempDrive dir;
    std::string error;
    // The parent directory does not exist, so opening the file fails.
    EXPECT_FALSE(write_png(pattern(4, 4), dir.path() / "missing" / "a.png", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    error.clear();
    // Claims 4x4 but carries no pixels; the size check must refuse it before a file is created.
    EXPECT_FALSE(write_png(ScreenPicture{4, 4, {}}, dir.path() / "b.png", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(dir.exists("b.png"));
}

}  // namespace
}  // namespace pc
