#pragma once
// The title logo's shape description: glyphs made of filled and cut polygons and carved
// grooves, set side by side into the logo canvas. The text form is documented in
// logo_shape.txt, which is the logo's source.
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct Point {
    double x;
    double y;
};

enum class ShapeOpKind { FILL, CUT, GROOVE };

// FILL and CUT: a closed polygon, pixels whose centre lies inside (even-odd) are set or cleared.
// GROOVE: a polyline going down; on every pixel row it crosses, `width_px` pixels centred on
// the line are cleared, so each crossed stroke row splits into two runs.
struct ShapeOp {
    ShapeOpKind kind;
    std::vector<Point> points;
    int width_px;
};

struct Glyph {
    std::string name;
    int width_px;
    std::vector<ShapeOp> ops;
};

struct LogoShape {
    int canvas_width_px = 0;  // given by the caller, not by the description
    int canvas_height_px = 0;
    int letters_left_px = 0;  // canvas column of the first glyph's x = 0
    int letters_top_px = 0;   // canvas row of every glyph's y = 0
    int letter_gap_px = 0;
    std::vector<Glyph> glyphs;
    std::vector<std::string> word;  // glyph names, left to right
};

// Parses the description into `shape` (whose canvas size the caller has set); on error
// returns false and says where in `error`.
bool parse_logo_shape(const std::string& text, LogoShape& shape, std::string& error);

// Canvas of 0/1 bytes, row-major. Grooves are carved only in part: each groove from its
// middle row outwards, all grooves at the same pace, the first `groove_pixels_kept` pixels of
// that order; a negative count carves every groove whole.
std::vector<uint8_t> rasterise_logo(const LogoShape& shape, int groove_pixels_kept);

// Number of distinct canvas pixels that all grooves together can clear.
int groove_pixel_count(const LogoShape& shape);

}  // namespace pictures
