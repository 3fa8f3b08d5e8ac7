// The window's own keys driving whole runs, through a scripted window and no display: pause,
// frame step, seeks by replay, screenshots, sound recording, --start-at and --pause-at. Each
// result is compared with a plain run's --screenshot at the same instant.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "host/native/run_host.h"
#include "host/core/testing/read_png.h"
#include "host/core/testing/scripted_window.h"
#include "host/core/viewer/overlay.h"
#include "host/native/video/video_recorder.h"
#include "host/native/viewer_session.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"
#include "platform/testing/media_probe.h"
#include "platform/chips/vga.h"

namespace pc {
namespace {

using testing::read_png;

namespace fs = std::filesystem;
using testing::ScriptedWindow;
using Look = ScriptedWindow::Look;

// Long enough for a forward seek of 5 s from 1.5 s to land inside the run, and short enough for
// the same seek from 6.5 s to go past its end.
constexpr VirtualTime RUN_LENGTH = 9 * PS_PER_SECOND;

// A new picture at every retrace, coloured by the time and by the keys read so far, so that
// a picture tells both the instant and the keys that came before it.
uint8_t key_sum = 0;
// Draws from nothing but virtual time and the key codes read, so two runs with the same keys at
// the same instants give the same pixels. The comparisons with reference runs below rest on this.
void pictures_of_time_and_keys() {
    // The sum outlives a run, and one test runs the program several times in the same process.
    // Without the reset, codes from an earlier run would colour the next one.
    key_sum = 0;
    bios_set_video_mode(0x13);
    uint8_t* screen = physical(Vga::GRAPHICS_ADDRESS);
    bool in_retrace = false;
    while (Machine::current().now() < RUN_LENGTH) {
        if (in8(0x64) & 1) key_sum = uint8_t(key_sum + in8(0x60));
        bool retrace = in8(0x3DA) & 8;
        // Draws when the retrace begins and not again while it lasts, so each scanned picture
        // holds a single time. The flag from the previous round tells the start apart from the
        // rest.
        if (retrace && !in_retrace) {
            auto ms = uint32_t(Machine::current().now() / PS_PER_MS);
            for (uint32_t y = 0; y < 200; ++y)
                std::memset(screen + y * 320, uint8_t(y + ms + key_sum), 320);
        }
        in_retrace = retrace;
    }
}

// Reads in binary mode so that files can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The twelve decimals are whole picoseconds, so the option names the very instant a look reported:
// 1.5 s becomes "1.500000000000". Rounding to fewer digits could pick the picture on the other
// side of a retrace.
std::string seconds_option(VirtualTime t) {
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%012llu",
                  static_cast<unsigned long long>(t / PS_PER_SECOND),
                  static_cast<unsigned long long>(t % PS_PER_SECOND));
    return text;
}

// A script as steps taken in order: each waits for its moment, acts once, and the next
// one waits for the next look. A paused run with no steps left closes the window.
struct Step {
    // Asked at every look until it says yes; the step then acts during that same look.
    std::function<bool(const Look&)> when;
    std::function<void(ScriptedWindow&, const Look&, std::vector<ViewerKey>&,
                       std::vector<uint8_t>&)>
        act;
};

// Turns the steps into a script that takes at most one step per look. A step can therefore count
// on the window having dealt with the keys of the step before it.
ScriptedWindow::Script in_order(std::vector<Step> steps) {
    // The counters are shared through pointers because a std::function may be copied and the
    // lambda's own captures are constant; every copy then sees the same progress.
    auto next = std::make_shared<size_t>(0);
    auto standing_looks = std::make_shared<int>(0);
    return [steps = std::move(steps), next, standing_looks](
               ScriptedWindow& window, const Look& look, std::vector<ViewerKey>& keys,
               std::vector<uint8_t>& codes) {
        // Counts the standing looks of the whole script, not those of one step. A step whose
        // moment does not come during a pause would otherwise hang the test; closing the window
        // ends the run, and the checks after it fail.
        if (look.standing_still && ++*standing_looks > 1000) window.close();  // a stuck script
        if (*next < steps.size()) {
            // The index moves on before the step acts, so no step acts twice.
            if (steps[*next].when(look)) steps[(*next)++].act(window, look, keys, codes);
        } else if (look.standing_still) {
            // A paused run would stand still for good once the script has nothing more to press. A
            // running one is left alone and goes on to the program's end.
            window.close();
        }
    };
}

// Holds for a running show alone, so running_from(0) after a pause or a restart means the first
// look at which time moves again.
auto running_from(double seconds) {
    return [at = from_seconds(seconds)](const Look& look) {
        return !look.standing_still && look.now >= at;
    };
}
bool standing(const Look& look) {
    return look.standing_still;
}
// The key goes to the viewer, not to the program, whose scan codes travel in the separate list of
// codes.
auto press(ViewerKey key) {
    return [key](ScriptedWindow&, const Look&, std::vector<ViewerKey>& keys,
                 std::vector<uint8_t>&) { keys.push_back(key); };
}
// The A key pressed and let go: the program adds both codes to its colours.
auto type_a() {
    return [](ScriptedWindow&, const Look&, std::vector<ViewerKey>&, std::vector<uint8_t>& codes) {
        // A press and its release together add 0x1E + 0x9E = 188 to the sum, so a picture from
        // after the key differs in every row from one of the same instant without it.
        codes.insert(codes.end(), {0x1E, 0x9E});
    };
}

// Runs whole sessions with a scripted window in place of a display. Tests compare what that window
// showed with a reference run of the same program, so both go through the same run method.
class ViewerRun : public ::testing::Test {
  protected:
    // The program's drive and the directory for shots and recordings are kept apart, so that a
    // test can list exactly what the viewer saved.
    testing::TempDrive drive, shots;

    int run(ScriptedWindow& window, std::vector<std::string> arguments = {},
            ReplayPlan first = {}, void (*program)() = pictures_of_time_and_keys,
            const std::function<void(ViewerSession&)>& prepare = {}) {
        std::vector<std::string> all{"prog", "--drive", drive.path().string()};
        // The default directory is added when the test did not name one itself, so the option is
        // not given twice.
        if (std::find(arguments.begin(), arguments.end(), "--shot-dir") == arguments.end())
            all.insert(all.end(), {"--shot-dir", shots.path().string()});
        all.insert(all.end(), arguments.begin(), arguments.end());
        OptionsResult parsed = parse_host_options(all);
        // ASSERT cannot be used in a function that returns a value, so a refused option is
        // recorded here, and -1 then fails the caller's check of the status.
        EXPECT_TRUE(parsed.options) << parsed.error;
        if (!parsed.options) return -1;
        MachineSettings settings = machine_settings(*parsed.options);
        settings.real_time = false;  // the script's looks come at every virtual millisecond
        ViewerSession viewer(parsed.options->shot_dir);
        // The last chance to set hints or tags: the viewer exists by now and the session has not
        // begun.
        if (prepare) prepare(viewer);
        // Just the window and the viewer are supplied. Both outlive the call to run_session, which
        // uses them through these pointers.
        HostDevices devices{&window, nullptr, nullptr, nullptr, &viewer};
        return run_session(settings, *parsed.options, devices, {"prog", "0", program},
                           std::move(first));
    }

    // What --screenshot shows at `at` in a run without viewer keys, with the A key typed at
    // one second when `with_key`.
    // The PNG file's bytes that --screenshot (plus `more` options) writes at `at`.
    std::string screenshot_file_at(VirtualTime at, bool with_key,
                                   std::vector<std::string> more = {}) {
        // With the key asked for, the reference types A at its first look from one second on, just
        // as the tested run does. Both programs thus read the codes at the same virtual time.
        std::vector<Step> steps;
        if (with_key) steps.push_back({running_from(1.0), type_a()});
        ScriptedWindow window(in_order(std::move(steps)));
        // The file goes into the same directory as the viewer's own shots, so it is removed again
        // before a test lists or counts what is there.
        fs::path file = shots.path() / "reference.png";
        std::vector<std::string> arguments{"--screenshot",
                                           seconds_option(at) + "=" + file.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        EXPECT_EQ(run(window, arguments), 0);
        std::string bytes = file_bytes(file);
        fs::remove(file);
        return bytes;
    }
    // The same reference run, but decoded and without an aspect option, so the picture has the
    // machine's own size and can be compared with what the window was given.
    ScreenPicture screenshot_at(VirtualTime at, bool with_key) {
        std::vector<Step> steps;
        if (with_key) steps.push_back({running_from(1.0), type_a()});
        ScriptedWindow window(in_order(std::move(steps)));
        fs::path file = shots.path() / "reference.png";
        EXPECT_EQ(run(window, {"--screenshot", seconds_option(at) + "=" + file.string()}), 0);
        ScreenPicture picture;
        EXPECT_TRUE(read_png(file, picture));
        fs::remove(file);
        return picture;
    }
};

TEST_F(ViewerRun, VirtualTimeStandsStillWhilePausedAndGoesOnAfter) {
    std::vector<VirtualTime> paused_at;
    VirtualTime resumed_at = 0;
    ScreenPicture paused_picture;
    // Notes the time and the picture at each of four looks; the equal times show that virtual time
    // does not move between them.
    auto note = [&](ScriptedWindow& w, const Look& look, std::vector<ViewerKey>&,
                    std::vector<uint8_t>&) {
        paused_at.push_back(look.now);
        paused_picture = w.shown;
    };
    ScriptedWindow window(in_order({
        {running_from(1.0), press(ViewerKey::PAUSE)},
        {standing, note},
        {standing, note},
        {standing, note},
        {standing, note},
        {standing, press(ViewerKey::PAUSE)},
        {running_from(0),
         [&](ScriptedWindow&, const Look& look, auto&, auto&) { resumed_at = look.now; }},
    }));
    EXPECT_EQ(run(window), 0);
    ASSERT_EQ(paused_at.size(), 4u);
    for (VirtualTime t : paused_at) EXPECT_EQ(t, paused_at[0]);
    EXPECT_GE(paused_at[0], PS_PER_SECOND);
    // The script looks at every virtual millisecond, so the pause takes hold within 2 ms of the
    // one second asked for.
    EXPECT_LT(paused_at[0], PS_PER_SECOND + 2 * PS_PER_MS);
    EXPECT_GT(resumed_at, paused_at[0]);
    // The reference is taken at the noted instant rather than at one second, since a retrace may
    // lie between the two.
    EXPECT_EQ(paused_picture.rgb, screenshot_at(paused_at[0], false).rgb);
}

TEST_F(ViewerRun, FrameStepMovesByExactlyOnePicture) {
    std::vector<VirtualTime> at;
    std::vector<ScreenPicture> shown;
    auto note_and_step = [&](ScriptedWindow& w, const Look& look, std::vector<ViewerKey>& keys,
                             std::vector<uint8_t>&) {
        // What is noted here is the result of the step before, because the new step takes effect
        // after this look. The first entry is therefore the pause itself and the other two are the
        // steps.
        at.push_back(look.now);
        shown.push_back(w.shown);
        keys.push_back(ViewerKey::FRAME_STEP);
    };
    ScriptedWindow window(in_order({
        {running_from(1.0), press(ViewerKey::PAUSE)},
        {standing, note_and_step},
        {standing, note_and_step},
        {standing, note_and_step},
        {standing, press(ViewerKey::PAUSE)},
    }));
    EXPECT_EQ(run(window), 0);
    ASSERT_EQ(at.size(), 3u);
    // Declared after the run, this machine stays at power-on and serves as a table of retrace
    // times, which are the same for every fresh machine.
    Machine clock;  // the retrace times of a fresh machine
    EXPECT_EQ(at[1], clock.vga().next_retrace_start(at[0]));
    // The first step ended exactly at a retrace, so the search for the next one starts a
    // picosecond later; otherwise it could find the same one again.
    EXPECT_EQ(at[2], clock.vga().next_retrace_start(at[1] + 1));
    EXPECT_NE(shown[1].rgb, shown[2].rgb);
    // Each step shows the picture that retrace scanned, as --screenshot does just after it.
    for (size_t i : {1u, 2u})
        EXPECT_EQ(shown[i].rgb, screenshot_at(at[i] + PS_PER_MS, false).rgb) << "step " << i;
}

struct SeekCase {
    const char* name;
    ViewerKey key;
    // The moment at which the run is paused for the seek; the seek key itself follows while it
    // stands still.
    double press_seconds;
    // Signed whole seconds, negative for a seek back.
    int64_t offset_seconds;
};

class ViewerSeek : public ViewerRun, public ::testing::WithParamInterface<SeekCase> {};

// Pauses, seeks from the standstill and compares the arrival with a reference run in which the key
// was typed too. After a seek back the program has been run again from power-on, so equal pictures
// mean that the typed key was given again at its old time.
TEST_P(ViewerSeek, TheScreenAfterASeekIsTheScreenshotAtItsTarget) {
    const SeekCase& c = GetParam();
    VirtualTime pressed_at = 0, arrived_at = 0;
    ScreenPicture arrived;
    std::string overlay;
    ScriptedWindow window(in_order({
        {running_from(1.0), type_a()},
        {running_from(c.press_seconds), press(ViewerKey::PAUSE)},
        {standing,
         [&](ScriptedWindow&, const Look& look, std::vector<ViewerKey>& keys, auto&) {
             pressed_at = look.now;
             keys.push_back(c.key);
         }},
        {[&](const Look& look) { return look.standing_still && look.now != pressed_at; },
         [&](ScriptedWindow& w, const Look& look, std::vector<ViewerKey>& keys, auto&) {
             arrived_at = look.now;
             arrived = w.shown;
             overlay = w.shown_overlay;
             keys.push_back(ViewerKey::PAUSE);
         }},
    }));
    EXPECT_EQ(run(window), 0);
    // Both times are made signed before the subtraction, because a seek back gives a negative
    // difference.
    EXPECT_EQ(int64_t(arrived_at) - int64_t(pressed_at), c.offset_seconds * int64_t(PS_PER_SECOND));
    // The key falls at about 1 s. Seeking back from 7.5 s lands at 2.5 s, where its colours must
    // show; from 5.5 s it lands at 0.5 s, where they must not show yet. The reference types the
    // key in every case and is right for both.
    EXPECT_EQ(arrived.rgb, screenshot_at(arrived_at, true).rgb);
    EXPECT_EQ(overlay.rfind("At " + seconds_text(arrived_at), 0), 0u) << overlay;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerSeek,
    ::testing::Values(SeekCase{"BackOverTheTypedKey", ViewerKey::BACK, 7.5, -5},
                      SeekCase{"BackBeforeTheTypedKey", ViewerKey::BACK, 5.5, -5},
                      SeekCase{"Forward", ViewerKey::FORWARD, 1.5, 5}),
    [](const ::testing::TestParamInfo<SeekCase>& param_info) {
        // Names each case in the test list by its own word instead of a number. Googletest accepts
        // just letters, digits and underscores there.
        return std::string(param_info.param.name);
    });

TEST_F(ViewerRun, ScreenshotKeyWritesThePictureAt4By3WithoutTheOverlay) {
    VirtualTime at = 0;
    std::string said;
    ScriptedWindow window(in_order({
        {running_from(1.5), press(ViewerKey::PAUSE)},
        {standing,
         [&](ScriptedWindow&, const Look& look, std::vector<ViewerKey>& keys, auto&) {
             at = look.now;
             keys.push_back(ViewerKey::SCREENSHOT);
         }},
        {standing,
         [&](ScriptedWindow& w, const Look&, std::vector<ViewerKey>& keys, auto&) {
             // The message of the first shot is on the screen when the second is asked for, at the
             // same standing instant. The second file must equal the first, which shows that the
             // overlay stays out of saved pictures.
             said = w.shown_overlay;
             keys.push_back(ViewerKey::SCREENSHOT);
         }},
        {standing, press(ViewerKey::PAUSE)},
    }));
    EXPECT_EQ(run(window), 0);
    EXPECT_EQ(said.rfind("Saved shot-0001.png", 0), 0u) << said;
    ScreenPicture first, second;
    ASSERT_TRUE(read_png(shots.path() / "shot-0001.png", first));
    ASSERT_TRUE(read_png(shots.path() / "shot-0002.png", second));
    // The 320 x 200 picture is saved at 4:3, the shape it had on a monitor, and comes out as 640 x
    // 480.
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    EXPECT_EQ(second.rgb, first.rgb);
    // The very file --screenshot writes with --aspect 4:3 at that instant.
    EXPECT_EQ(file_bytes(shots.path() / "shot-0001.png"),
              screenshot_file_at(at, false, {"--aspect", "4:3"}));
}

TEST_F(ViewerRun, StartAtRunsHeadlessToItsInstantAndPauseAtStandsStillThere) {
    VirtualTime paused_at = 0;
    // Starts at -1, a count no window can report, so a script step that did not run fails the
    // test.
    int presents_before = -1;
    ScreenPicture shown;
    ScriptedWindow window(in_order({
        {standing,
         [&](ScriptedWindow& w, const Look& look, std::vector<ViewerKey>& keys, auto&) {
             paused_at = look.now;
             // One present by then means that the picture of the arrival was the first the window
             // got; the three seconds before it ran without showing any.
             presents_before = w.presents;
             shown = w.shown;
             keys.push_back(ViewerKey::PAUSE);
         }},
    }));
    ReplayPlan first;
    // With both times the same, the headless stretch ends in the pause, and no time passes between
    // them.
    first.fast_to = 3 * PS_PER_SECOND;
    first.pause_at = 3 * PS_PER_SECOND;
    EXPECT_EQ(run(window, {}, first), 0);
    EXPECT_EQ(paused_at, 3 * PS_PER_SECOND);
    EXPECT_EQ(presents_before, 1) << "nothing is shown on the way";
    EXPECT_EQ(shown.rgb, screenshot_at(3 * PS_PER_SECOND, false).rgb);
}

TEST_F(ViewerRun, PauseAtAloneStandsStillAtItsExactInstant) {
    VirtualTime paused_at = 0;
    ScriptedWindow window(in_order({
        {standing,
         [&](ScriptedWindow&, const Look& look, std::vector<ViewerKey>& keys, auto&) {
             paused_at = look.now;
             keys.push_back(ViewerKey::PAUSE);
         }},
    }));
    ReplayPlan first;
    // No fast_to here, so the show runs in the window from the start. The pause must hit 2.5 s
    // exactly rather than the next look after it.
    first.pause_at = 2'500 * PS_PER_MS;
    EXPECT_EQ(run(window, {}, first), 0);
    EXPECT_EQ(paused_at, 2'500 * PS_PER_MS);
}

TEST_F(ViewerRun, RestartPowersOnAgainAndSeekingPastTheEndEndsTheRun) {
    // Starts at the run's length, so the check below fails if the step that notes the time is not
    // reached.
    VirtualTime after_restart = RUN_LENGTH;
    ScriptedWindow window(in_order({
        {running_from(2.0), press(ViewerKey::RESTART)},
        {running_from(0),
         [&](ScriptedWindow&, const Look& look, auto&, auto&) { after_restart = look.now; }},
        {running_from(1.0), press(ViewerKey::FORWARD_LONG)},
    }));
    // The long seek, pressed at one second after the restart, aims beyond the 9 s of the program.
    // The program ends on the way, and that counts as a normal end with status 0.
    EXPECT_EQ(run(window), 0);
    EXPECT_LT(after_restart, 10 * PS_PER_MS);
}

TEST_F(ViewerRun, SoundKeyRecordsAWavFromPressToPress) {
    ScriptedWindow window(in_order({
        {running_from(1.0), press(ViewerKey::RECORD_SOUND)},
        {running_from(1.5), press(ViewerKey::RECORD_SOUND)},
    }));
    EXPECT_EQ(run(window), 0);
    std::vector<uint8_t> wav = shots.read("sound-0001.wav");
    ASSERT_GE(wav.size(), 44u);
    // After the 44-byte header each frame takes 4 bytes. Half a second is 24000 frames, and the
    // margin of 96 is 2 ms, since both presses act at a look.
    uint32_t frames = (uint32_t(wav.size()) - 44) / 4;
    EXPECT_GE(frames, 24000u - 96u);  // half a second at 48 kHz, to a pace or two
    EXPECT_LE(frames, 24000u + 96u);
}

// The key recording is at the monitor's own rate by default: one frame per monitor frame
// between the presses.
uint64_t monitor_frames_between(VirtualTime from, VirtualTime to) {
    // Subtracting the numbers of the two running frames counts the one that begins the recording
    // and leaves out the one in which it ends.
    return VideoRecorder::monitor_frame_at(to) - VideoRecorder::monitor_frame_at(from);
}

TEST_F(ViewerRun, VideoKeyRecordsAnMp4FromPressToPress) {
    VirtualTime started = 0, stopped = 0;
    std::string said;
    // Makes a step that stores its time through a reference, so the variable passed in must
    // outlive the script; here both are locals of the test.
    auto note_and_press = [](VirtualTime& at) {
        return [&at](ScriptedWindow&, const Look& look, std::vector<ViewerKey>& keys, auto&) {
            at = look.now;
            keys.push_back(ViewerKey::RECORD_VIDEO);
        };
    };
    ScriptedWindow window(in_order({
        {running_from(1.0), note_and_press(started)},
        {running_from(2.0), note_and_press(stopped)},
        {running_from(2.1),
         [&](ScriptedWindow& w, const Look&, auto&, auto&) { said = w.shown_overlay; }},
    }));
    // The tags are set through the prepare function, before the session starts, and are read back
    // from the finished file below.
    EXPECT_EQ(run(window, {"--video-size", "320x240"}, {}, pictures_of_time_and_keys,
                  [](ViewerSession& viewer) { viewer.video_tags = {"Title", "Artist", "1995", ""}; }),
              0);
    EXPECT_EQ(said.rfind("Recorded video-0001.mp4", 0), 0u) << said;
    EXPECT_EQ(testing::command_text("ffprobe -v error -show_entries format_tags=title,artist,date "
                                    "-of csv=p=0 '" +
                                    (shots.path() / "video-0001.mp4").string() + "'"),
              "Title,Artist,1995\n");
    auto values = testing::probe_media(shots.path() / "video-0001.mp4");
    EXPECT_EQ(values["video.width"], "320");
    EXPECT_EQ(values["video.height"], "240");
    // This fraction is 70.086 frames a second, the VGA's rate for these modes. Keeping it as a
    // fraction avoids the drift that a rounded rate would bring.
    EXPECT_EQ(values["video.r_frame_rate"], "125875/1796");
    // Counts the frames in the file instead of trusting a figure in its header, and expects one
    // for each monitor frame between the two presses.
    EXPECT_EQ(values["video.nb_read_frames"],
              std::to_string(monitor_frames_between(started, stopped)));
    EXPECT_EQ(values["audio.sample_rate"], "48000");
}

// Paused, no picture is scanned and no sound made: the video key says so and records
// nothing, rather than leaving a file without streams.
TEST_F(ViewerRun, TheVideoKeyWhilePausedRecordsNoEmptyFile) {
    std::vector<std::string> said;
    // Reads the answer to the previous press and then presses again. Had the first press started a
    // recording after all, the second would stop it and the window would say something else.
    auto say = [&](ScriptedWindow& w, const Look&, std::vector<ViewerKey>& keys, auto&) {
        said.push_back(w.shown_overlay);
        keys.push_back(ViewerKey::RECORD_VIDEO);
    };
    ScriptedWindow window(in_order({
        {running_from(1.0), press(ViewerKey::PAUSE)},
        {standing, press(ViewerKey::RECORD_VIDEO)},
        {standing, say},
        {standing, [&](ScriptedWindow& w, const Look&, auto&, auto&) {
             said.push_back(w.shown_overlay);
         }},
        {standing, press(ViewerKey::PAUSE)},
    }));
    EXPECT_EQ(run(window, {"--video-size", "160x120"}), 0);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("Not recording while paused", 0), 0u) << said[0];
    EXPECT_EQ(said[1].rfind("Not recording while paused", 0), 0u) << said[1];
    // Neither press may leave a file behind, not even an empty one.
    EXPECT_TRUE(fs::is_empty(shots.path()));
}

TEST_F(ViewerRun, SeekAndRestartEndARunningVideoFirst) {
    for (ViewerKey jump : {ViewerKey::BACK, ViewerKey::FORWARD, ViewerKey::RESTART}) {
        // The earlier case's file would still be listed, and this case must start its numbering at
        // 0001 again. Removing the directory takes the directory itself too, so it is made anew.
        fs::remove_all(shots.path());
        fs::create_directories(shots.path());
        VirtualTime started = 0, jumped = 0;
        ScriptedWindow window(in_order({
            {running_from(1.0),
             [&](ScriptedWindow&, const Look& look, std::vector<ViewerKey>& keys, auto&) {
                 started = look.now;
                 keys.push_back(ViewerKey::RECORD_VIDEO);
             }},
            {running_from(6.5),
             [&, jump](ScriptedWindow&, const Look& look, std::vector<ViewerKey>& keys, auto&) {
                 // At 6.5 s the forward seek aims at 11.5 s, past the program's end, while the
                 // seek back lands at 1.5 s. In all three cases the recording must end where the
                 // key was pressed.
                 jumped = look.now;
                 keys.push_back(jump);
             }},
        }));
        EXPECT_EQ(run(window, {"--video-size", "160x120"}), 0);
        // One whole file, ended at the jump; nothing is recorded after it.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shots.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"video-0001.mp4"}) << int(jump);
        auto values = testing::probe_media(shots.path() / "video-0001.mp4");
        // The count runs to the jump, so frames recorded during the replay or after it would show
        // up as a surplus.
        EXPECT_EQ(values["video.nb_read_frames"],
                  std::to_string(monitor_frames_between(started, jumped)))
            << int(jump);
    }
}

// The two times must be numbers, must come in order and make sense for a window alone. Equal times
// are not refused by the order check; an earlier pause is.
TEST(ViewerOptions, StartAndPauseTimesBelongToTheWindow) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // empty: accepted
    };
    for (const Case& c : std::vector<Case>{
             {{"--start-at", "3", "--pause-at", "3.5"}, ""},
             {{"--start-at", "3", "--pause-at", "2"}, "--pause-at: earlier than --start-at"},
             {{"--headless", "--start-at", "3"}, "--start-at: only for the window"},
             {{"--headless", "--pause-at", "3"}, "--pause-at: only for the window"},
             {{"--pause-at", "soon"}, "--pause-at: 'soon' is not a number of seconds"},
         }) {
        std::vector<std::string> all{"prog"};
        all.insert(all.end(), c.arguments.begin(), c.arguments.end());
        OptionsResult parsed = parse_host_options(all);
        if (c.error.empty()) {
            ASSERT_TRUE(parsed.options) << parsed.error;
            // There is a single accepted case, so its values can be written here as they stand: 3
            // s and 3.5 s.
            EXPECT_EQ(parsed.options->start_at, 3 * PS_PER_SECOND);
            EXPECT_EQ(parsed.options->pause_at, 3'500 * PS_PER_MS);
        } else {
            // Compares just the beginning of the message, so the wording after it may vary.
            EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
        }
    }
}

// ---- what the window says ---------------------------------------------------------------

// The corner's part of what the window was last given ("" when it shows none).
std::string corner_of(const ScriptedWindow& window) {
    // The overlay holds the message line, then a newline, then the corner's text. A corner without
    // a message still starts with the newline, so "\nREC x 0:01" gives "REC x 0:01".
    size_t newline = window.shown_overlay.find('\n');
    return newline == std::string::npos ? "" : window.shown_overlay.substr(newline + 1);
}

TEST_F(ViewerRun, ARunningRecordingShowsItsLengthInTheCornerUntilItStops) {
    struct Case {
        ViewerKey key;
        std::string indicator;
    };
    // Recording starts at 1.0 s and is looked at near 2.3 s. The 1.3 s in between show as 0:01,
    // since the indicator counts whole seconds.
    for (const Case& c : std::vector<Case>{{ViewerKey::RECORD_SOUND, "REC sound-0001.wav 0:01"},
                                           {ViewerKey::RECORD_VIDEO, "REC video-0001.mp4 0:01"}}) {
        std::string during, after;
        ScriptedWindow window(in_order({
            {running_from(1.0), press(c.key)},
            {running_from(2.3), [&](ScriptedWindow& w, auto&, auto&, auto&) { during = corner_of(w); }},
            {running_from(2.5), press(c.key)},
            {running_from(2.6), [&](ScriptedWindow& w, auto&, auto&, auto&) { after = corner_of(w); }},
        }));
        EXPECT_EQ(run(window, {"--video-size", "160x120"}), 0);
        EXPECT_EQ(during, c.indicator);
        // The corner must be empty 0.1 s after the stop, although the message line may still be
        // showing.
        EXPECT_EQ(after, "");
    }
}

TEST_F(ViewerRun, ASeekOrRestartThatEndsARecordingSaysSo) {
    struct Case {
        ViewerKey jump;
        // At 2.5 s the forward seek arrives at 7.5 s, inside the 9 s run, so there is an arrival
        // at which the window can speak.
        double at_seconds;  // forward lands within the run, back after 5 s
        std::string said;   // in the line the window shows once the jump is done
    };
    for (const Case& c : std::vector<Case>{
             {ViewerKey::BACK, 6.5, "The seek ended the recording video-0001.mp4 ("},
             {ViewerKey::FORWARD, 2.5, "The seek ended the recording video-0001.mp4 ("},
             {ViewerKey::RESTART, 6.5, "The restart ended the recording video-0001.mp4 ("}}) {
        fs::remove_all(shots.path());
        // Every line the window is given after the jump.
        std::vector<std::string> lines;
        int pressed = 0;
        // Written out by hand because its last stage has to look again and again, which a list of
        // one-time steps cannot do. The counter names the stage: start the recording, jump, then
        // collect.
        ScriptedWindow window([&](ScriptedWindow& w, const Look& look,
                                  std::vector<ViewerKey>& keys, std::vector<uint8_t>&) {
            if (pressed == 0 && look.now >= PS_PER_SECOND) {
                keys.push_back(ViewerKey::RECORD_VIDEO);
                ++pressed;
            } else if (pressed == 1 && look.now >= from_seconds(c.at_seconds)) {
                keys.push_back(c.jump);
                // Stores a line when it differs from the one before, so the list is a history of
                // changes rather than one entry per look.
                ++pressed;
            } else if (pressed == 2 && (lines.empty() || lines.back() != w.shown_overlay)) {
                lines.push_back(w.shown_overlay);
            }
        });
        EXPECT_EQ(run(window, {"--video-size", "160x120"}), 0);
        ASSERT_FALSE(lines.empty());
        // The last line, the arrival's (or the restart's), says it; on a loaded host it may
        // have gone again before the run ended.
        while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
        // The whole history is printed on failure, because the line alone would not tell whether
        // the message was missing or had been replaced.
        EXPECT_NE(lines.back().find(c.said), std::string::npos) << ::testing::PrintToString(lines);
        EXPECT_TRUE(fs::exists(shots.path() / "video-0001.mp4"));
    }
}

TEST_F(ViewerRun, FullScreenOnAndOffShowTheirLines) {
    std::string on, off;
    ScriptedWindow window(in_order({
        {running_from(1.0), press(ViewerKey::FULL_SCREEN_ON)},
        {running_from(1.1), [&](ScriptedWindow& w, auto&, auto&, auto&) { on = w.shown_overlay; }},
        {running_from(1.2), press(ViewerKey::FULL_SCREEN_OFF)},
        {running_from(1.3), [&](ScriptedWindow& w, auto&, auto&, auto&) { off = w.shown_overlay; }},
    }));
    EXPECT_EQ(run(window), 0);
    // The check ends after "1.", which leaves the decimals that follow open.
    EXPECT_EQ(on.rfind("Full screen (F11 or Alt+Enter for a window)  1.", 0), 0u) << on;
    EXPECT_EQ(off.rfind("In a window (F11 or Alt+Enter for full screen)  1.", 0), 0u) << off;
}

// The line goes after its time on the host's clock, also while the show stands still.
TEST_F(ViewerRun, TheLineLeavesThePictureWithinThreeSecondsWhilePaused) {
    std::string first, later;
    ScriptedWindow window(in_order({
        {running_from(1.0), press(ViewerKey::PAUSE)},
        {standing,
         [&](ScriptedWindow& w, auto&, auto&, auto&) {
             first = w.shown_overlay;
             // Sleeps inside the script while virtual time stands still, so the host's clock alone
             // can make the line expire.
             std::this_thread::sleep_for(ViewerSession::LONGEST_OVERLAY +
                                         std::chrono::milliseconds(100));
         }},
        {standing, [&](ScriptedWindow& w, auto&, auto&, auto&) { later = w.shown_overlay; }},
        {standing, press(ViewerKey::PAUSE)},
    }));
    EXPECT_EQ(run(window), 0);
    EXPECT_EQ(first.rfind("Paused", 0), 0u) << first;
    EXPECT_EQ(later, "");
}

TEST(ViewerSessionLine, NoLineStaysLongerThanThreeSeconds) {
    ViewerSession viewer(".");
    // Taken before the line is said, so the line's own start is a little later. The extra 5 ms in
    // the checks make up for that difference.
    auto now = ViewerSession::Clock::now();
    // Asks for a full minute, but the line must be gone just after LONGEST_OVERLAY.
    viewer.say("a note", std::chrono::seconds(60));
    EXPECT_EQ(viewer.overlay(now), "a note");
    EXPECT_EQ(viewer.overlay(now + ViewerSession::LONGEST_OVERLAY + std::chrono::milliseconds(5)),
              "");
    // A pause does not hold its own line on the screen: said without a duration, it expires after
    // OVERLAY_TIME.
    viewer.controller.set_paused(true);
    viewer.say("Paused");
    EXPECT_EQ(viewer.overlay(now + ViewerSession::OVERLAY_TIME + std::chrono::milliseconds(5)),
              "");
}

TEST_F(ViewerRun, APausedSeekBackShowsItsTargetAndTheScreenshotKeySavesIt) {
    VirtualTime arrived_at = 0;
    ScreenPicture arrived;
    ScriptedWindow window(in_order({
        {running_from(1.0), type_a()},
        {running_from(7.5), press(ViewerKey::PAUSE)},
        {standing, press(ViewerKey::BACK)},
        {[](const Look& look) { return look.standing_still && look.now < 3 * PS_PER_SECOND; },
         [&](ScriptedWindow& w, const Look& look, std::vector<ViewerKey>& keys, auto&) {
             arrived_at = look.now;
             // The seek from 7.5 s lands at 2.5 s, and the script knows the arrival by a standing
             // look before 3 s. The picture is noted in the same look that asks for the
             // screenshot, so both belong to one instant.
             arrived = w.shown;
             keys.push_back(ViewerKey::SCREENSHOT);
         }},
        {standing, press(ViewerKey::PAUSE)},
    }));
    // A --shot-dir that is not there yet is made for the first file.
    fs::path deeper = shots.path() / "new" / "deeper";
    EXPECT_EQ(run(window, {"--shot-dir", deeper.string()}), 0);
    EXPECT_EQ(arrived.rgb, screenshot_at(arrived_at, true).rgb);
    std::ifstream saved(deeper / "shot-0001.png", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
    // The saved file must match, byte for byte, what --screenshot writes in a run that did not
    // seek.
    EXPECT_EQ(bytes, screenshot_file_at(arrived_at, true, {"--aspect", "4:3"}));
}

// A program that prints the menu's question and, later, has the machine note something.
void menu_then_note() {
    // The viewer's hint is tied to the start of this text, without the dots that follow it.
    dos_print("Select your sound-machine...\r\n$");
    while (Machine::current().now() < PS_PER_SECOND) in8(0x3DA);
    Machine::current().note("the music could not start: no card answered");
    while (Machine::current().now() < 2 * PS_PER_SECOND) in8(0x3DA);
}

TEST_F(ViewerRun, TheMachinesNotesAndTheMenusHintShowInTheOverlay) {
    // Looks once on either side of the note at one second: first the hint must show, and later the
    // note must have taken its place.
    std::string at_menu, after_note;
    ScriptedWindow window(in_order({
        {running_from(0.5), [&](ScriptedWindow& w, auto&, auto&, auto&) { at_menu = w.shown_overlay; }},
        {running_from(1.5), [&](ScriptedWindow& w, auto&, auto&, auto&) { after_note = w.shown_overlay; }},
    }));
    auto prepare = [](ViewerSession& viewer) {
        viewer.set_hint("Select your sound-machine", "2 2 5 1 for the card");
    };
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the run because the note has to appear there as well as in the
    // window.
    EXPECT_EQ(run(window, {}, {}, menu_then_note, prepare), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(at_menu, "2 2 5 1 for the card");
    EXPECT_EQ(after_note, "the music could not start: no card answered");
    EXPECT_NE(err.find("the music could not start"), std::string::npos) << "stderr too";
}

// A program that shows a few pictures, then ends at once after the machine noted why.
void note_and_end() {
    while (Machine::current().now() < 50 * PS_PER_MS) in8(0x3DA);
    // The program returns straight after this, so without a hold the window would close before
    // anyone could read the note.
    Machine::current().note("the program file x.dat was not found in the drive");
}

TEST_F(ViewerRun, AWindowDoesNotVanishWithANoteUnread) {
    std::string said_at_the_end;
    ScriptedWindow window([&](ScriptedWindow& w, const Look& look, auto&, auto&) {
        // The program never pauses: a look that stands still is the window holding the note.
        if (look.standing_still) {
            said_at_the_end = w.shown_overlay;
            // Closing the window ends the hold. The program had already finished, so the status
            // stays 0.
            w.close();
        }
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(window, {}, {}, note_and_end), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said_at_the_end, "the program file x.dat was not found in the drive");
}

TEST(ViewerOverlay, LongLinesWrapAtSpacesOntoAFewRows) {
    EXPECT_EQ(overlay_rows("short", 10), std::vector<std::string>{"short"});
    // "one two" takes 7 of the 9 columns and "three" no longer fits beside it. "three four" would
    // need 10, so each word gets a row.
    EXPECT_EQ(overlay_rows("one two three four", 9),
              (std::vector<std::string>{"one two", "three", "four"}));
    // Three rows are the limit, and the words after them are dropped.
    EXPECT_EQ(overlay_rows("a b c d e f g h", 1), (std::vector<std::string>{"a", "b", "c"}));
    // A word longer than a row has no space to break at, so it is cut every 4 characters.
    EXPECT_EQ(overlay_rows("unbreakable", 4), (std::vector<std::string>{"unbr", "eaka", "ble"}));
    EXPECT_EQ(overlay_text("line", ""), "line");
    // The newline stays even without a message, which is how the corner's text is told apart from
    // a line; corner_of above relies on it.
    EXPECT_EQ(overlay_text("", "REC x 0:01"), "\nREC x 0:01");
}

}  // namespace
}  // namespace pc
