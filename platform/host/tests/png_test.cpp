#include "platform/host/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

// Decodes with libpng into a ScreenPicture, to compare with what was written.
bool read_png(const std::filesystem::path& file, ScreenPicture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height));
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] =
            uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return true;
}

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
    EXPECT_FALSE(write_png(pattern(4, 4), dir.path() / "missing" / "a.png", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(write_png(ScreenPicture{4, 4, {}}, dir.path() / "b.png", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(dir.exists("b.png"));
}

}  // namespace
}  // namespace pc
