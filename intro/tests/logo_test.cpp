// The title logo: the run-length stream's rules, the blur's taps, and the stored logo as the
// start-up leaves it in the canvas.
#include "intro/logo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "intro/areas.h"
#include "intro/stored_assets.h"

namespace {

constexpr int W = intro::LOGO_CANVAS_WIDTH;

std::vector<int> painted(const std::vector<uint8_t>& canvas) {
    std::vector<int> at;
    for (std::size_t i = 0; i < canvas.size(); ++i)
        if (canvas[i] != 0) at.push_back(int(i));
    return at;
}

struct RunsCase {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<int> expected;
};

class LogoRuns : public ::testing::TestWithParam<RunsCase> {};

TEST_P(LogoRuns, PaintsExactlyTheRuns) {
    std::vector<uint8_t> canvas(intro::LOGO_CANVAS_BYTES, 0);
    intro::draw_logo_runs(GetParam().stream.data(), canvas.data(), intro::LOGO_PAINT_START);
    EXPECT_EQ(painted(canvas), GetParam().expected);
    for (uint8_t b : canvas) ASSERT_TRUE(b == 0 || b == intro::LOGO_COLOUR);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LogoRuns,
    ::testing::Values(
        RunsCase{"FirstPair", {0, 5, 3, 0}, {1181, 1182, 1183}},
        RunsCase{"FlagGivesAFirstRunAtTheStart", {1, 2, 4, 1, 0}, {1176, 1177, 1182}},
        RunsCase{"RunsFollowOnFromTheEndOfTheLast", {0, 1, 1, 2, 2, 0}, {1177, 1180, 1181}},
        RunsCase{"ARunOfZeroEndsTheStream", {0, 5, 0, 1, 1, 0}, {}},
        RunsCase{"RowsAreOneSequence",
                 {0, 250, 100, 0},
                 [] {
                     std::vector<int> v;
                     for (int i = 1176 + 250; i < 1176 + 350; ++i) v.push_back(i);
                     return v;
                 }()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BlurLogo, OnePassIsInPlaceAndLeavesOutTheTapAboveLeft) {
    std::vector<uint8_t> canvas(intro::LOGO_CANVAS_BYTES, 0);
    canvas[50] = 255;  // row 0 is read, never written
    intro::blur_logo_pass(canvas.data());
    EXPECT_EQ(canvas[50], 255);
    EXPECT_EQ(canvas[W + 48], 0);
    EXPECT_EQ(canvas[W + 49], 255 >> 3);         // sees it above and to the right
    EXPECT_EQ(canvas[W + 50], (255 + 31) >> 3);  // above, plus its new left neighbour
    EXPECT_EQ(canvas[W + 51], 35 >> 3);          // only the new left neighbour
    EXPECT_EQ(canvas[W + 52], 0);
}

TEST(BlurLogo, AnEvenFieldKeepsItsValueAndTheOuterRowsAreNeverWritten) {
    std::vector<uint8_t> canvas(intro::LOGO_CANVAS_BYTES, 74);
    intro::blur_logo(canvas.data());
    for (uint8_t b : canvas) ASSERT_EQ(b, 74);

    std::fill(canvas.begin(), canvas.end(), 0);
    std::fill(canvas.begin() + W, canvas.begin() + 38 * W, 74);
    intro::blur_logo(canvas.data());
    for (int i = 0; i < W; ++i) ASSERT_EQ(canvas[i], 0);
    for (int i = 38 * W; i < 39 * W; ++i) ASSERT_EQ(canvas[i], 0);
    // The last byte of row 37 is not visited.
    EXPECT_EQ(canvas[38 * W - 1], 74);
}

TEST(StoredLogo, StartUpLeavesItWithinRowsOneToThirtySevenAndAtMostLogoColour) {
    ASSERT_EQ(intro_assets::logo_runs_size, intro::LOGO_RUNS_BYTES);
    intro::load_image();
    uint8_t* canvas = intro::logo_canvas();
    intro::draw_logo_runs(intro::logo_runs(), canvas, intro::LOGO_PAINT_START);
    // Before the blur: only rows 4 to 37 and columns 3 to 290 are painted.
    int painted_bytes = 0;
    for (int i = 0; i < int(intro::LOGO_CANVAS_BYTES); ++i) {
        if (canvas[i] == 0) continue;
        ++painted_bytes;
        ASSERT_GE(i / W, 4);
        ASSERT_LE(i / W, 37);
        ASSERT_GE(i % W, 3);
        ASSERT_LE(i % W, 290);
    }
    EXPECT_GT(painted_bytes, 1000);

    intro::blur_logo(canvas);
    int lit = 0;
    for (int i = 0; i < int(intro::LOGO_CANVAS_BYTES); ++i) {
        ASSERT_LE(canvas[i], intro::LOGO_COLOUR);
        if (canvas[i] == 0) continue;
        ++lit;
        ASSERT_GE(i / W, 1) << i;
        ASSERT_LE(i / W, 37) << i;
    }
    EXPECT_GT(lit, painted_bytes);  // the glow spreads beyond the shape
    // The canvas ends inside tex_small; the rest of it is still zero.
    const uint8_t* small = intro::tex_small();
    for (std::size_t i = intro::LOGO_CANVAS_AT + intro::LOGO_CANVAS_BYTES;
         i < intro::TEX_SMALL_BYTES; ++i)
        ASSERT_EQ(small[i], 0);
}

}  // namespace
