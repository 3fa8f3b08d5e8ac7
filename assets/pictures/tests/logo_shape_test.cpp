// Reading the logo's shape description and drawing it.
#include "logo_shape.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {

// The canvas size is set here because none of the descriptions below state one. A description can
// draw on 20 columns and 10 rows, and the tests rely on that 20 as their row stride.
LogoShape small_canvas() {
    LogoShape shape;
    shape.canvas_width_px = 20;
    shape.canvas_height_px = 10;
    return shape;
}

// Turns a row-major canvas into text, one character per pixel, so that a failed comparison shows
// the picture. The newline follows pixel i when i + 1 is a multiple of width, so with 20 the first
// break comes after index 19.
std::string rows(const std::vector<uint8_t>& canvas, int width) {
    std::string out;
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        out += canvas[i] ? '#' : '.';
        if ((i + 1) % static_cast<std::size_t>(width) == 0) out += '\n';
    }
    return out;
}

TEST(LogoShape, GlyphsAreSetSideBySideWithPixelCentresInsidePolygons) {
    LogoShape shape = small_canvas();
    std::string error;
    ASSERT_TRUE(
        parse_logo_shape("letters_at 1 2\n"
                         "letter_gap 2   # between glyphs\n"
                         "glyph I 2\nfill 0,0 2,0 2,3 0,3\n"
                         "glyph L 4\nfill 0,0 1,0 1,2 4,2 4,3 0,3\n"
                         "cut 0,0 1,0 1,1 0,1\n"
                         "word I L I\n",
                         shape, error))
        << error;
    EXPECT_EQ(rows(rasterise_logo(shape, -1), 20),
              "....................\n"
              "....................\n"
              ".##........##.......\n"
              ".##..#.....##.......\n"
              ".##..####..##.......\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n"
              "....................\n");
}

TEST(LogoShape, GroovesAreCarvedFromTheirMiddleRowOutwards) {
    LogoShape shape = small_canvas();
    std::string error;
    ASSERT_TRUE(
        parse_logo_shape("letters_at 0 0\nglyph B 5\nfill 0,0 5,0 5,9 0,9\n"
                         "groove 1 2.5,2 2.5,7\nword B\n",
                         shape, error))
        << error;
    EXPECT_EQ(groove_pixel_count(shape), 5);  // rows 2..6, one pixel each
    // Reads column 2, where the groove runs, over the glyph's nine rows; 20 is the canvas width.
    const auto groove_rows = [&](int kept) {
        const auto canvas = rasterise_logo(shape, kept);
        std::string carved;
        for (int row = 0; row < 9; ++row)
            carved += canvas[static_cast<std::size_t>(row * 20 + 2)] ? '#' : '.';
        return carved;
    };
    EXPECT_EQ(groove_rows(0), "#########");
    // One kept pixel is row 4, the middle of rows 2 to 6; three kept pixels are rows 3 to 5.
    EXPECT_EQ(groove_rows(1), "####.####");
    EXPECT_EQ(groove_rows(3), "###...###");
    // A negative count sets no limit, so all five groove pixels are carved.
    EXPECT_EQ(groove_rows(-1), "##.....##");
}

struct BadShape {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the struct's bytes.
void PrintTo(const BadShape& c, std::ostream* os) {
    *os << c.name;
}

class LogoShapeErrors : public ::testing::TestWithParam<BadShape> {};

TEST_P(LogoShapeErrors, AreReportedWithTheirLine) {
    LogoShape shape = small_canvas();
    std::string error;
    EXPECT_FALSE(parse_logo_shape(GetParam().text, shape, error));
    // Only the word is checked, not which line number follows it. This holds for no_word too,
    // where the fault is something absent.
    EXPECT_NE(error.find("line "), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogoShapeErrors,
    ::testing::Values(BadShape{"unknown_keyword", "letters_at 0 0\nsquare 1\nword\n"},
                      BadShape{"fill_outside_glyph", "fill 0,0 1,0 1,1\n"},
                      BadShape{"two_point_polygon", "glyph A 3\nfill 0,0 1,1\nword A\n"},
                      BadShape{"groove_going_up", "glyph A 3\ngroove 1 0,5 0,2\nword A\n"},
                      BadShape{"point_without_comma", "glyph A 3\nfill 0 0 1,0 1,1\nword A\n"},
                      BadShape{"unknown_glyph_in_word", "glyph A 3\nfill 0,0 1,0 1,1\nword B\n"},
                      BadShape{"no_word", "glyph A 3\nfill 0,0 1,0 1,1\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
