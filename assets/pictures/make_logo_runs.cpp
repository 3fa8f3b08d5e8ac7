// Builds the title logo's run-length stream from its shape description and checks that the
// stream has exactly the form the intro's start-up expects (picture_previews.cpp draws it).
//
// usage: make_logo_runs SHAPE.txt OUT.bin
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logo_runs.h"
#include "logo_shape.h"

using namespace pictures;

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "make_logo_runs: %s\n", why.c_str());
    return 1;
}

void print_rows(const std::vector<uint8_t>& ink) {
    for (int row = 0; row < LOGO_CANVAS_HEIGHT; ++row) {
        std::vector<uint8_t> one(ink.begin() + row * LOGO_CANVAS_WIDTH,
                                 ink.begin() + (row + 1) * LOGO_CANVAS_WIDTH);
        std::string line;
        for (uint8_t b : one) line += b ? '#' : '.';
        std::fprintf(stderr, "%2d %3d %s\n", row, count_linear_runs(one), line.c_str());
    }
}

// Carves groove pixels one at a time until the stored run count is reached. Each pixel
// changes the count by at most one, so every count between "no groove" and "all grooves" is
// met on the way; the fewest pixels win.
bool tune(const LogoShape& shape, std::vector<uint8_t>& ink, int& pixels_kept) {
    const int all = groove_pixel_count(shape);
    for (int kept = 0; kept <= all; ++kept) {
        ink = rasterise_logo(shape, kept);
        if (count_linear_runs(ink) == LOGO_RUN_COUNT) {
            pixels_kept = kept;
            return true;
        }
    }
    std::fprintf(stderr, "runs without grooves: %d, with all %d groove pixels: %d\n",
                 count_linear_runs(rasterise_logo(shape, 0)), all,
                 count_linear_runs(rasterise_logo(shape, all)));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_logo_runs SHAPE.txt OUT.bin");
    std::ifstream source(argv[1]);
    if (!source) return fail(std::string("cannot read ") + argv[1]);
    std::stringstream text;
    text << source.rdbuf();

    LogoShape shape;
    shape.canvas_width_px = LOGO_CANVAS_WIDTH;
    shape.canvas_height_px = LOGO_CANVAS_HEIGHT;
    std::string error;
    if (!parse_logo_shape(text.str(), shape, error))
        return fail(std::string(argv[1]) + " " + error);

    std::vector<uint8_t> ink;
    int groove_pixels = 0;
    if (!tune(shape, ink, groove_pixels)) {
        print_rows(rasterise_logo(shape, -1));
        return fail("no share of the grooves gives " + std::to_string(LOGO_RUN_COUNT) + " runs");
    }

    const InkBox box = ink_box(ink);
    if (box.first_row != LOGO_FIRST_ROW || box.last_row != LOGO_LAST_ROW ||
        box.first_column != LOGO_FIRST_COLUMN || box.last_column != LOGO_LAST_COLUMN) {
        print_rows(ink);
        return fail("ink covers rows " + std::to_string(box.first_row) + ".." +
                    std::to_string(box.last_row) + ", columns " + std::to_string(box.first_column) +
                    ".." + std::to_string(box.last_column));
    }

    std::vector<uint8_t> stream;
    if (!encode_logo_runs(ink, stream, error)) {
        print_rows(ink);
        return fail(error);
    }
    if (stream.size() != LOGO_STREAM_SIZE)
        return fail("stream is " + std::to_string(stream.size()) + " bytes");

    // The stream must paint back exactly the shape.
    std::vector<uint8_t> painted(LOGO_CANVAS_SIZE, 0);
    draw_logo_runs(stream, painted, LOGO_START_OFFSET);
    for (std::size_t i = 0; i < LOGO_CANVAS_SIZE; ++i)
        if (painted[i] != (ink[i] ? LOGO_COLOUR : 0))
            return fail("stream does not paint back the shape at byte " + std::to_string(i));

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    const bool written = std::fwrite(stream.data(), 1, stream.size(), out) == stream.size();
    if (std::fclose(out) != 0 || !written) return fail(std::string("cannot write ") + argv[2]);

    std::printf("logo_runs: %d runs, %zu bytes, %d of %d groove pixels carved\n", LOGO_RUN_COUNT,
                stream.size(), groove_pixels, groove_pixel_count(shape));
    return 0;
}
