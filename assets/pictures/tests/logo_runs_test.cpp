// The generator's run-length encoder and its reference painter.
#include "logo_runs.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {

std::vector<uint8_t> blank() {
    return std::vector<uint8_t>(LOGO_CANVAS_SIZE, 0);
}

// Writes without a bounds check, so from + count must not exceed the canvas size.
void ink(std::vector<uint8_t>& canvas, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) canvas[i] = 1;
}

TEST(EncodeLogoRuns, OneRunAfterFiveBytesIsFlagPairAndTerminator) {
    auto canvas = blank();
    ink(canvas, 1181, 3);
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(encode_logo_runs(canvas, stream, error)) << error;
    // Flag 0, skip 5 from the paint start, run of 3, then a zero run length as terminator.
    EXPECT_EQ(stream, (std::vector<uint8_t>{0, 5, 3, 0}));

    std::vector<uint8_t> painted = blank();
    draw_logo_runs(stream, painted, LOGO_START_OFFSET);
    for (std::size_t i = 0; i < painted.size(); ++i)
        EXPECT_EQ(painted[i], (i >= 1181 && i <= 1183) ? LOGO_COLOUR : 0) << i;
}

struct GapCase {
    const char* name;
    std::size_t gap_bytes;
    bool encodable;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodeGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(EncodeGap, OneByteSkipLimitsTheGapBetweenRuns) {
    auto canvas = blank();
    ink(canvas, 1200, 4);
    // The first run covers 1200..1203, so the skip counts from 1204: 255 still fits in one byte,
    // 256 does not.
    ink(canvas, 1204 + GetParam().gap_bytes, 2);
    std::vector<uint8_t> stream;
    std::string error;
    EXPECT_EQ(encode_logo_runs(canvas, stream, error), GetParam().encodable) << error;
}

INSTANTIATE_TEST_SUITE_P(Gaps, EncodeGap,
                         ::testing::Values(GapCase{"one", 1, true}, GapCase{"max", 255, true},
                                           GapCase{"too_wide", 256, false},
                                           GapCase{"a_whole_row", LOGO_CANVAS_WIDTH, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EncodeLogoRuns, RejectsInkBeforeThePaintStartAndOverlongRuns) {
    std::vector<uint8_t> stream;
    std::string error;
    auto early = blank();
    // The run begins one byte before the paint start, which a skip cannot express, although its
    // second byte lies on it.
    ink(early, LOGO_START_OFFSET - 1, 2);
    EXPECT_FALSE(encode_logo_runs(early, stream, error));

    auto long_run = blank();
    // 256 is one more than a length byte can hold.
    ink(long_run, 1200, 256);
    EXPECT_FALSE(encode_logo_runs(long_run, stream, error));
}

TEST(EncodeLogoRuns, RoundTripsAPatternAcrossRowEnds) {
    auto canvas = blank();
    // Runs of varying length that wrap from the end of one row into the next.
    for (std::size_t at = 1180, k = 0; at + 40 < LOGO_CANVAS_SIZE; at += 9 + (k * 7) % 31, ++k)
        ink(canvas, at, 1 + (k * 5) % 13);
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(encode_logo_runs(canvas, stream, error)) << error;
    // Flag and terminator take two bytes and each run two more. Runs are counted on the canvas,
    // not by k, because neighbours can merge: at k = 5 the step is 9 + 35 % 31 = 13 and the length
    // 1 + 25 % 13 = 13, so the next run follows without a gap.
    EXPECT_EQ(stream.size(), 2u + 2u * static_cast<std::size_t>(count_linear_runs(canvas)));

    std::vector<uint8_t> painted = blank();
    draw_logo_runs(stream, painted, LOGO_START_OFFSET);
    for (std::size_t i = 0; i < painted.size(); ++i)
        ASSERT_EQ(painted[i] != 0, canvas[i] != 0) << i;
}

TEST(DrawLogoRuns, ARunLengthOfZeroEndsTheStreamAndPaintingStopsAtTheCanvasEnd) {
    auto canvas = blank();
    // Skip 2, paint 1, skip 3, then length 0 ends it; the pair 4, 4 behind must stay unpainted,
    // hence the single run below.
    draw_logo_runs({0, 2, 1, 3, 0, 4, 4, 0}, canvas, LOGO_START_OFFSET);
    EXPECT_EQ(canvas[LOGO_START_OFFSET + 2], LOGO_COLOUR);
    EXPECT_EQ(count_linear_runs(canvas), 1);

    auto tail = blank();
    // Painting starts 260 bytes before the end; skipping 250 leaves room for 10 of the 255.
    draw_logo_runs({0, 250, 255, 0}, tail, LOGO_CANVAS_SIZE - 260);
    EXPECT_EQ(tail.back(), LOGO_COLOUR);  // ten bytes painted, the rest falls off the end
}

}  // namespace
