/*
 * Converts the title logo between a flat canvas of bytes and a compact list of skips and runs, and
 * softens the painted result. The canvas is treated as one long sequence, so a run may cross from
 * the end of one row into the next. Encoder and painter keep the same position: after a run it
 * stands on the byte just behind it, and the next skip counts from there. blur_logo and ink_box
 * bring the row width back in.
 */
#include "logo_runs.h"

namespace pictures {

int count_linear_runs(const std::vector<uint8_t>& ink) {
    int runs = 0;
    for (std::size_t i = 0; i < ink.size(); ++i)
        if (ink[i] != 0 && (i == 0 || ink[i - 1] == 0)) ++runs;
    return runs;
}

bool encode_logo_runs(const std::vector<uint8_t>& ink, std::vector<uint8_t>& stream,
                      std::string& error) {
    // Two inked bytes at 1179 and 1180 give the stream 0, 3, 2, 0: the flag, a skip of 3 from
    // offset 1176, a run of 2 and the closing 0. After a failure `stream` holds whatever was
    // written so far.
    stream.assign(1, 0);  // flag 0: no run before the first skip
    for (std::size_t i = 0; i < LOGO_START_OFFSET && i < ink.size(); ++i)
        if (ink[i] != 0) {
            error = "ink at byte " + std::to_string(i) + ", before the paint start";
            return false;
        }
    std::size_t at = LOGO_START_OFFSET;
    while (true) {
        std::size_t run_start = at;
        while (run_start < ink.size() && ink[run_start] == 0) ++run_start;
        if (run_start == ink.size()) break;
        std::size_t run_end = run_start;
        while (run_end < ink.size() && ink[run_end] != 0) ++run_end;
        const std::size_t skip = run_start - at;
        const std::size_t run = run_end - run_start;
        // A skip of 0 would end the stream; only the very first run could need one, and the
        // logo never starts at the paint position.
        if (skip < 1 || skip > 255 || run > 255) {
            error = "run at byte " + std::to_string(run_start) + " needs skip " +
                    std::to_string(skip) + ", length " + std::to_string(run) +
                    " (each must be 1..255)";
            return false;
        }
        stream.push_back(static_cast<uint8_t>(skip));
        stream.push_back(static_cast<uint8_t>(run));
        at = run_end;
    }
    stream.push_back(0);
    return true;
}

void draw_logo_runs(const std::vector<uint8_t>& stream, std::vector<uint8_t>& canvas,
                    std::size_t start) {
    std::size_t in = 0;
    std::size_t at = start;
    auto paint = [&](std::size_t length) {
        for (std::size_t k = 0; k < length && at < canvas.size(); ++k) canvas[at++] = LOGO_COLOUR;
    };
    if (in >= stream.size()) return;
    if (stream[in++] != 0) {
        if (in >= stream.size()) return;
        paint(stream[in++]);
    }
    // A pair needs two bytes, so a closing 0 at the very end of the stream ends the loop here; the
    // test for a skip of 0 matters when more bytes follow it.
    while (in + 1 < stream.size()) {
        const uint8_t skip = stream[in++];
        if (skip == 0) return;
        const uint8_t run = stream[in++];
        if (run == 0) return;
        at += skip;
        paint(run);
    }
}

void blur_logo(std::vector<uint8_t>& canvas) {
    constexpr std::size_t W = LOGO_CANVAS_WIDTH;
    constexpr std::size_t FIRST = W;       // row 1, column 0
    constexpr std::size_t COUNT = 10'877;  // up to the last-but-one byte of row 37
    // The last byte blurred is 11,170 and its lower right neighbour is 11,465, so 11,466 bytes are
    // needed, exactly 294 * 39. A smaller canvas is left unchanged.
    if (canvas.size() < FIRST + COUNT + W + 1) return;
    for (int pass = 0; pass < LOGO_BLUR_PASSES; ++pass) {
        for (std::size_t i = FIRST; i < FIRST + COUNT; ++i) {
            // The top-left neighbour is not part of the sum; earlier bytes are already new.
            const unsigned sum = canvas[i] + canvas[i - 1] + canvas[i + 1] + canvas[i + W - 1] +
                                 canvas[i + W] + canvas[i + W + 1] + canvas[i - W] +
                                 canvas[i - W + 1];
            // Eight bytes add up to at most 2,040, and 2,040 >> 3 is 255, so the result fits.
            canvas[i] = static_cast<uint8_t>(sum >> 3);
        }
    }
}

InkBox ink_box(const std::vector<uint8_t>& canvas) {
    // A canvas without ink returns the box with -1 in all four fields.
    InkBox box;
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        if (canvas[i] == 0) continue;
        const int row = static_cast<int>(i / LOGO_CANVAS_WIDTH);
        const int col = static_cast<int>(i % LOGO_CANVAS_WIDTH);
        if (box.first_row < 0 || row < box.first_row) box.first_row = row;
        if (row > box.last_row) box.last_row = row;
        if (box.first_column < 0 || col < box.first_column) box.first_column = col;
        if (col > box.last_column) box.last_column = col;
    }
    return box;
}

}  // namespace pictures
