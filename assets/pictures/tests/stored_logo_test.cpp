// The stored logo stream, read back the way the intro's start-up paints it.
#include <gtest/gtest.h>

#include <array>

#include "asset_file.h"
#include "logo_runs.h"

namespace {

constexpr std::size_t WIDTH = 294;
constexpr std::size_t HEIGHT = 39;
constexpr std::size_t START = 4 * WIDTH;

struct Decoded {
    std::array<uint8_t, WIDTH * HEIGHT> canvas{};
    int runs = 0;
    std::size_t terminator_at = 0;  // index of the closing skip of 0
    bool stayed_inside = true;      // no byte painted past the canvas
    bool skips_in_range = true;     // every skip before the terminator 1..255, every run 1..255
};

// Written out independently of the generator: flag, then (skip, run) pairs, skip 0 ends.
Decoded decode(const std::vector<uint8_t>& stream) {
    Decoded d;
    std::size_t in = 1;
    std::size_t at = START;
    while (in < stream.size() && stream[in] != 0) {
        const uint8_t skip = stream[in];
        if (in + 1 >= stream.size() || stream[in + 1] == 0) {
            d.skips_in_range = false;
            break;
        }
        const uint8_t run = stream[in + 1];
        at += skip;
        for (int k = 0; k < run; ++k, ++at) {
            if (at >= d.canvas.size()) {
                d.stayed_inside = false;
                continue;
            }
            d.canvas[at] = 74;
        }
        ++d.runs;
        in += 2;
    }
    d.terminator_at = in;
    return d;
}

class StoredLogo : public ::testing::Test {
  protected:
    void SetUp() override {
        stream = read_asset(LOGO_RUNS_PATH);
        ASSERT_FALSE(stream.empty()) << LOGO_RUNS_PATH;
        decoded = decode(stream);
    }
    std::vector<uint8_t> stream;
    Decoded decoded;
};

TEST_F(StoredLogo, HasTheStoredFormFlagRunsAndTerminator) {
    EXPECT_EQ(stream.size(), 804u);
    EXPECT_EQ(stream[0], 0) << "flag";
    EXPECT_EQ(decoded.runs, 401);
    EXPECT_TRUE(decoded.skips_in_range);
    EXPECT_EQ(decoded.terminator_at, stream.size() - 1) << "the closing skip of 0 is the last byte";
    EXPECT_TRUE(decoded.stayed_inside);
}

TEST_F(StoredLogo, InkCoversRows4To37AndColumns3To290) {
    std::size_t first_row = HEIGHT, last_row = 0, first_col = WIDTH, last_col = 0;
    for (std::size_t i = 0; i < decoded.canvas.size(); ++i) {
        if (decoded.canvas[i] == 0) continue;
        first_row = std::min(first_row, i / WIDTH);
        last_row = std::max(last_row, i / WIDTH);
        first_col = std::min(first_col, i % WIDTH);
        last_col = std::max(last_col, i % WIDTH);
    }
    EXPECT_EQ(first_row, 4u);
    EXPECT_EQ(last_row, 37u);
    EXPECT_EQ(first_col, 3u);
    EXPECT_EQ(last_col, 290u);
}

TEST_F(StoredLogo, RunsAreSeparatedSoEveryPairPaintsItsOwnStretch) {
    // A run that touched the previous one would mean the encoder split a stretch of ink;
    // the run count would then not describe the shape.
    int stretches = 0;
    for (std::size_t i = 0; i < decoded.canvas.size(); ++i)
        if (decoded.canvas[i] != 0 && (i == 0 || decoded.canvas[i - 1] == 0)) ++stretches;
    EXPECT_EQ(stretches, decoded.runs);
}

TEST_F(StoredLogo, BlurredLogoStaysInRows1To37AndGlowsPastTheRedRamp) {
    std::vector<uint8_t> canvas(pictures::LOGO_CANVAS_SIZE, 0);
    pictures::draw_logo_runs(stream, canvas, pictures::LOGO_START_OFFSET);
    pictures::blur_logo(canvas);
    uint8_t brightest = 0;
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        const std::size_t row = i / WIDTH;
        if (row == 0 || row == HEIGHT - 1) {
            ASSERT_EQ(canvas[i], 0) << "row " << row;
        }
        brightest = std::max(brightest, canvas[i]);
    }
    EXPECT_LE(brightest, 74);
    // The strokes are heavy enough that their cores, blurred, still reach past the pure red
    // ramp (0..63) into the red-to-white entries.
    EXPECT_GE(brightest, 64);
}

}  // namespace
