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
#include <string>
#include <thread>
#include <vector>

#include "host/core/pictures/picture_scale.h"
#include "host/native/video/video_recorder.h"
#include "platform/testing/machine_fixture.h"
#include "platform/testing/media_probe.h"

namespace {

namespace fs = std::filesystem;
using pc::ScreenPicture;
using pc::VideoRecorder;
using pc::VirtualTime;
using pc::testing::TempDrive;

struct Outcome {
    int exit_code = -1;
    std::string output;  // stdout and stderr of the command
};

Outcome run(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    Outcome out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.output.append(buffer, n);
    int status = pclose(pipe);
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

Outcome run_launcher(const TempDrive& drive, const std::string& args) {
    return run("cd " + quoted(drive.path()) + " && " + quoted(VEXORA_EXE) + " " + args +
               " </dev/null");
}

double number(const std::string& text) {
    return text.empty() ? -1 : std::stod(text);
}

// The RGB pixels of a file as ffmpeg decodes them: a PNG, or frame n of a video.
ScreenPicture decoded(const std::string& input_and_filter, int width, int height) {
    std::vector<uint8_t> rgb =
        pc::testing::command_bytes("ffmpeg -v error " + input_and_filter +
                                   " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    ScreenPicture picture{width, height, {}};
    if (rgb.size() != size_t(width) * size_t(height) * 3) return picture;
    picture.rgb.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] =
            uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return picture;
}

double psnr(const ScreenPicture& a, const ScreenPicture& b) {
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        for (int shift : {16, 8, 0}) {
            double d = double(a.rgb[i] >> shift & 0xFF) - double(b.rgb[i] >> shift & 0xFF);
            squares += d * d;
        }
    double mean = squares / (3.0 * double(a.rgb.size()));
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes, size_t skip) {
    std::vector<int16_t> samples((bytes.size() - std::min(skip, bytes.size())) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[skip + 2 * i] | bytes[skip + 2 * i + 1] << 8);
    return samples;
}

// The normalised correlation of a with b shifted by `lag` frames (stereo interleaved).
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag) {
    double ab = 0, aa = 0, bb = 0;
    long frames = long(std::min(a.size(), b.size()) / 2);
    for (long f = 0; f < frames; ++f) {
        long g = f + lag;
        if (g < 0 || g >= frames) continue;
        for (int c = 0; c < 2; ++c) {
            double x = a[size_t(2 * f + c)], y = b[size_t(2 * g + c)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

std::string seconds_text(VirtualTime t) {
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%012llu",
                  static_cast<unsigned long long>(t / pc::PS_PER_SECOND),
                  static_cast<unsigned long long>(t % pc::PS_PER_SECOND));
    return text;
}

uint64_t pictures_shown(const std::string& stats) {
    size_t at = stats.find(" pictures shown");
    if (at == std::string::npos) return 0;
    size_t from = stats.rfind(' ', at - 1) + 1;
    return std::stoull(stats.substr(from, at - from));
}

double virtual_seconds(const std::string& stats) {
    size_t at = stats.find(" virtual s in ");
    if (at == std::string::npos) return -1;
    size_t from = stats.rfind(' ', at - 1) + 1;
    return std::stod(stats.substr(from, at - from));
}

constexpr double FRAME_SECONDS =
    double(VideoRecorder::NATIVE_RATE_DEN) / double(VideoRecorder::NATIVE_RATE_NUM);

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

// Starts a recording run, waits until the video is being written, sends `signals` SIGINTs.
Outcome interrupted_run(const TempDrive& drive, int signals) {
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    fs::path part = drive.path() / ("show.mp4" + std::string(VideoRecorder::PART_SUFFIX));
    std::string command = "cd " + quoted(drive.path()) + " && exec " + quoted(VEXORA_EXE) +
                          " --headless --keys 2251 --video show.mp4 </dev/null >out.txt 2>&1";
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the first megabyte of the video, however long the host takes.
    std::error_code ec;
    while (!(fs::exists(part, ec) && fs::file_size(part, ec) > 1'000'000)) {
        if (waitpid(child, nullptr, WNOHANG) == child) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < signals; ++i) kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream text(drive.path() / "out.txt");
    Outcome out;
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.output.assign(std::istreambuf_iterator<char>(text), {});
    return out;
}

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
