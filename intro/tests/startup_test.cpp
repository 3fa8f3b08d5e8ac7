// vexora's start-up as a person sees it: black, the logo glowing up in the middle rows, and
// Esc held during the fade ending the show at the first frame after the resynchronisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "intro/areas.h"
#include "intro/display.h"
#include "intro/intro_text_data.h"
#include "intro/palettes.h"
#include "intro/stored_assets.h"
#include "intro/timeline.h"
#include "platform/testing/machine_fixture.h"
#include "show_recorder.h"
#include "test_clock.h"

namespace {

using intro::ShowEvent;
using intro_testing::RecordedEvent;
using intro_testing::ShowRecorder;
using pc::testing::MachineFixture;

constexpr uint8_t SCAN_ESC = 0x01;

int red(uint32_t rgb) {
    return int(rgb >> 16);
}

TEST(Image, PlacesTheStoredDataInItsAreas) {
    ASSERT_EQ(intro_assets::picture_texture_size, 16384u);
    ASSERT_EQ(intro_assets::reflection_map_size, 16384u);
    ASSERT_EQ(intro_assets::logo_runs_size, 804u);
    ASSERT_EQ(intro_assets::closing_line_size, 58u);
    intro::load_image();
    const uint8_t* b = intro::tex_b;
    EXPECT_TRUE(std::equal(b + 22766, b + 22766 + 16384, intro_assets::picture_texture));
    EXPECT_TRUE(std::equal(b + 39150, b + 39150 + 16384, intro_assets::reflection_map));
    EXPECT_TRUE(std::all_of(b, b + 22766, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(b + 39150 + 16384, b + 65536, [](uint8_t v) { return v == 0; }));
    const uint8_t* small = intro::tex_small();
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(std::equal(small + 1, small + 805, intro_assets::logo_runs));
    EXPECT_TRUE(std::all_of(small + 805, small + 16384, [](uint8_t v) { return v == 0; }));
    const std::string printed(intro::scene_data.closing_line, 61);
    EXPECT_EQ(printed,
              std::string(reinterpret_cast<const char*>(intro_assets::closing_line), 58) + "\r\n$");
    EXPECT_EQ(printed.find('$'), 60u);  // nothing of the line itself ends the print early
    EXPECT_EQ(intro::IMAGE_BYTES, 19'760u + 65'536 + 64'000 + 65'536 + 65'536 + 9'813);
}

TEST(StartUp, BlackAtFirstThenThePartlyLitLogoInTheMiddleRows) {
    MachineFixture f;
    ShowRecorder recorder(f);
    f.capture_at(0.05);
    f.capture_at(1.0);
    // Esc held from the middle of the fade ends the show right after the start-up.
    f.press_at(1.2, SCAN_ESC, 3.0);
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);

    ASSERT_EQ(f.captures().size(), 2u);
    const pc::ScreenPicture& early = f.captures().at(0.05);
    ASSERT_EQ(early.width, 320);
    EXPECT_TRUE(std::all_of(early.rgb.begin(), early.rgb.end(), [](uint32_t p) { return p == 0; }));

    const pc::ScreenPicture& glow = f.captures().at(1.0);
    ASSERT_EQ(glow.width, 320);
    int lit = 0, brightest = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = glow.rgb[y * 320 + x];
            if (p == 0) continue;
            ASSERT_GE(y, intro::LOGO_Y) << x << "," << y;
            ASSERT_LT(y, intro::LOGO_Y + intro::LOGO_CANVAS_HEIGHT) << x << "," << y;
            ++lit;
            brightest = std::max(brightest, red(p));
        }
    EXPECT_GT(lit, 2000);
    // Half way up the fade: red, but far from the full red of the finished logo.
    EXPECT_GT(brightest, 60);
    EXPECT_LT(brightest, 200);
}

TEST(StartUp, LeavesTheLogoOnScreenInFireColoursAndTheSwapFileWritten) {
    MachineFixture f;
    ShowRecorder recorder(f);
    static bool logo_on_screen = false, dac_is_fire = false, swap_file_holds_map = false;
    static MachineFixture* fixture = &f;
    recorder.on_event = [](const RecordedEvent& e) {
        if (e.event != ShowEvent::RESYNCHRONISED) return;
        const uint8_t* screen = pc::physical(0xA0000);
        const uint8_t* canvas = intro::logo_canvas();
        logo_on_screen = true;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int cx = x - intro::LOGO_X, cy = y - intro::LOGO_Y;
                const bool inside = cx >= 0 && cx < intro::LOGO_CANVAS_WIDTH && cy >= 0 &&
                                    cy < intro::LOGO_CANVAS_HEIGHT;
                const uint8_t expected = inside ? canvas[cy * intro::LOGO_CANVAS_WIDTH + cx] : 0;
                if (screen[y * 320 + x] != expected) logo_on_screen = false;
            }
        dac_is_fire = fixture->machine().vga().dac() == intro::PAL_FIRE;
        const auto swap = fixture->drive().read("fong.$$$");
        swap_file_holds_map = swap.size() == 16384 &&
                              std::equal(swap.begin(), swap.end(), intro_assets::reflection_map);
    };
    f.press_at(0.5, SCAN_ESC, 3.0);
    f.run(intro_testing::run_vexora_with_clock);
    EXPECT_TRUE(logo_on_screen);
    EXPECT_TRUE(dac_is_fire);
    EXPECT_TRUE(swap_file_holds_map);
}

TEST(StartUp, EscHeldDuringTheFadeEndsTheShowAtTheFirstFrameAfterTheResync) {
    MachineFixture f;
    ShowRecorder recorder(f);
    f.press_at(0.4, SCAN_ESC, 5.0);
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);

    auto resync = recorder.find(ShowEvent::RESYNCHRONISED);
    auto exit = recorder.find(ShowEvent::EXITING);
    ASSERT_TRUE(resync && exit);
    // 128 retraces after the first step: the clock ran on by more than 20 steps meanwhile.
    EXPECT_GT(resync->clock_target, 20);
    EXPECT_EQ(exit->scene, 1);
    EXPECT_EQ(recorder.last_scene_started(), 1);
    // That one wait still lasted until the clock moved once more.
    EXPECT_EQ(recorder.target_steps(*exit), 1);
    EXPECT_EQ(recorder.clock_steps(*exit), 1);
    EXPECT_GT(exit->at, resync->at);

    // Text mode with the closing line alone.
    EXPECT_EQ(f.machine().vga().mode(), 3);
    const std::string closing(reinterpret_cast<const char*>(intro_assets::closing_line),
                              intro_assets::closing_line_size);
    EXPECT_EQ(f.console(), closing + "\r\n");
    const auto lines = f.text_lines();
    EXPECT_EQ(lines[0], closing);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << i;
}

TEST(StartUp, EscStillEndsTheShowWhenTheClockNeverMoves) {
    MachineFixture f;
    ShowRecorder recorder(f);
    f.press_at(3.0, SCAN_ESC, 5.0);
    // No clock writer at all: the first wait can never see a positive clock.
    const int code = f.run([] {
        pc::out8(0x21, uint8_t(pc::in8(0x21) | 0x02));  // the keyboard interrupt masked
        intro::vexora_main();
    });
    EXPECT_EQ(code, 0);
    auto exit = recorder.find(ShowEvent::EXITING);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(recorder.find(ShowEvent::RESYNCHRONISED));
    EXPECT_GT(exit->at, pc::from_seconds(3.0));
    EXPECT_EQ(f.machine().vga().mode(), 3);
    EXPECT_EQ(f.text_lines()[0],
              std::string(reinterpret_cast<const char*>(intro_assets::closing_line),
                          intro_assets::closing_line_size));
}

}  // namespace
