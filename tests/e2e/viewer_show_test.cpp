// The window's seeks on the whole show, with a scripted window and no display: starting at an
// instant, going back and going forward each land on the picture that an uninterrupted run
// shows at that instant.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "apps/menu_hint.h"
#include "launcher/launcher.h"
#include "host/native/run_host.h"
#include "host/core/testing/read_png.h"
#include "host/core/testing/scripted_window.h"
#include "host/native/viewer_session.h"
#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::PS_PER_SECOND;
using pc::ScreenPicture;
using pc::ViewerKey;
using pc::VirtualTime;
using pc::testing::read_png;
using pc::testing::ScriptedWindow;
using pc::testing::TempDrive;

class ViewerShow : public ::testing::Test {
  protected:
    TempDrive drive, shots;

    void SetUp() override { fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat"); }

    // The launcher with the menu answered for the Sound Blaster Pro, seen through `window`.
    int run(ScriptedWindow& window, std::vector<std::string> extra, pc::ReplayPlan first,
            bool answered = true) {
        std::vector<std::string> all{"launcher", "--drive", drive.path().string()};
        if (answered) all.insert(all.end(), {"--keys", "2251"});
        all.insert(all.end(), extra.begin(), extra.end());
        pc::OptionsResult parsed = pc::parse_host_options(all);
        EXPECT_TRUE(parsed.options) << parsed.error;
        pc::MachineSettings settings = pc::machine_settings(*parsed.options);
        settings.real_time = false;  // the script's window is looked at on every pace
        pc::ViewerSession viewer(shots.path());
        viewer.set_hint(apps::MENU_QUESTION, apps::MENU_ANSWERS);
        pc::HostDevices devices{&window, nullptr, nullptr, nullptr, &viewer};
        ::testing::internal::CaptureStdout();  // the menu's text
        int code = pc::run_session(settings, *parsed.options, devices,
                                   {"launcher", "0", launcher::launcher_main}, std::move(first));
        ::testing::internal::GetCapturedStdout();
        return code;
    }
};

TEST_F(ViewerShow, StartBackAndForwardLandOnTheUninterruptedRunsPictures) {
    // The seeks go 5 s back, from 25 to 20, and then 30 s forward, from 20 to 50. All three
    // instants are whole seconds because the screenshot names divide by PS_PER_SECOND, which would
    // drop a fraction.
    const VirtualTime start = 25 * PS_PER_SECOND, back = 20 * PS_PER_SECOND,
                      forward = 50 * PS_PER_SECOND;
    // The uninterrupted run, closed once it has passed the last instant.
    ScriptedWindow plain([&](ScriptedWindow& w, const ScriptedWindow::Look& look, auto&, auto&) {
        // The extra second keeps the window open past the screenshot due at 50 s.
        if (look.now > forward + PS_PER_SECOND) w.close();
    });
    std::vector<std::string> shots_at;
    // For 20 s this adds --screenshot and then 20= followed by the path of 20.png in shots.
    for (VirtualTime t : {back, start, forward})
        shots_at.insert(
            shots_at.end(),
            {"--screenshot",
             std::to_string(t / PS_PER_SECOND) + "=" +
                 (shots.path() / (std::to_string(t / PS_PER_SECOND) + ".png")).string()});
    EXPECT_EQ(run(plain, shots_at, {}), pc::EXIT_WINDOW_CLOSED);

    std::vector<std::pair<VirtualTime, ScreenPicture>> landed;
    ScriptedWindow seeking([&](ScriptedWindow& w, const ScriptedWindow::Look& look,
                               std::vector<ViewerKey>& keys, auto&) {
        // Only a standing picture counts as a landing. The number of landings so far picks the
        // next step, so the test relies on one such call per landing.
        if (!look.standing_still) return;
        landed.push_back({look.now, w.shown});
        if (landed.size() == 1) keys.push_back(ViewerKey::BACK);
        if (landed.size() == 2) keys.push_back(ViewerKey::FORWARD_LONG);
        if (landed.size() == 3) w.close();
    });
    pc::ReplayPlan first;
    // Running fast to 25 s and pausing there gives the first landing without a key.
    first.fast_to = start;
    first.pause_at = start;
    EXPECT_EQ(run(seeking, {}, first), pc::EXIT_WINDOW_CLOSED);

    // A wrong count stops the test here, as the loop below indexes the three entries of expected.
    ASSERT_EQ(landed.size(), 3u);
    const VirtualTime expected[] = {start, back, forward};
    for (size_t i = 0; i < landed.size(); ++i) {
        EXPECT_EQ(landed[i].first, expected[i]);
        ScreenPicture reference;
        ASSERT_TRUE(read_png(shots.path() / (std::to_string(expected[i] / PS_PER_SECOND) + ".png"),
                             reference));
        EXPECT_EQ(landed[i].second.width, reference.width);
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints the instant and not two
        // whole pixel buffers.
        EXPECT_TRUE(landed[i].second.rgb == reference.rgb) << "at " << expected[i] / PS_PER_SECOND;
    }
}

// The launcher's own menu brings up the answers that give each card.
TEST_F(ViewerShow, TheMenuShowsTheAnswersOfEachCard) {
    std::string said;
    ScriptedWindow window([&](ScriptedWindow& w, const ScriptedWindow::Look& look, auto&, auto&) {
        if (look.now < PS_PER_SECOND / 2) return;
        said = w.shown_overlay;
        w.close();
    });
    EXPECT_EQ(run(window, {}, {}, false), pc::EXIT_WINDOW_CLOSED);
    EXPECT_EQ(said, apps::MENU_ANSWERS);
}

}  // namespace
