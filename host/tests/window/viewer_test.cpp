// The window's own keys without a window: which key means what, where a seek lands, which
// keys a replay gives again, and the overlay and 4:3 pictures.
#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "host/core/options/options.h"
#include "host/core/pictures/picture_scale.h"
#include "host/core/viewer/controller.h"
#include "host/core/viewer/keys.h"
#include "host/core/viewer/overlay.h"
#include "host/native/viewer_session.h"

namespace pc {
namespace {

// One row of the key table. The name becomes the test's suffix, so gtest needs it unique and made
// of letters and digits.
struct KeyCase {
    const char* name;
    int scancode;
    // A mask of SDL modifier bits. Left and right Ctrl or Shift are separate bits, so rows use
    // both sides to show that either one counts.
    unsigned modifiers;
    // Empty when the viewer must not take the key, which leaves it for the machine.
    std::optional<ViewerKey> expected;
};

class ViewerKeyMapping : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewerKeyMapping, WindowKeyIsAViewerKeyOrTheMachines) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(viewer_key_for_sdl(c.scancode, c.modifiers), c.expected);
}

// Shift changes the meaning only of F3 and F4 here. With F5 it makes the key the machine's again,
// and so does Alt, so the mapping has to look at the whole modifier mask and not just test for
// Ctrl.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerKeyMapping,
    ::testing::Values(
        KeyCase{"PauseAlone", SDL_SCANCODE_PAUSE, 0, ViewerKey::PAUSE},
        KeyCase{"CtrlF1", SDL_SCANCODE_F1, KMOD_LCTRL, ViewerKey::PAUSE},
        KeyCase{"RightCtrlF2", SDL_SCANCODE_F2, KMOD_RCTRL, ViewerKey::FRAME_STEP},
        KeyCase{"CtrlF3", SDL_SCANCODE_F3, KMOD_LCTRL, ViewerKey::BACK},
        KeyCase{"CtrlF4", SDL_SCANCODE_F4, KMOD_LCTRL, ViewerKey::FORWARD},
        KeyCase{"CtrlShiftF3", SDL_SCANCODE_F3, KMOD_LCTRL | KMOD_LSHIFT, ViewerKey::BACK_LONG},
        KeyCase{"CtrlShiftF4", SDL_SCANCODE_F4, KMOD_RCTRL | KMOD_RSHIFT, ViewerKey::FORWARD_LONG},
        KeyCase{"CtrlF5", SDL_SCANCODE_F5, KMOD_LCTRL, ViewerKey::SCREENSHOT},
        KeyCase{"CtrlF6", SDL_SCANCODE_F6, KMOD_LCTRL, ViewerKey::RECORD_SOUND},
        KeyCase{"CtrlF7", SDL_SCANCODE_F7, KMOD_LCTRL, ViewerKey::RECORD_VIDEO},
        KeyCase{"CtrlF8", SDL_SCANCODE_F8, KMOD_LCTRL, ViewerKey::RESTART},
        KeyCase{"F5AloneIsTheMachines", SDL_SCANCODE_F5, 0, std::nullopt},
        KeyCase{"CtrlAltF5SwitchesConsoles", SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LALT, std::nullopt},
        KeyCase{"CtrlShiftF5IsTheMachines", SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT,
                std::nullopt},
        KeyCase{"CtrlAIsTheMachines", SDL_SCANCODE_A, KMOD_LCTRL, std::nullopt},
        KeyCase{"CtrlEscIsTheMachines", SDL_SCANCODE_ESCAPE, KMOD_LCTRL, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(ViewerKeys, EveryKeyHasAHelpLineInTheUsage) {
    const auto& help = viewer_key_help();
    // This holds only while RECORD_VIDEO is the last enumerator and the values run from zero
    // without gaps. A key added after it needs this line changed as well as a new help entry.
    EXPECT_EQ(help.size(), size_t(ViewerKey::RECORD_VIDEO) + 1);
    std::string usage = host_usage("prog");
    // Both texts must appear in the usage unbroken, so wrapping or rewording them there fails the
    // test.
    for (const ViewerKeyHelp& line : help) {
        EXPECT_NE(usage.find(line.keys), std::string::npos) << line.keys;
        EXPECT_NE(usage.find(line.what), std::string::npos) << line.what;
    }
}

struct ControllerCase {
    const char* name;
    ViewerKey key;
    bool paused;
    double now_seconds;
    ViewerCommand command;
    // Compared only when the command is SEEK; the zeros in other rows are fillers.
    double target_seconds;  // for seeks
};

class ViewerControllerKeys : public ::testing::TestWithParam<ControllerCase> {};

TEST_P(ViewerControllerKeys, KeyAsksForItsCommand) {
    const ControllerCase& c = GetParam();
    ViewerController controller;
    // The paused state has to be set before the key, because the same PAUSE key asks for PAUSE or
    // RESUME depending on it.
    controller.set_paused(c.paused);
    ViewerAction action = controller.on_key(c.key, from_seconds(c.now_seconds));
    EXPECT_EQ(action.command, c.command);
    if (c.command == ViewerCommand::SEEK) {
        EXPECT_EQ(action.target, from_seconds(c.target_seconds));
    }
}

// Short seeks move 5 seconds (12 to 7 or 17) and long ones 30 (40 to 10 or 70). Going back 5 from
// 3 would land at -2, so the target is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, ViewerControllerKeys,
    ::testing::Values(
        ControllerCase{"PauseWhileRunning", ViewerKey::PAUSE, false, 3, ViewerCommand::PAUSE, 0},
        ControllerCase{"PauseWhilePaused", ViewerKey::PAUSE, true, 3, ViewerCommand::RESUME, 0},
        ControllerCase{"Step", ViewerKey::FRAME_STEP, true, 3, ViewerCommand::STEP, 0},
        ControllerCase{"Back", ViewerKey::BACK, false, 12, ViewerCommand::SEEK, 7},
        ControllerCase{"BackNearTheStartStopsAtZero", ViewerKey::BACK, false, 3,
                       ViewerCommand::SEEK, 0},
        ControllerCase{"Forward", ViewerKey::FORWARD, true, 12, ViewerCommand::SEEK, 17},
        ControllerCase{"BackLong", ViewerKey::BACK_LONG, false, 40, ViewerCommand::SEEK, 10},
        ControllerCase{"ForwardLong", ViewerKey::FORWARD_LONG, false, 40, ViewerCommand::SEEK, 70},
        ControllerCase{"Restart", ViewerKey::RESTART, false, 40, ViewerCommand::RESTART, 0},
        ControllerCase{"Screenshot", ViewerKey::SCREENSHOT, true, 1, ViewerCommand::SCREENSHOT, 0},
        ControllerCase{"Sound", ViewerKey::RECORD_SOUND, false, 1, ViewerCommand::RECORD_SOUND, 0},
        ControllerCase{"Video", ViewerKey::RECORD_VIDEO, false, 1, ViewerCommand::RECORD_VIDEO, 0}),
    [](const ::testing::TestParamInfo<ControllerCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(ReplayPlan, KeepsTheKeysBeforeTheTargetAndRunsHeadlessToIt) {
    std::vector<KeyBatch> keys = {
        {PS_PER_SECOND, {0x1E}}, {2 * PS_PER_SECOND, {0x9E}}, {3 * PS_PER_SECOND, {0x01, 0x81}}};
    // The batch at exactly 2 s is dropped along with the one at 3 s: only keys strictly before the
    // target are given again. The last argument asks for a pause on arrival.
    ReplayPlan plan = replay_to(keys, 2 * PS_PER_SECOND, true);
    ASSERT_EQ(plan.keys.size(), 1u);
    EXPECT_EQ(plan.keys[0].codes, std::vector<uint8_t>{0x1E});
    EXPECT_EQ(plan.fast_to, 2 * PS_PER_SECOND);
    EXPECT_EQ(plan.pause_at, 2 * PS_PER_SECOND);

    // A target of zero has nothing before it, so there are no keys to give and no stretch to run
    // fast.
    ReplayPlan to_start = replay_to(keys, 0, false);
    EXPECT_TRUE(to_start.keys.empty());
    EXPECT_FALSE(to_start.fast_to);
    EXPECT_FALSE(to_start.pause_at);
}

TEST(OverlayLine, SaysWhatTheTimeAndTheScreen) {
    // The time is in picoseconds: 12.345678 s is cut to 12.345, not rounded up to 12.346.
    EXPECT_EQ(overlay_line("Paused", 12'345'678'000'000ull, screen_name(0x13)),
              "Paused  12.345 s  graphics 320x200");
    EXPECT_EQ(overlay_line("Frame", 0, screen_name(0x03)), "Frame  0.000 s  text 80x25");
    // A mode without a descriptive name falls back to its number in hex.
    EXPECT_EQ(screen_name(0x12), "mode 12h");
}

// Builds a picture row by row whose pixels tell their position: x=300, y=5 gives 5 << 8 | 44, or
// 0x00052C. The low byte repeats every 256 columns.
ScreenPicture gradient(int width, int height) {
    ScreenPicture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.rgb.push_back(uint32_t(y) << 8 | uint32_t(x & 255));
    return p;
}

TEST(Overlay, DoublesASmallPictureAndWritesTheLineOnADarkBandAtTheBottom) {
    ScreenPicture small = gradient(320, 200);
    // A flat grey without any white lets the checks below tell picture, band and text apart by
    // value alone.
    std::fill(small.rgb.begin(), small.rgb.end(), 0xC0C0C0u);
    ScreenPicture shown = with_overlay(small, "Paused");
    // Sizes are asserted, not just expected, because the lines below index pixels by them.
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 400);
    EXPECT_EQ(shown.rgb[0], 0xC0C0C0u);          // above the band: the picture, doubled
    // Row 380 is inside the band, which fills the last 24 rows, 376 to 399. Each channel drops
    // from 0xC0 to 0x30.
    EXPECT_EQ(shown.rgb[380 * 640], 0x303030u);  // the band: a quarter as bright
    auto white = std::count(shown.rgb.begin(), shown.rgb.end(), 0xFFFFFFu);
    EXPECT_GT(white, 6 * 10);  // six glyphs' worth of lit pixels
    // Six cells of 8 by 16 hold 768 pixels, so solid blocks in place of letters would fail.
    EXPECT_LT(white, 6 * 8 * 16);
    // All text lies in the band.
    for (size_t i = 0; i < size_t(400 - 24) * 640; ++i) ASSERT_NE(shown.rgb[i], 0xFFFFFFu);
}

TEST(Overlay, AnEmptyLineLeavesTheTextScreenAsItIs) {
    ScreenPicture text = gradient(640, 400);
    // With no text there must be no darkened band either, and a picture already 640 wide is not
    // doubled.
    EXPECT_EQ(with_overlay(text, "").rgb, text.rgb);
}

TEST(PictureAt4By3, IsTheAspectScalersPicture) {
    // Both sizes must come out as 640x480: the small one grows 2 times across and 2.4 times down,
    // the large one only 1.2 times down.
    for (ScreenPicture source : {gradient(320, 200), gradient(640, 400)}) {
        ScreenPicture wide = picture_at_4_3(source);
        ASSERT_EQ(wide.width, 640);
        ASSERT_EQ(wide.height, 480);
        EXPECT_EQ(wide.rgb, scale_picture(source, ASPECT_WIDTH, ASPECT_HEIGHT).rgb);
        // The top left pixel lies wholly within the source's first pixel.
        EXPECT_EQ(wide.rgb[0], source.rgb[0]);
    }
    // An empty picture has to stay empty instead of being stretched to 640 from no pixels.
    EXPECT_EQ(picture_at_4_3(ScreenPicture{}).width, 0);
}

}  // namespace
}  // namespace pc
