// Whole runs of the show, headless, on a machine with a clock at 1,024 interrupts a second:
// when each scene begins, what the files and buffers hold at the scene changes, and how the
// show ends — after scene 20, without the first caption, or on Esc in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "intro/areas.h"
#include "intro/files.h"
#include "intro/greetings.h"
#include "intro/intro_text_data.h"
#include "intro/palettes.h"
#include "intro/scenes.h"
#include "intro/stored_assets.h"
#include "platform/testing/machine_fixture.h"
#include "show_recorder.h"
#include "test_captions.h"
#include "test_clock.h"

namespace {

using intro::ShowEvent;
using intro_testing::caption_bytes;
using intro_testing::RecordedEvent;
using intro_testing::ShowRecorder;
using intro_testing::write_captions;
using pc::testing::MachineFixture;

constexpr uint8_t SCAN_ESC = 0x01;
constexpr double STEP_S = 80.0 / 1024.19;  // the test clock's step at divisor 1165

// The steps after the resynchronisation at which each scene begins.
constexpr std::array<int32_t, 21> SCENE_START_STEPS = {0,   0,   20,  21,  142, 174, 206,
                                                       226, 266, 282, 298, 332, 366, 400,
                                                       434, 468, 502, 536, 570, 586, 851};

std::string closing_line() {
    return std::string(reinterpret_cast<const char*>(intro_assets::closing_line),
                       intro_assets::closing_line_size);
}

void expect_closing_screen(MachineFixture& f) {
    EXPECT_EQ(f.machine().vga().mode(), 3);
    EXPECT_EQ(f.console(), closing_line() + "\r\n");
    const auto lines = f.text_lines();
    EXPECT_EQ(lines[0], closing_line());
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << i;
}

// True when every drawn pixel of the caption shows on screen at its place.
bool caption_on_screen(const intro::CaptionPicture& c, const std::vector<uint8_t>& bytes) {
    const uint8_t* screen = pc::physical(0xA0000);
    for (int y = 0; y < intro::CAPTION_HEIGHT; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint8_t b = bytes[y * c.width + x];
            if (b && screen[(intro::CAPTION_Y + y) * 320 + intro::CAPTION_X + x] != b) return false;
        }
    return true;
}

intro::Palette expected_ice() {
    intro::Palette ice{};
    for (int i = 0; i < 64; ++i) ice[3 * i + 2] = uint8_t(i);
    for (int i = 64; i < 128; ++i) {
        ice[3 * i] = ice[3 * i + 1] = uint8_t(i - 64);
        ice[3 * i + 2] = 63;
    }
    for (int i = 3 * 128; i < 3 * 200; ++i) ice[i] = 63;
    return ice;
}

// What the whole run found at the scene changes.
struct WholeShow {
    static inline MachineFixture* fixture = nullptr;
    static inline std::map<std::string, bool> checks;
};

void check(const std::string& name, bool ok) {
    WholeShow::checks[name] = ok;
}

void at_scene_start(const RecordedEvent& e) {
    if (e.event != ShowEvent::SCENE_STARTED) return;
    MachineFixture& f = *WholeShow::fixture;
    const auto& dac = f.machine().vga().dac();
    const uint8_t* screen = pc::physical(0xA0000);
    auto pixels_in = [screen](int low, int high) {
        return std::count_if(screen, screen + 64000,
                             [=](uint8_t p) { return p >= low && p <= high; });
    };
    // At a scene's start the screen still shows the last frame of the scene before.
    switch (e.scene) {
        case 4:
            // Nothing in the tunnel reaches 240: those are the spinning picture's colours.
            check("the picture spins in front of the tunnel", pixels_in(242, 255) > 200);
            break;
        case 5:
            check("faded to black before the zoom plane",
                  std::all_of(dac.begin(), dac.end(), [](uint8_t c) { return c == 0; }));
            break;
        case 6:
            check("swap file there until scene 6", f.drive().exists("fong.$$$"));
            break;
        case 9:
            // The zoom plane stays below 128; the reflection map's colours are the tube's.
            check("the tube flies over the plane", pixels_in(128, 189) > 2000);
            break;
        case 7:
            check("swap file gone after scene 6", !f.drive().exists("fong.$$$"));
            check("reflection map back in tex_small",
                  std::equal(intro::tex_small(), intro::tex_small() + 16384,
                             intro_assets::reflection_map));
            break;
        case 11:
        case 13:
        case 15:
        case 17: {
            const int file = (e.scene - 11) / 2;
            const auto bytes = caption_bytes(intro::CAPTIONS[file], file);
            check("caption " + std::to_string(file + 1) + " in overlay_buffer",
                  std::equal(bytes.begin(), bytes.end(), intro::overlay_buffer()));
            check("caption " + std::to_string(file + 1) + " on screen",
                  caption_on_screen(intro::CAPTIONS[file], bytes));
            break;
        }
        case 19:
            check("PAL_ICE in force for the greetings", dac == expected_ice());
            break;
        case 20:
            check("every greeting read", intro::overlay.greeting_cursor == 347);
            break;
        default:
            break;
    }
}

TEST(WholeShow, PlaysTwentyScenesIn896StepsAfterTheResync) {
    MachineFixture f;
    WholeShow::fixture = &f;
    WholeShow::checks.clear();
    write_captions(f, 0);
    ShowRecorder recorder(f);
    recorder.on_event = at_scene_start;
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);

    for (int scene = 1; scene <= intro::SCENE_COUNT; ++scene) {
        auto start = recorder.find(ShowEvent::SCENE_STARTED, scene);
        ASSERT_TRUE(start) << scene;
        EXPECT_EQ(recorder.target_steps(*start), SCENE_START_STEPS[scene]) << scene;
        // The frames keep to the clock: each scene begins on its step, not later.
        EXPECT_EQ(recorder.clock_steps(*start), SCENE_START_STEPS[scene]) << scene;
    }
    auto exit = recorder.find(ShowEvent::EXITING);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->scene, 20);
    EXPECT_EQ(recorder.target_steps(*exit), intro::SHOW_STEPS);
    EXPECT_EQ(recorder.clock_steps(*exit), intro::SHOW_STEPS);
    auto resync = recorder.find(ShowEvent::RESYNCHRONISED);
    EXPECT_NEAR(pc::to_seconds(exit->at - resync->at), 896 * STEP_S, STEP_S);

    for (const auto& [name, ok] : WholeShow::checks) EXPECT_TRUE(ok) << name;
    EXPECT_EQ(WholeShow::checks.size(), 16u);  // every checkpoint was reached
    expect_closing_screen(f);
    // The show deletes only its own swap file; the captions are the launcher's.
    EXPECT_EQ(f.drive().names(),
              (std::vector<std::string>{"t1rw.$$$", "t2rw.$$$", "t3rw.$$$", "t4rw.$$$"}));
}

TEST(WholeShow, WithoutTheFirstCaptionItEndsWhenSceneTenWouldBegin) {
    MachineFixture f;
    write_captions(f, 1);
    ShowRecorder recorder(f);
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);
    EXPECT_EQ(recorder.last_scene_started(), 10);
    auto exit = recorder.find(ShowEvent::EXITING);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->scene, 10);
    EXPECT_EQ(recorder.target_steps(*exit), 298);
    expect_closing_screen(f);
    EXPECT_FALSE(f.drive().exists("fong.$$$"));
}

// Whether the place of a caption on screen shows the captions' colour 192 anywhere (the
// zoom plane and the tube stay below it).
bool any_caption_pixel_in_place_of(const intro::CaptionPicture& c) {
    const uint8_t* screen = pc::physical(0xA0000);
    for (int y = 0; y < intro::CAPTION_HEIGHT; ++y)
        for (int x = 0; x < c.width; ++x)
            if (screen[(intro::CAPTION_Y + y) * 320 + intro::CAPTION_X + x] == 192) return true;
    return false;
}

// How a caption file can fail to be read: missing, or shorter than its picture.
enum class BadCaption { MISSING, SHORT };

void spoil_caption(MachineFixture& f, int file, BadCaption how) {
    const intro::CaptionPicture& c = intro::CAPTIONS[file];
    if (how == BadCaption::MISSING) {
        std::filesystem::remove(f.drive().path() / c.name);
        return;
    }
    std::vector<uint8_t> bytes = caption_bytes(c, file);
    bytes.resize(c.size_bytes / 2);
    f.drive().write(c.name, bytes);
}

class LaterCaption : public ::testing::TestWithParam<BadCaption> {};

TEST_P(LaterCaption, ThatCannotBeReadIsLeftOut) {
    MachineFixture f;
    write_captions(f, 0);
    spoil_caption(f, 1, GetParam());
    ShowRecorder recorder(f);
    static bool nothing_drawn = false;
    static bool nothing_on_screen = false;
    nothing_drawn = nothing_on_screen = false;
    // Esc once scene 13 has begun: the point is made. Scene 12 showed the second caption's
    // frames; neither its buffer nor the screen may hold the first caption's bytes.
    recorder.on_event = [](const RecordedEvent& e) {
        if (e.event == ShowEvent::SCENE_STARTED && e.scene == 13) {
            const uint8_t* o = intro::overlay_buffer();
            nothing_drawn =
                std::all_of(o, o + intro::CAPTIONS[1].size_bytes, [](uint8_t b) { return b == 0; });
            nothing_on_screen = !any_caption_pixel_in_place_of(intro::CAPTIONS[1]);
            WholeShow::fixture->press_at(pc::to_seconds(e.at) + 0.01, SCAN_ESC, 1.0);
        }
    };
    WholeShow::fixture = &f;
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);
    EXPECT_TRUE(nothing_drawn);
    EXPECT_TRUE(nothing_on_screen);
    EXPECT_EQ(recorder.last_scene_started(), 13);
}

INSTANTIATE_TEST_SUITE_P(Files, LaterCaption,
                         ::testing::Values(BadCaption::MISSING, BadCaption::SHORT),
                         [](const auto& param_info) {
                             return std::string(param_info.param == BadCaption::MISSING ? "Missing"
                                                                                        : "Short");
                         });

TEST(WholeShow, AShortFirstCaptionEndsTheShowLikeAMissingOne) {
    MachineFixture f;
    write_captions(f, 0);
    spoil_caption(f, 0, BadCaption::SHORT);
    ShowRecorder recorder(f);
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);
    EXPECT_EQ(recorder.last_scene_started(), 10);
    expect_closing_screen(f);
}

TEST(WholeShow, ASwapFileThatIsGoneBeforeSceneSixStillGivesTheTubeItsMap) {
    MachineFixture f;
    WholeShow::fixture = &f;
    write_captions(f, 0);
    ShowRecorder recorder(f);
    static bool map_in_place = false;
    recorder.on_event = [](const RecordedEvent& e) {
        if (e.event != ShowEvent::SCENE_STARTED) return;
        if (e.scene == 6) std::filesystem::remove(WholeShow::fixture->drive().path() / "fong.$$$");
        if (e.scene == 7) {
            map_in_place = std::equal(intro::tex_small(), intro::tex_small() + 16384,
                                      intro_assets::reflection_map);
            WholeShow::fixture->press_at(pc::to_seconds(e.at) + 0.01, SCAN_ESC, 1.0);
        }
    };
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);
    EXPECT_TRUE(map_in_place);
    EXPECT_EQ(recorder.last_scene_started(), 7);
}

TEST(WholeShow, ASwapFileThatCannotBeCreatedStillGivesTheTubeItsMap) {
    MachineFixture f;
    WholeShow::fixture = &f;
    write_captions(f, 0);
    // A directory of that name: the create fails, and nothing of the show touches it.
    std::filesystem::create_directory(f.drive().path() / "fong.$$$");
    ShowRecorder recorder(f);
    static bool map_in_place = false;
    recorder.on_event = [](const RecordedEvent& e) {
        if (e.event != ShowEvent::SCENE_STARTED || e.scene != 7) return;
        map_in_place = std::equal(intro::tex_small(), intro::tex_small() + 16384,
                                  intro_assets::reflection_map);
        WholeShow::fixture->press_at(pc::to_seconds(e.at) + 0.01, SCAN_ESC, 1.0);
    };
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);
    EXPECT_TRUE(map_in_place);
    EXPECT_TRUE(std::filesystem::is_directory(f.drive().path() / "fong.$$$"));
    expect_closing_screen(f);
}

struct EscCase {
    int scene;
    double steps_into_scene;  // when Esc goes down, counted from the scene's first step
};

class EscInAScene : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscInAScene, EndsTheShowAtTheNextPresent) {
    const EscCase c = GetParam();
    MachineFixture f;
    WholeShow::fixture = &f;
    write_captions(f, 0);
    ShowRecorder recorder(f);
    static double press_s = 0;
    static EscCase current;
    current = c;
    recorder.on_event = [](const RecordedEvent& e) {
        if (e.event == ShowEvent::SCENE_STARTED && e.scene == current.scene) {
            press_s = pc::to_seconds(e.at) + current.steps_into_scene * STEP_S;
            WholeShow::fixture->press_at(press_s, SCAN_ESC, 1.0);
        }
    };
    EXPECT_EQ(f.run(intro_testing::run_vexora_with_clock), 0);
    auto exit = recorder.find(ShowEvent::EXITING);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->scene, c.scene);
    EXPECT_EQ(recorder.last_scene_started(), c.scene);
    const double after_press_s = pc::to_seconds(exit->at) - press_s;
    EXPECT_GT(after_press_s, 0);
    EXPECT_LT(after_press_s, STEP_S + 0.001);
    expect_closing_screen(f);
    // However early the show ends, its swap file does not stay behind.
    EXPECT_EQ(f.drive().names(),
              (std::vector<std::string>{"t1rw.$$$", "t2rw.$$$", "t3rw.$$$", "t4rw.$$$"}));
}

INSTANTIATE_TEST_SUITE_P(Scenes, EscInAScene,
                         ::testing::Values(EscCase{1, 10.5}, EscCase{5, 16.5}, EscCase{12, 17.5},
                                           EscCase{19, 100.5}),
                         [](const auto& param_info) {
                             return "Scene" + std::to_string(param_info.param.scene);
                         });

}  // namespace
