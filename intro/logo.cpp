/*
 * Paints a run-length stream onto a canvas in a single colour, then softens the result in place.
 * Bytes that are skipped keep their old values, so the canvas must be prepared beforehand.
 */
#include "intro/logo.h"

#include <cstring>

#include "intro/areas.h"

namespace intro {

void draw_logo_runs(const uint8_t* stream, uint8_t* canvas, std::size_t start) {
    uint8_t* paint = canvas + start;
    if (*stream++ != 0) {
        const uint8_t first_run = *stream++;
        std::memset(paint, LOGO_COLOUR, first_run);
        paint += first_run;
    }
    for (;;) {
        const uint8_t skip = *stream++;
        if (skip == 0) return;
        const uint8_t run = *stream++;
        if (run == 0) return;
        // The pair (10, 3) leaves ten bytes alone and paints the next three.
        paint += skip;
        std::memset(paint, LOGO_COLOUR, run);
        paint += run;
    }
}

namespace {

constexpr std::ptrdiff_t ROW = LOGO_CANVAS_WIDTH;
constexpr std::ptrdiff_t BLUR_FIRST = ROW;  // row 1, column 0
// Covers offsets 294 to 11170; one byte more and p[ROW + 1] would read offset 11466, just past the
// 294 x 39 canvas.
constexpr std::ptrdiff_t BLUR_BYTES = 37 * ROW - 1;

}  // namespace

void blur_logo_pass(uint8_t* canvas) {
    // The left and upper neighbours already hold this pass's results, so the scan direction
    // affects the picture.
    for (uint8_t* p = canvas + BLUR_FIRST; p < canvas + BLUR_FIRST + BLUR_BYTES; ++p) {
        // All neighbours but the one above and to the left: eight taps, so a shift divides.
        const unsigned sum =
            p[0] + p[-1] + p[1] + p[ROW - 1] + p[ROW] + p[ROW + 1] + p[-ROW] + p[-ROW + 1];
        *p = uint8_t(sum >> 3);
    }
}

void blur_logo(uint8_t* canvas) {
    for (int pass = 0; pass < LOGO_BLUR_PASSES; ++pass) blur_logo_pass(canvas);
}

}  // namespace intro
