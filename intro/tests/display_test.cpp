// The display services: the 8.8 fades as the DAC sees them, the palette upload, the keyed
// blit with its linear addressing, the retrace wait and the two presents.
#include "intro/display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "intro/areas.h"
#include "intro/show_events.h"
#include "platform/machine/machine.h"
#include "platform/testing/machine_fixture.h"
#include "platform/chips/vga.h"
#include "show_recorder.h"
#include "test_clock.h"

namespace {

using intro::Palette;
using pc::testing::MachineFixture;

Palette filled(uint8_t value) {
    Palette p;
    p.fill(value);
    return p;
}

// A fresh machine comes with every test, and load_image runs before each body, so fractions or
// pixels left by one test don't reach the next. Tests here call the services directly on that
// machine; the presents need a running clock and use f.run instead.
class Display : public ::testing::Test {
  protected:
    void SetUp() override { intro::load_image(); }
    // Indexes single components, not colours: 0..767, three to an entry, so dac(10) is the green
    // of entry 3.
    uint8_t dac(int component) { return f.machine().vga().dac()[component]; }
    // Keeps the order the services need: the load sets the starting value, the prepare derives its
    // delta from that value, and only then do the steps add it, exactly as many times as the delta
    // was divided for.
    void fade(const Palette& from, const Palette& to, uint16_t steps) {
        intro::fade_load(from);
        intro::fade_prepare(to, steps);
        for (int i = 0; i < steps; ++i) intro::fade_step();
    }
    MachineFixture f;
};

// Values are 8.8 fixed point, so 63 is 16128. From 0 in 5 steps, 16128 / 5 truncates to 3225, five
// of them give 16125, and the high byte shown is 62. Downwards, the same truncation towards zero
// stops at 3, which still shows as 0.
struct FadeCase {
    uint8_t from, to;
    uint16_t steps;
    int16_t delta;
    uint16_t end_value;
    uint8_t shown;
};

class FadeArithmetic : public Display, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeArithmetic, EndsWhereTheTruncatedDeltaLeadsIt) {
    const FadeCase c = GetParam();
    intro::fade_load(filled(c.from));
    intro::fade_prepare(filled(c.to), c.steps);
    // The first and last components are both checked, so a loop that starts late or stops early
    // fails.
    EXPECT_EQ(intro::fade.fade_delta[0], c.delta);
    EXPECT_EQ(intro::fade.fade_delta[767], c.delta);
    for (int i = 0; i < c.steps; ++i) intro::fade_step();
    EXPECT_EQ(intro::fade.fade_current[0], c.end_value);
    EXPECT_EQ(intro::fade.fade_current[767], c.end_value);
    EXPECT_EQ(dac(0), c.shown);
    EXPECT_EQ(dac(767), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, FadeArithmetic,
                         ::testing::Values(FadeCase{0, 63, 5, 3225, 16125, 62},
                                           FadeCase{0, 63, 128, 126, 16128, 63},
                                           FadeCase{63, 0, 32, -504, 0, 0},
                                           FadeCase{63, 0, 5, -3225, 3, 0},
                                           FadeCase{0, 63, 1, 16128, 16128, 63}));

TEST_F(Display, FadeLoadKeepsTheFractionOfTheFadeBefore) {
    fade(filled(0), filled(63), 5);  // ends at 16125: 62 and a fraction of 253
    ASSERT_EQ(dac(10), 62);
    intro::fade_load(filled(0));
    EXPECT_EQ(intro::fade.fade_current[10], 253);
    intro::fade_prepare(filled(63), 5);
    // The delta starts from the carried 253, not from zero: 15875 / 5 is exactly 3175, so nothing
    // is lost to truncation this time.
    EXPECT_EQ(intro::fade.fade_delta[10], (16128 - 253) / 5);
    for (int i = 0; i < 5; ++i) intro::fade_step();
    // The same fade that fell one short from a clean start now reaches its target.
    EXPECT_EQ(intro::fade.fade_current[10], 16128);
    EXPECT_EQ(dac(10), 63);
}

TEST_F(Display, ACarriedFractionCanAlsoLeaveTheFadeShort) {
    intro::fade.fade_current.fill(1);
    intro::fade_load(filled(0));
    EXPECT_EQ(intro::fade.fade_current[0], 1);
    intro::fade_prepare(filled(63), 5);
    for (int i = 0; i < 5; ++i) intro::fade_step();
    // 16127 / 5 truncates to 3225, so the sum is 16126, two short of 16128, and the high byte
    // stays at 62.
    EXPECT_EQ(intro::fade.fade_current[0], 1 + 5 * (16127 / 5));
    EXPECT_EQ(dac(0), 62);
}

TEST_F(Display, OnlyFadeStepTouchesTheDacAndTheFirstStepAlreadyShows) {
    intro::upload_palette(filled(20));
    intro::fade_load(filled(0));
    intro::fade_prepare(filled(63), 3);
    // Neither the load nor the prepare may show anything, so the uploaded 20 must still be there.
    EXPECT_EQ(dac(100), 20);
    intro::fade_step();
    // Division binds tighter than the shift: 5376 >> 8 is 21, which differs from the 20 uploaded
    // before.
    EXPECT_EQ(dac(100), 16128 / 3 >> 8);
}

TEST_F(Display, UploadPaletteWritesAllEntriesFromIndexZero) {
    Palette p;
    // Stays within the DAC's 0..63, and neighbouring components always differ, so an upload
    // shifted by one component fails.
    for (int i = 0; i < 768; ++i) p[i] = uint8_t((i * 7) % 64);
    intro::upload_palette(p);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac(i), p[i]) << i;
}

TEST_F(Display, BlitOfAWideStripWrapsOntoTheNextRow) {
    std::vector<uint8_t> strip(320 * 16);
    // The pattern runs 1..255 and never holds 0, so the keyed blit has no pixel to skip.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 320; ++c) strip[r * 320 + c] = uint8_t(1 + (r * 320 + c) % 255);
    intro::blit_keyed(strip.data(), 150, 20, 320, 16);
    for (int r = 0; r < 16; ++r) {
        // From column 150 only 170 columns fit on the row; column 170 of the strip lands at column
        // 0 of the row below.
        for (int c = 0; c < 170; ++c)
            ASSERT_EQ(intro::work_frame[(20 + r) * 320 + 150 + c], strip[r * 320 + c]);
        for (int c = 170; c < 320; ++c)
            ASSERT_EQ(intro::work_frame[(21 + r) * 320 + (c - 170)], strip[r * 320 + c]);
    }
    // Row 20 left of the strip and row 36 right of its wrapped end are untouched.
    EXPECT_EQ(intro::work_frame[20 * 320 + 149], 0);
    EXPECT_EQ(intro::work_frame[36 * 320 + 150], 0);
}

TEST_F(Display, BlitLeavesPixelsUnderZeroAlone) {
    // A background of 9 tells a skipped pixel from one overwritten with 0.
    std::memset(intro::work_frame, 9, intro::WORK_FRAME_BYTES);
    const uint8_t picture[2 * 3] = {0, 5, 0, 6, 0, 7};
    intro::blit_keyed(picture, 318, 0, 3, 2);
    const uint8_t* w = intro::work_frame;
    EXPECT_EQ(w[318], 9);
    EXPECT_EQ(w[319], 5);
    EXPECT_EQ(w[320], 9);  // the third column of row 0 is the first of row 1
    EXPECT_EQ(w[320 + 318], 6);
    EXPECT_EQ(w[320 + 319], 9);
    EXPECT_EQ(w[640], 7);

    // caption_scene relies on this: an unreadable caption's buffer is zeroed and still blitted,
    // and must leave the frame as it was.
    std::vector<uint8_t> zeros(100 * 31, 0);
    std::vector<uint8_t> before(intro::work_frame, intro::work_frame + intro::WORK_FRAME_BYTES);
    intro::blit_keyed(zeros.data(), 150, 160, 100, 31);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), intro::work_frame));
}

TEST_F(Display, ClearFrameZeroesTheWholeFrame) {
    std::memset(intro::work_frame, 3, intro::WORK_FRAME_BYTES);
    intro::clear_frame();
    for (uint8_t b : intro::work_frame) ASSERT_EQ(b, 0);
}

TEST_F(Display, RetraceWaitBeginningInARetraceWaitsForTheNextOne) {
    pc::Vga& vga = f.machine().vga();
    intro::wait_vertical_retrace();
    const pc::VirtualTime first = f.machine().now();
    EXPECT_TRUE(vga.in_vertical_retrace(first));
    // The first wait returned inside a retrace, so this one has to let it finish and catch the
    // next, one full frame period later.
    intro::wait_vertical_retrace();
    const double period_s = pc::to_seconds(f.machine().now() - first);
    EXPECT_NEAR(period_s, 1.0 / 70.086, 0.0002);
}

// The presents, run as a program so that the clock runs and Esc can end it.
struct PresentRun {
    static inline bool in_retrace_after_vsync = false;
    static inline bool frame_copied = false;
    static inline int32_t target_after = 0;
    static inline uint32_t clock_after = 0;
};

TEST(Presents, EachPresentWaitsOneStepAndCopiesTheFrame) {
    MachineFixture f;
    static MachineFixture* fixture = &f;
    f.run([] {
        intro::load_image();
        intro_testing::install_test_clock();
        intro::set_video_mode(intro::VIDEO_MODE_GRAPHICS);
        // Each present moves the target on by one, so two of them take it from 3 to 5.
        intro::clock_reader.clock_target = 3;
        std::memset(intro::work_frame, 44, intro::WORK_FRAME_BYTES);
        intro::wait_step_present_vsync();
        pc::Machine& m = fixture->machine();
        // Read straight after the present, before later calls let time move on.
        PresentRun::in_retrace_after_vsync = m.vga().in_vertical_retrace(m.now());
        PresentRun::frame_copied =
            std::memcmp(pc::physical(0xA0000), intro::work_frame, intro::WORK_FRAME_BYTES) == 0;
        intro::wait_step_present();
        PresentRun::target_after = intro::clock_reader.clock_target;
        PresentRun::clock_after = m.peek32(0x4F0);
    });
    EXPECT_TRUE(PresentRun::in_retrace_after_vsync);
    EXPECT_TRUE(PresentRun::frame_copied);
    EXPECT_EQ(PresentRun::target_after, 5);
    EXPECT_EQ(PresentRun::clock_after, 5u);  // each wait ended as the clock passed its target
}

TEST(Presents, EscLeavesThroughTheExitPathBeforeTheFrameIsShown) {
    MachineFixture f;
    intro_testing::ShowRecorder recorder(f);
    // Every frame is filled with its own number; at the exit the screen must still show the
    // frame before the one that was waiting for its present.
    static int shown = -1, waiting = -1;
    // The screen is sampled as the exit path begins, because the mode is back to 3 by the end. One
    // byte stands for the whole frame, since each frame is filled with a single value.
    recorder.on_event = [](const intro_testing::RecordedEvent& e) {
        if (e.event != intro::ShowEvent::EXITING) return;
        shown = pc::physical(0xA0000)[0];
        waiting = intro::work_frame[0];
    };
    f.press_at(0.3, 0x01, 1.0);
    static bool returned = false;
    const int code = f.run([] {
        intro::load_image();
        intro_testing::install_test_clock();
        intro::set_video_mode(intro::VIDEO_MODE_GRAPHICS);
        // The bound of 100 only ends the loop if Esc fails to; returned would then be set and the
        // test would fail.
        for (int i = 1; i < 100; ++i) {
            std::memset(intro::work_frame, i, intro::WORK_FRAME_BYTES);
            intro::wait_step_present_vsync();
        }
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
    auto exit = recorder.find(intro::ShowEvent::EXITING);
    ASSERT_TRUE(exit);
    // The first wait that ends after the press is the last one.
    EXPECT_GT(exit->at, pc::from_seconds(0.3));
    EXPECT_LT(exit->at, pc::from_seconds(0.3 + 0.0782));
    // At least one frame must have been presented, or the comparison with the previous frame would
    // prove nothing.
    EXPECT_GT(waiting, 1);
    EXPECT_EQ(shown, waiting - 1);
    EXPECT_EQ(f.machine().vga().mode(), 3);
}

}  // namespace
