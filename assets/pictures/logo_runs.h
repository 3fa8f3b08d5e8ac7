#pragma once
// The title logo's stored form: a run-length stream painted into a 294 x 39 canvas that is
// addressed as one byte sequence, and the blur the intro softens it with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

constexpr int LOGO_CANVAS_WIDTH = 294;
constexpr int LOGO_CANVAS_HEIGHT = 39;
constexpr std::size_t LOGO_CANVAS_SIZE = LOGO_CANVAS_WIDTH * LOGO_CANVAS_HEIGHT;
constexpr std::size_t LOGO_START_OFFSET = 4 * LOGO_CANVAS_WIDTH;  // painting starts on row 4
constexpr uint8_t LOGO_COLOUR = 74;
constexpr int LOGO_BLUR_PASSES = 5;

// What the intro expects of the stored stream.
constexpr int LOGO_RUN_COUNT = 401;
constexpr std::size_t LOGO_STREAM_SIZE = 1 + 2 * LOGO_RUN_COUNT + 1;
constexpr int LOGO_FIRST_ROW = 4;
constexpr int LOGO_LAST_ROW = 37;
constexpr int LOGO_FIRST_COLUMN = 3;
constexpr int LOGO_LAST_COLUMN = 290;

// Maximal runs of nonzero bytes in linear canvas order.
int count_linear_runs(const std::vector<uint8_t>& ink);

// Stream with flag 0, (skip, run) pairs from LOGO_START_OFFSET, and a closing skip of 0.
// Fails when ink lies before the start offset or a skip or run does not fit one byte.
bool encode_logo_runs(const std::vector<uint8_t>& ink, std::vector<uint8_t>& stream,
                      std::string& error);

// Paints the stream into `canvas` from `start`; stops at the end of the stream or the canvas.
void draw_logo_runs(const std::vector<uint8_t>& stream, std::vector<uint8_t>& canvas,
                    std::size_t start);

// Five in-place passes of the eight-tap average over rows 1..37 (all but the last byte).
void blur_logo(std::vector<uint8_t>& canvas);

struct InkBox {
    int first_row = -1;
    int last_row = -1;
    int first_column = -1;
    int last_column = -1;
};

InkBox ink_box(const std::vector<uint8_t>& canvas);

}  // namespace pictures
