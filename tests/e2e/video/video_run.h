// What the video recordings' tests share: running the executable, reading a recording back
// with Debian's ffmpeg and ffprobe (an independent reader), and comparing pictures and sound.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/native/video/video_recorder.h"
#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"
#include "platform/testing/media_probe.h"

namespace video_e2e {

namespace fs = std::filesystem;
using pc::ScreenPicture;
using pc::VideoRecorder;
using pc::VirtualTime;
using pc::testing::TempDrive;

using Outcome = pc::testing::CommandRun;  // output: stdout and stderr of the command

inline Outcome run(const std::string& command) {
    // The added redirection applies to the last command of a chain joined with &&, which in these
    // tests is the launcher or script.
    return pc::testing::run_command(command + " 2>&1");
}

// Single quotes keep spaces and dollar signs from the shell; the path itself must not contain a
// single quote.
inline std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Changing to the drive first makes relative names in args land there. The args are not quoted, so
// the shell splits them, and a caller must quote what needs it.
inline Outcome run_launcher(const TempDrive& drive, const std::string& args) {
    return run("cd " + quoted(drive.path()) + " && " + quoted(VEXORA_EXE) + " " + args +
               " </dev/null");
}

// An absent value becomes -1, which no real length, count or start time equals. Text that does not
// begin with a number makes stod throw.
inline double number(const std::string& text) {
    return text.empty() ? -1 : std::stod(text);
}

// The RGB pixels of a file as ffmpeg decodes them: a PNG, or frame n of a video.
inline ScreenPicture decoded(const std::string& input_and_filter, int width, int height) {
    std::vector<uint8_t> rgb =
        pc::testing::command_bytes("ffmpeg -v error " + input_and_filter +
                                   " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    ScreenPicture picture{width, height, {}};
    // A failed or wrongly sized decode returns a picture without pixels, so callers check for that
    // before comparing. At 1440x1080 exactly 4665600 bytes are expected.
    if (rgb.size() != size_t(width) * size_t(height) * 3) return picture;
    picture.rgb.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] =
            uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return picture;
}

// Both pictures must have the same size, and not be empty. Identical ones give 99 in place of
// infinity; a difference of 1 in every channel gives about 48.1 dB.
inline double psnr(const ScreenPicture& a, const ScreenPicture& b) {
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        for (int shift : {16, 8, 0}) {
            double d = double(a.rgb[i] >> shift & 0xFF) - double(b.rgb[i] >> shift & 0xFF);
            squares += d * d;
        }
    double mean = squares / (3.0 * double(a.rgb.size()));
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

inline std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes, size_t skip) {
    // A skip beyond the end gives no samples, and an odd last byte is dropped. The bytes are
    // little-endian, so FF FF reads as -1.
    std::vector<int16_t> samples((bytes.size() - std::min(skip, bytes.size())) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[skip + 2 * i] | bytes[skip + 2 * i + 1] << 8);
    return samples;
}

// The normalised correlation of a with b shifted by `lag` frames (stereo interleaved).
inline double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag) {
    double ab = 0, aa = 0, bb = 0;
    long frames = long(std::min(a.size(), b.size()) / 2);
    for (long f = 0; f < frames; ++f) {
        long g = f + lag;
        // Frames without a partner are left out of all three sums, so a shift does not lower the
        // result by itself. With a lag of 2, frame 0 of a meets frame 2 of b.
        if (g < 0 || g >= frames) continue;
        for (int c = 0; c < 2; ++c) {
            double x = a[size_t(2 * f + c)], y = b[size_t(2 * g + c)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
    }
    // Silence on either side would divide by zero, so it counts as no correlation.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Whole numbers keep the time exact to the picosecond, which a double might not. The remainder is
// padded to 12 digits: 13840000000 ps past 20 s gives 20.013840000000.
inline std::string seconds_text(VirtualTime t) {
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%012llu",
                  static_cast<unsigned long long>(t / pc::PS_PER_SECOND),
                  static_cast<unsigned long long>(t % pc::PS_PER_SECOND));
    return text;
}

inline uint64_t pictures_shown(const std::string& stats) {
    size_t at = stats.find(" pictures shown");
    if (at == std::string::npos) return 0;
    // The number lies between the previous space and the label. With no space before it, rfind
    // gives npos and adding 1 wraps to 0, the start of the text.
    size_t from = stats.rfind(' ', at - 1) + 1;
    return std::stoull(stats.substr(from, at - from));
}

inline double virtual_seconds(const std::string& stats) {
    size_t at = stats.find(" virtual s in ");
    if (at == std::string::npos) return -1;
    size_t from = stats.rfind(' ', at - 1) + 1;
    return std::stod(stats.substr(from, at - from));
}

// One monitor frame, 1796/125875 s or about 14.27 ms, used as the tolerance for lengths.
inline constexpr double FRAME_SECONDS =
    double(VideoRecorder::NATIVE_RATE_DEN) / double(VideoRecorder::NATIVE_RATE_NUM);

// Starts a recording run, waits until the video is being written, sends `signals` SIGINTs.
inline Outcome interrupted_run(const TempDrive& drive, int signals,
                               const std::string& file = "show.mp4", const std::string& more = "") {
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    fs::path part = drive.path() / (file + std::string(VideoRecorder::PART_SUFFIX));
    // With exec the launcher replaces the shell and keeps its process id, so the signals sent to
    // the child reach the launcher itself.
    std::string command = "cd " + quoted(drive.path()) + " && exec " + quoted(VEXORA_EXE) +
                          " --headless --keys 2251 " + more + " --video " + file +
                          " </dev/null >out.txt 2>&1";
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if the shell could not be started. _exit ends the copy without flushing the
        // test program's buffers a second time.
        _exit(127);
    }
    // Wait for the first megabyte of the video, however long the host takes.
    std::error_code ec;
    while (!(fs::exists(part, ec) && fs::file_size(part, ec) > 1'000'000)) {
        // A launcher that ends before writing enough would leave the loop waiting forever, so a
        // default Outcome is returned.
        if (waitpid(child, nullptr, WNOHANG) == child) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < signals; ++i) kill(child, SIGINT);
    int status = 0;
    // The launcher must have finished before out.txt is read, or its last message could be
    // missing.
    waitpid(child, &status, 0);
    std::ifstream text(drive.path() / "out.txt");
    Outcome out;
    // Death by a signal gives -1, so a status of 130 shows that the launcher caught SIGINT and
    // exited by itself.
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.output.assign(std::istreambuf_iterator<char>(text), {});
    return out;
}

}  // namespace video_e2e
