// The launcher recording a video: what ffprobe and ffmpeg (Debian's, an independent reader)
// make of the file, compared with the screenshots and the WAV of the same run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/pictures/picture_scale.h"
#include "host/native/video/video_recorder.h"
#include "platform/testing/machine_fixture.h"
#include "platform/testing/media_probe.h"
#include "tests/e2e/video/video_run.h"

namespace {

using namespace video_e2e;
namespace fs = std::filesystem;
using pc::ScreenPicture;
using pc::VideoRecorder;
using pc::VirtualTime;
using pc::testing::TempDrive;

// ---- a short recording at the default size --------------------------------------------------

TEST(LauncherVideo, AShortRunIsH264AndAacAtTheMonitorsRateEveryPictureAFrame) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    Outcome out =
        run_launcher(drive, "--headless --keys 2251 --key-at 2.5=esc --video show.mp4 --stats");
    ASSERT_EQ(out.exit_code, 0) << out.output;
    auto values = pc::testing::probe_media(drive.path() / "show.mp4");
    EXPECT_EQ(values["video.codec_name"], "h264");
    EXPECT_EQ(values["video.width"], "1440");
    EXPECT_EQ(values["video.height"], "1080");
    EXPECT_EQ(values["video.r_frame_rate"], "125875/1796");
    EXPECT_EQ(values["audio.codec_name"], "aac");
    EXPECT_EQ(values["audio.sample_rate"], "48000");
    EXPECT_EQ(number(values["video.start_time"]), 0);
    EXPECT_EQ(number(values["audio.start_time"]), 0);
    uint64_t shown = pictures_shown(out.output);
    EXPECT_GT(shown, 100u) << out.output;
    EXPECT_EQ(values["video.nb_read_frames"], std::to_string(shown));
    double length = virtual_seconds(out.output);
    EXPECT_NEAR(number(values["video.duration"]), length, FRAME_SECONDS);
    EXPECT_NEAR(number(values["format.duration"]), length, FRAME_SECONDS);
    // The text screen and mode 13h alike fill the one size: the run went from one to the other.
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"show.mp4", "vexora.dat"}));
}

// ---- one run seen three ways: video, screenshots, WAV ----------------------------------------

// At 30 frames a second video frame m is the picture on the screen at m / 30 s: the one the
// monitor scans in its frame floor(m / 30 / period).
uint64_t monitor_frame_of_video_frame(uint64_t m, uint64_t fps) {
    return m * VideoRecorder::NATIVE_RATE_NUM / (fps * VideoRecorder::NATIVE_RATE_DEN);
}

TEST(LauncherVideo, FramesMatchTheScreenshotsAndTheSoundTheWavInStep) {
    constexpr int WIDTH = 1440, HEIGHT = 1080;
    constexpr uint64_t FPS = 30;
    // The logo, the fire tunnel, the tube and the greetings.
    const double scene_seconds[] = {2.7, 8.2, 23.6, 56.8};
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    std::string args =
        "--headless --keys 2251 --key-at 57.2=esc --video show.mp4 --wav show.wav"
        " --video-fps " +
        std::to_string(FPS);
    std::vector<uint64_t> frames;
    for (size_t i = 0; i < std::size(scene_seconds); ++i) {
        uint64_t m = uint64_t(scene_seconds[i] * FPS);
        frames.push_back(m);
        uint64_t n = monitor_frame_of_video_frame(m, FPS);
        // Late in frame n, after its retrace: the picture it scanned is the last one shown.
        VirtualTime start = VideoRecorder::monitor_frame_start(n);
        VirtualTime late = start + (VideoRecorder::monitor_frame_start(n + 1) - start) * 97 / 100;
        args += " --screenshot " + seconds_text(late) + "=shot" + std::to_string(i) + ".png";
    }
    Outcome outcome = run_launcher(drive, args);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.output;
    fs::path video = drive.path() / "show.mp4";
    EXPECT_EQ(pc::testing::probe_media(video)["video.r_frame_rate"], "30/1");

    std::vector<ScreenPicture> expected;
    for (size_t i = 0; i < frames.size(); ++i) {
        ScreenPicture screenshot =
            decoded("-i " + quoted(drive.path() / ("shot" + std::to_string(i) + ".png")), 320, 200);
        ASSERT_FALSE(screenshot.rgb.empty()) << "screenshot " << i;
        expected.push_back(pc::scale_picture(screenshot, WIDTH, HEIGHT));
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        // The studio-range BT.709 the file is tagged with, converted at full chroma resolution.
        std::string select = "-vf 'select=eq(n\\," + std::to_string(frames[i]) +
                             "),scale=in_color_matrix=bt709:in_range=limited:"
                             "flags=accurate_rnd+full_chroma_int+bicubic' -vsync 0";
        ScreenPicture frame = decoded("-i " + quoted(video) + " " + select, WIDTH, HEIGHT);
        ASSERT_FALSE(frame.rgb.empty()) << "frame " << frames[i];
        double match = psnr(frame, expected[i]);
        EXPECT_GE(match, 35.0) << "scene at " << scene_seconds[i] << " s";
        std::printf("scene at %.1f s: video frame %llu, PSNR %.1f dB\n", scene_seconds[i],
                    static_cast<unsigned long long>(frames[i]), match);
        // And not merely alike: the next scene's picture is far off.
        EXPECT_LT(psnr(frame, expected[(i + 1) % frames.size()]), 25.0);
    }

    std::vector<int16_t> wav = samples_of(drive.read("show.wav"), 44);
    std::vector<int16_t> sound = samples_of(
        pc::testing::command_bytes("ffmpeg -v error -i " + quoted(video) +
                                   " -vn -f s16le -acodec pcm_s16le -ac 2 -ar 48000 - 2>/dev/null"),
        0);
    ASSERT_GT(wav.size(), 2u * 48000 * 50);
    EXPECT_NEAR(double(sound.size()), double(wav.size()), 2.0 * 1024);
    double in_step = correlation(wav, sound, 0);
    EXPECT_GE(in_step, 0.99);
    for (long lag : {-2L, -1L, 1L, 2L})
        EXPECT_LT(correlation(wav, sound, lag), in_step) << "lag " << lag;
}

// ---- stopped runs ----------------------------------------------------------------------------

TEST(LauncherVideo, CtrlCLeavesAValidShorterFileAndSaysSo) {
    TempDrive drive;
    Outcome out = interrupted_run(drive, 1);
    EXPECT_EQ(out.exit_code, 130) << out.output;
    EXPECT_NE(out.output.find("vexora: --video: the run was stopped; show.mp4 holds its first"),
              std::string::npos)
        << out.output;
    auto values = pc::testing::probe_media(drive.path() / "show.mp4");
    EXPECT_EQ(values["video.codec_name"], "h264");
    EXPECT_EQ(values["audio.codec_name"], "aac");
    EXPECT_GT(number(values["video.nb_read_frames"]), 10);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"out.txt", "show.mp4", "vexora.dat"}));
}

TEST(LauncherVideo, TwoCtrlCsLeaveAValidFileOrNone) {
    TempDrive drive;
    Outcome out = interrupted_run(drive, 2);
    EXPECT_EQ(out.exit_code, 130) << out.output;
    for (const std::string& name : drive.names())
        EXPECT_EQ(name.find(VideoRecorder::PART_SUFFIX), std::string::npos) << name;
    if (drive.exists("show.mp4")) {
        auto values = pc::testing::probe_media(drive.path() / "show.mp4");
        EXPECT_EQ(values["video.codec_name"], "h264");
        EXPECT_GT(number(values["video.nb_read_frames"]), 10);
    }
}

TEST(LauncherVideo, AFullDiskIsAClearErrorAndNoFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    // The file being written leads to a device on which every write fails for want of space:
    // the file's first bytes already fail, before the machine starts.
    fs::create_symlink("/dev/full",
                       drive.path() / ("show.mp4" + std::string(VideoRecorder::PART_SUFFIX)));
    Outcome out = run_launcher(drive, "--headless --keys 2251 --key-at 2=esc --video show.mp4");
    EXPECT_EQ(out.exit_code, 2) << out.output;
    EXPECT_NE(out.output.find("vexora: --video: cannot write"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("No space left on device"), std::string::npos) << out.output;
    EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
}

TEST(LauncherVideo, AWriteFailingMidwayIsAClearErrorStatusFourAndNoFile) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    // Files may grow to the program file's size and 2 MB more (or twice that where ulimit counts
    // 1024-byte blocks): room for the show's own files and the loader's private copy of the
    // program (much larger in a sanitizer build), not for ten seconds of video (about 12 MB).
    // The signal for a larger file is ignored, so the write fails.
    const auto limit_blocks = (fs::file_size(VEXORA_DAT) + 2 * 1024 * 1024) / 512;
    Outcome out = run("cd " + quoted(drive.path()) + " && trap '' XFSZ && ulimit -f " +
                      std::to_string(limit_blocks) + " && " + quoted(VEXORA_EXE) +
                      " --headless --keys 2251 --key-at 10=esc --video show.mp4 </dev/null");
    EXPECT_EQ(out.exit_code, 4) << out.output;
    EXPECT_NE(out.output.find("vexora: --video: cannot write show.mp4: File too large; no video "
                              "written"),
              std::string::npos)
        << out.output;
    EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
}

// ---- the recorder module, opened only for a recording ---------------------------------------

TEST(LauncherVideo, WithoutItsModuleTheLauncherRunsAndARecordingIsAClearError) {
    TempDrive drive;
    fs::path vexora = drive.path() / "vexora";
    fs::copy_file(VEXORA_EXE, vexora);
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    fs::permissions(vexora, fs::perms::owner_exec, fs::perm_options::add);
    auto launch = [&](const std::string& args) {
        return run("cd " + quoted(drive.path()) + " && ./vexora " + args + " </dev/null");
    };
    Outcome plain = launch("--headless --keys 4 --until 0.1");
    EXPECT_EQ(plain.exit_code, 0) << plain.output;
    Outcome recording = launch("--headless --keys 4 --until 0.1 --video show.mp4");
    EXPECT_EQ(recording.exit_code, 2) << recording.output;
    std::string lead = "vexora: --video: video recording is not available: " +
                       (drive.path() / "video_recorder.so").string() + ": ";
    EXPECT_NE(recording.output.find(lead), std::string::npos) << recording.output;
    EXPECT_NE(recording.output.find("No such file or directory"), std::string::npos)
        << recording.output;
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"vexora", "vexora.dat"}));
}

}  // namespace
