/*
 * Checks that pictures written as PNG come back unchanged, that few colours lead to a palette
 * file, and that failures arrive as a false result with a message. Each test writes into its own
 * temporary directory and reads the file back with read_png, while stored_with_palette asks libpng
 * how the file is stored, which the pixels alone can't tell.
 */
#include "host/core/pictures/png.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/core/testing/read_png.h"
#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

using testing::read_png;

// Red follows x and green follows y, which gives far more than 256 colours at the sizes of the
// round trip, so these pictures can't be stored with a palette.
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

// A picture with exactly `colours` distinct colours, spread over the screen in runs.
ScreenPicture with_colours(int width, int height, uint32_t colours) {
    ScreenPicture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (size_t i = 0; i < p.rgb.size(); ++i) {
        // Each run is three pixels long. 7919 is prime and divides none of the counts used, so
        // stepping by it modulo the count visits every colour before repeating: 257 colours need
        // 257 runs, and 320 x 200 pixels hold over 21,000.
        uint32_t c = uint32_t((i / 3 * 7919) % colours);
        // The multiplier is odd, so distinct values of c stay distinct after the cut to 24 bits;
        // an even one could merge colours and spoil the count.
        p.rgb[i] = (c * 0x00A3C5u + 0x102030u) & 0xFFFFFF;
    }
    return p;
}

bool stored_with_palette(const std::filesystem::path& file) {
    png_image image;
    // libpng requires the structure zeroed and its version set before reading begins. After a
    // successful begin, png_image_free must release what it holds, as the pixels are never read
    // here.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    bool palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    png_image_free(&image);
    return palette;
}

TEST(HostPng, APictureOfAtMost256ColoursIsStoredWithAPaletteAndTheSamePixels) {
    testing::TempDrive dir;
    struct Case {
        int width, height;
        uint32_t colours;
        bool palette;
    };
    // 256 is the most a PNG palette can hold, so 256 and 257 test both sides of the limit.
    for (Case c : {Case{320, 200, 1, true}, Case{320, 200, 256, true}, Case{640, 480, 200, true},
                   Case{320, 200, 257, false}}) {
        ScreenPicture written = with_colours(c.width, c.height, c.colours);
        auto file = dir.path() / ("shot" + std::to_string(c.colours) + ".png");
        std::string error;
        ASSERT_TRUE(write_png(written, file, error)) << error;
        ScreenPicture read;
        ASSERT_TRUE(read_png(file, read));
        EXPECT_EQ(stored_with_palette(file), c.palette) << c.colours << " colours";
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        EXPECT_EQ(read.rgb, written.rgb) << c.colours << " colours";
    }
}

TEST(HostPng, FailuresAreReportedNotThrown) {
    testing::TempDrive dir;
    std::string error;
    EXPECT_FALSE(write_png(pattern(4, 4), dir.path() / "missing" / "a.png", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // Cleared so that the message checked next can only come from the second failure.
    error.clear();
    // The size says 4 x 4 but there are no pixels. This must be refused without leaving a file
    // behind.
    EXPECT_FALSE(write_png(ScreenPicture{4, 4, {}}, dir.path() / "b.png", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(dir.exists("b.png"));
}

}  // namespace
}  // namespace pc
