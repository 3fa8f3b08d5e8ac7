/*
 * Turns a text description of letter shapes into a canvas of 0 and 1 bytes, with a chosen number
 * of groove pixels carved out. parse_logo_shape fills the LogoShape and enforces conditions that
 * the drawing code takes for granted: known glyph names, enough points, and grooves that run
 * downwards. rasterise_logo first ranks the groove positions of the whole word, marks the leading
 * ones, and then replays the fills, cuts and grooves letter by letter. for_each_op supplies the
 * same letter positions to both steps, so ranked and drawn pixels coincide.
 */
#include "logo_shape.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace pictures {
namespace {

bool parse_points(std::istringstream& in, std::vector<Point>& points) {
    std::string token;
    while (in >> token) {
        const auto comma = token.find(',');
        if (comma == std::string::npos) return false;
        try {
            points.push_back(
                {std::stod(token.substr(0, comma)), std::stod(token.substr(comma + 1))});
        } catch (...) {
            return false;
        }
    }
    return true;
}

const Glyph* find_glyph(const LogoShape& shape, const std::string& name) {
    for (const Glyph& g : shape.glyphs)
        if (g.name == name) return &g;
    return nullptr;
}

// Even-odd fill of one polygon, sampling pixel centres; `ink` is written where inside.
void fill_polygon(std::vector<uint8_t>& canvas, const LogoShape& shape, int left, int top,
                  const std::vector<Point>& poly, uint8_t ink) {
    for (int row = 0; row < shape.canvas_height_px; ++row) {
        const double y = row + 0.5 - top;
        std::vector<double> crossings;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i];
            const Point b = poly[(i + 1) % poly.size()];
            // Each edge includes its upper end and excludes its lower one, so a vertex where the
            // outline runs on downwards counts once. Horizontal edges never match, which also
            // keeps b.y - a.y from being zero in the division.
            if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
                crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings pair up as entry and exit. For a pair 0 and 10 with left = 5, columns 5
        // to 14 have centres 0.5 to 9.5 and are written; column 15 at 10.5 is not.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            for (int col = 0; col < shape.canvas_width_px; ++col) {
                const double x = col + 0.5 - left;
                if (x >= crossings[k] && x < crossings[k + 1])
                    canvas[static_cast<std::size_t>(row * shape.canvas_width_px + col)] = ink;
            }
        }
    }
}

// Canvas positions a groove clears: `width_px` pixels per crossed row, from the column the
// polyline passes through at the row's centre.
void groove_pixels(const LogoShape& shape, int left, int top, const ShapeOp& op,
                   std::vector<std::size_t>& out) {
    for (int row = 0; row < shape.canvas_height_px; ++row) {
        const double y = row + 0.5 - top;
        for (std::size_t i = 0; i + 1 < op.points.size(); ++i) {
            const Point a = op.points[i];
            const Point b = op.points[i + 1];
            if (!(a.y <= y && y < b.y)) continue;
            const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            // Centred on the line: an odd width needs the line on a pixel centre.
            const int first = left + static_cast<int>(std::floor(x - op.width_px / 2.0 + 0.5));
            // With left = 0, width 3 and x = 4.5, first is floor(3.5) = 3 and columns 3 to 5 are
            // taken, with the line through the middle of column 4. Columns outside the canvas are
            // dropped, which keeps them from wrapping into a neighbouring row.
            for (int col = first; col < first + op.width_px; ++col)
                if (col >= 0 && col < shape.canvas_width_px)
                    out.push_back(static_cast<std::size_t>(row * shape.canvas_width_px + col));
            break;
        }
    }
}

// Dereferences find_glyph without a test, so the names in `word` must exist, as parse_logo_shape
// ensures. With a glyph 20 wide and a gap of 3, the next letter starts 23 columns further right.
template <typename Visit>
void for_each_op(const LogoShape& shape, Visit visit) {
    int left = shape.letters_left_px;
    for (const std::string& name : shape.word) {
        const Glyph& g = *find_glyph(shape, name);
        for (const ShapeOp& op : g.ops) visit(op, left);
        left += g.width_px + shape.letter_gap_px;
    }
}

// All groove positions of the word, each once, in the order in which they are kept.
std::vector<std::size_t> groove_order(const LogoShape& shape) {
    struct Entry {
        double rank;
        std::size_t at;
    };
    std::vector<Entry> all;
    for_each_op(shape, [&](const ShapeOp& op, int left) {
        if (op.kind != ShapeOpKind::GROOVE) return;
        std::vector<std::size_t> pixels;
        groove_pixels(shape, left, shape.letters_top_px, op, pixels);
        // A short groove can miss every row centre, and front() and back() below need at least one
        // pixel. The pixels come in row order, so these two give the first and last row.
        if (pixels.empty()) return;
        const double first_row = static_cast<double>(pixels.front() / shape.canvas_width_px);
        const double last_row = static_cast<double>(pixels.back() / shape.canvas_width_px);
        // Distance from the groove's middle row as a share of its length: every groove is
        // carved from its middle outwards at the same pace, so all slots keep one proportion.
        for (std::size_t at : pixels) {
            // A groove on rows 10 to 14 has its middle at 12: row 12 ranks 0 and row 14 ranks 2 /
            // 5 = 0.4. The end row of an 11-row groove ranks 5 / 11, about 0.45.
            const double row = static_cast<double>(at / shape.canvas_width_px);
            const double rank =
                std::abs(row - (first_row + last_row) / 2.0) / (last_row - first_row + 1);
            all.push_back({rank, at});
        }
    });
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.at < b.at;
    });
    std::vector<std::size_t> order;
    std::vector<uint8_t> seen(
        static_cast<std::size_t>(shape.canvas_width_px * shape.canvas_height_px), 0);
    // Where grooves overlap, a position appears more than once; the sorted order means its lowest
    // rank is the one kept.
    for (const Entry& e : all)
        if (!seen[e.at]) {
            seen[e.at] = 1;
            order.push_back(e.at);
        }
    return order;
}

}  // namespace

// Adds to `shape` without clearing it, so a failed parse leaves the lines read so far in place.
bool parse_logo_shape(const std::string& text, LogoShape& shape, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int line_no = 0;
    Glyph* glyph = nullptr;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++line_no;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string keyword;
        if (!(in >> keyword)) continue;
        if (keyword == "letters_at") {
            if (!(in >> shape.letters_left_px >> shape.letters_top_px))
                return fail("letters_at COLUMN ROW");
        } else if (keyword == "letter_gap") {
            if (!(in >> shape.letter_gap_px)) return fail("letter_gap PIXELS");
        } else if (keyword == "glyph") {
            Glyph g;
            if (!(in >> g.name >> g.width_px) || g.width_px < 1) return fail("glyph NAME WIDTH");
            if (find_glyph(shape, g.name)) return fail("glyph " + g.name + " defined twice");
            shape.glyphs.push_back(g);
            glyph = &shape.glyphs.back();  // later glyphs are only added after this one is done
        } else if (keyword == "fill" || keyword == "cut" || keyword == "groove") {
            if (!glyph) return fail(keyword + " outside a glyph");
            ShapeOp op{ShapeOpKind::FILL, {}, 1};
            if (keyword == "cut") op.kind = ShapeOpKind::CUT;
            if (keyword == "groove") {
                op.kind = ShapeOpKind::GROOVE;
                if (!(in >> op.width_px) || op.width_px < 1) return fail("groove WIDTH x,y ...");
            }
            if (!parse_points(in, op.points)) return fail("points are written x,y");
            const std::size_t needed = op.kind == ShapeOpKind::GROOVE ? 2 : 3;
            if (op.points.size() < needed) return fail("too few points");
            // groove_pixels relies on this: rising y lets one segment at most match a row and
            // yields the pixels from top to bottom.
            if (op.kind == ShapeOpKind::GROOVE)
                for (std::size_t i = 0; i + 1 < op.points.size(); ++i)
                    if (op.points[i + 1].y <= op.points[i].y)
                        return fail("a groove must go strictly downwards");
            glyph->ops.push_back(op);
        } else if (keyword == "word") {
            // Names are looked up at once, so a glyph has to be defined above the word that uses
            // it; further `word` lines append.
            std::string name;
            while (in >> name) {
                if (!find_glyph(shape, name)) return fail("unknown glyph " + name);
                shape.word.push_back(name);
            }
        } else {
            return fail("unknown keyword " + keyword);
        }
    }
    if (shape.word.empty()) return fail("no word");
    return true;
}

std::vector<uint8_t> rasterise_logo(const LogoShape& shape, int groove_pixels_kept) {
    std::vector<uint8_t> canvas(
        static_cast<std::size_t>(shape.canvas_width_px * shape.canvas_height_px), 0);
    std::vector<uint8_t> carve(canvas.size(), 0);
    const std::vector<std::size_t> order = groove_order(shape);
    // A negative count keeps the whole order and one that is too large is capped. Because a prefix
    // is taken, raising the count by one marks one more position and leaves the earlier ones
    // marked.
    const std::size_t kept =
        groove_pixels_kept < 0
            ? order.size()
            : std::min(order.size(), static_cast<std::size_t>(groove_pixels_kept));
    for (std::size_t k = 0; k < kept; ++k) carve[order[k]] = 1;

    // Operations run in the order written, so a fill after a groove can cover what the groove
    // carved.
    for_each_op(shape, [&](const ShapeOp& op, int left) {
        switch (op.kind) {
            case ShapeOpKind::FILL:
                fill_polygon(canvas, shape, left, shape.letters_top_px, op.points, 1);
                break;
            case ShapeOpKind::CUT:
                fill_polygon(canvas, shape, left, shape.letters_top_px, op.points, 0);
                break;
            case ShapeOpKind::GROOVE: {
                std::vector<std::size_t> pixels;
                groove_pixels(shape, left, shape.letters_top_px, op, pixels);
                for (std::size_t at : pixels)
                    if (carve[at]) canvas[at] = 0;
                break;
            }
        }
    });
    return canvas;
}

// Overlapping pixels count once, so this is the number above which rasterise_logo caps
// groove_pixels_kept.
int groove_pixel_count(const LogoShape& shape) {
    return static_cast<int>(groove_order(shape).size());
}

}  // namespace pictures
