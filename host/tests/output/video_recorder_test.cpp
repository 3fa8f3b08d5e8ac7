// The recorder on its own, fed pictures and sound as the host feeds it; the files are read
// back with Debian's ffprobe, an independent reader.
#include "host/native/video/video_recorder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/machine/audio_output.h"
#include "host/native/host_module.h"
#include "host/native/video/loudness_meter.h"
#include "host/native/video/recording_plan.h"
#include "host/native/video/video_recorder_engine.h"
#include "platform/testing/machine_fixture.h"
#include "platform/testing/media_probe.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Both sizes are widened before the multiplication, so the pixel count is worked out in size_t and
// not in int.
ScreenPicture plain(int width, int height, uint32_t colour) {
    return ScreenPicture{width, height,
                         std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

// Feeds `frames` monitor frames, a new picture every fourth, and their sound.
void feed(VideoRecorder& recorder, uint64_t frames) {
    // The vector is kept across the loop so that its storage is used again. sound_done counts the
    // stereo frames handed over so far and is also the position of the next piece.
    std::vector<int16_t> sound;
    uint64_t sound_done = 0;
    for (uint64_t n = 0; n < frames; ++n) {
        // A monitor frame lasts 1796 / 125875 s, about 14.27 ms, so 13 ms after its start still
        // lies inside frame n.
        VirtualTime retrace = VideoRecorder::monitor_frame_start(n) + 13 * PS_PER_MS;
        // Frame 0 is a multiple of four, so a real picture is pushed before the first
        // push_same_picture, which has nothing of its own to show.
        if (n % 4 == 0)
            recorder.push_picture(plain(320, 200, uint32_t(n * 0x030507) & 0xFFFFFF), retrace);
        else
            recorder.push_same_picture(retrace);
        // The sound due is counted from the start of the run and not per frame. A monitor frame is
        // about 684.87 sound frames long, so adding up a rounded length would drift away from the
        // pictures, while this difference varies by a frame and keeps in step.
        uint64_t sound_due =
            events_by(VideoRecorder::monitor_frame_start(n + 1), AudioOutput::RATE_HZ, 1);
        // Two samples make one stereo frame. The level is constant within a monitor frame and
        // steps by 97 to the next; the longest feed here, 300 frames, reaches 29003 and still fits
        // in 16 bits.
        sound.assign(2 * (sound_due - sound_done), int16_t(n * 97));
        // The position passed is sound_done before it moves on, which makes the pieces follow each
        // other without gap or overlap.
        recorder.push_audio(sound.data(), sound_due - sound_done, sound_done);
        sound_done = sound_due;
    }
}

// At the native rate each monitor frame becomes one video frame, also those that only repeat the
// picture: 75 pushes give 75 frames.
TEST(HostVideo, NativeRateIsTheMonitorsAndEveryPictureIsAFrame) {
    testing::TempDrive dir;
    fs::path file = dir.path() / "native.mp4";
    VideoRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.start(file, VideoOptions{320, 240, VideoOptions::NATIVE, 20}, 0, error))
        << error;
    EXPECT_TRUE(fs::exists(file.string() + VideoRecorder::PART_SUFFIX));
    EXPECT_FALSE(fs::exists(file)) << "the name is taken only when the file is whole";
    feed(recorder, 75);
    ASSERT_TRUE(recorder.finish(error)) << error;
    EXPECT_EQ(recorder.frames_written(), 75u);
    // 75 frames of 1796 / 125875 s are about 1.070 s. The length follows from the exact fraction
    // and not from a rounded 70 frames per second.
    EXPECT_NEAR(recorder.seconds_written(), 75 * 1796.0 / 125875.0, 1e-9);
    // The listing holds the final name alone, so the part file was renamed and not copied.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"native.mp4"});

    auto values = testing::probe_media(file);
    EXPECT_EQ(values["video.codec_name"], "h264");
    EXPECT_EQ(values["video.width"], "320");
    EXPECT_EQ(values["video.height"], "240");
    EXPECT_EQ(values["video.r_frame_rate"], "125875/1796");
    EXPECT_EQ(values["video.nb_read_frames"], "75");
    EXPECT_EQ(values["audio.codec_name"], "aac");
    EXPECT_EQ(values["audio.sample_rate"], "48000");
    EXPECT_EQ(values["audio.channels"], "2");
}

// Video frame m shows what was on the screen at m / fps, so the count depends on the length of the
// run and not on the number of pictures pushed.
TEST(HostVideo, AFixedRateShowsThePictureOnTheScreenAtEachInstant) {
    struct Case {
        int fps;
        uint64_t frames;  // video frames at m / fps before the end of 140 monitor frames (1.998 s)
    };
    // 140 monitor frames end at about 1.9975 s. At 30 frames per second the last instant before
    // that is 59 / 30 = 1.967 s, and 60 / 30 = 2 s is too late, so frames 0 to 59 make 60. In the
    // same way 99 / 50 and 119 / 60 are the last ones at the other rates.
    for (const Case& c : std::vector<Case>{{30, 60}, {50, 100}, {60, 120}}) {
        testing::TempDrive dir;
        fs::path file = dir.path() / "fixed.mp4";
        VideoRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.start(file, VideoOptions{160, 120, c.fps, 30}, 0, error)) << error;
        feed(recorder, 140);
        ASSERT_TRUE(recorder.finish(error)) << error;
        EXPECT_EQ(recorder.frames_written(), c.frames) << c.fps;
        auto values = testing::probe_media(file);
        EXPECT_EQ(values["video.r_frame_rate"], std::to_string(c.fps) + "/1");
        EXPECT_EQ(values["video.nb_read_frames"], std::to_string(c.frames)) << c.fps;
    }
}

// Covers three ways to end without a file: an explicit abandon, destruction without finish, and a
// start that is refused.
TEST(HostVideo, AbandonedOrFailedRecordingsLeaveNoFile) {
    testing::TempDrive dir;
    fs::path file = dir.path() / "gone.mp4";
    std::string error;
    {
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.start(file, VideoOptions{}, 0, error)) << error;
        feed(recorder, 10);
        recorder.abandon();
        EXPECT_FALSE(recorder.recording());
    }
    EXPECT_TRUE(dir.names().empty());
    {
        // The inner scope makes the destructor run before the directory is listed.
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.start(file, VideoOptions{}, 0, error)) << error;
        feed(recorder, 3);
    }  // never finished: the destructor abandons it
    EXPECT_TRUE(dir.names().empty());

    VideoRecorder recorder;
    // The directory "none" does not exist, so the file cannot be created and start must say so.
    EXPECT_FALSE(recorder.start(dir.path() / "none" / "a.mp4", VideoOptions{}, 0, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // 321 is odd. The size is refused with its own message, and no part file may be left behind by
    // the attempt.
    EXPECT_FALSE(recorder.start(file, VideoOptions{321, 240, 0, 20}, 0, error));
    EXPECT_EQ(error, "the video size must be even numbers");
    EXPECT_TRUE(dir.names().empty());
}

TEST(HostVideo, AFullDiskIsAnErrorAndNoFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    testing::TempDrive dir;
    fs::path file = dir.path() / "full.mp4";
    // The temporary file leads to a device on which every write fails for want of space.
    fs::create_symlink("/dev/full", file.string() + VideoRecorder::PART_SUFFIX);
    VideoRecorder recorder;
    std::string error;
    bool started = recorder.start(file, VideoOptions{}, 0, error);
    // The write error may come up in start or only later, once enough has been fed. Both are
    // accepted, as long as the failure is reported by finish at the latest and error holds the
    // system's text.
    if (started) {
        feed(recorder, 300);
        EXPECT_FALSE(recorder.finish(error));
    }
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_TRUE(dir.names().empty());
}

TEST(HostVideo, TheModuleIsFoundBesideTheExecutable) {
    // The link in /proc is resolved first, so the expected path is that of the real executable
    // even when it was started through a symbolic link.
    fs::path self = fs::canonical("/proc/self/exe");
    EXPECT_EQ(beside_executable("x.so"), self.parent_path() / "x.so");
    // This also demands that the recorder module has been built into the directory of the test
    // program, which the tests with a default VideoRecorder count on.
    EXPECT_TRUE(fs::exists(beside_executable(VIDEO_MODULE_FILE)));
}

// Where the shared C++ library lives: a real module, but not a recorder.
fs::path some_other_library() {
    // dladdr tells which loaded object holds an address and returns zero when none does. The
    // address of std::terminate leads to the C++ runtime library when that is linked as a shared
    // one.
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&std::terminate), &info), 0);
    return info.dli_fname;
}

// Each case gets one step further than the one before: the file is missing, it cannot be loaded,
// it loads but lacks the entry point, and the entry point is there but returns null.
TEST(HostVideo, WithoutAUsableModuleStartIsAClearErrorAndNoFile) {
    testing::TempDrive dir;
    fs::path text = dir.path() / "text.so";
    std::ofstream(text) << "not a module\n";
    struct Case {
        fs::path module;
        std::string why;  // what the error says after the module's path
    };
    std::vector<Case> cases{
        {dir.path() / "missing.so", "No such file or directory"},
        {text, "file too short"},
        {some_other_library(), "undefined symbol: make_video_engine"},
        {STALE_VIDEO_MODULE, "a module of another build"},
    };
    fs::path file = dir.path() / "never.mp4";
    for (const Case& c : cases) {
        VideoRecorder recorder(c.module);
        std::string error;
        EXPECT_FALSE(recorder.start(file, VideoOptions{}, 0, error));
        std::string lead = "video recording is not available: " + c.module.string() + ": ";
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the lead.
        EXPECT_EQ(error.rfind(lead, 0), 0u) << error;
        // The search starts after the lead, so a word that happens to be in the module's path
        // cannot pass for the reason.
        EXPECT_NE(error.find(c.why, lead.size()), std::string::npos) << error;
        EXPECT_FALSE(recorder.recording());
        // What the host does with a recorder that never started is harmless.
        recorder.push_same_picture(0);
        // With nothing started there is nothing to complete, so finish reports success and error()
        // stays empty, although start failed before.
        EXPECT_TRUE(recorder.finish(error));
        EXPECT_EQ(recorder.frames_written(), 0u);
        EXPECT_EQ(recorder.error(), "");
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"text.so"});
}

// The largest 4:3 area that fits is centred, and its left and top edges are rounded down to even
// numbers. In 1080 x 1080 the picture is 810 high, which leaves 270 lines; half of that is 135 and
// becomes 134. In 802 x 600 the margin of 1 becomes 0.
TEST(HostVideoShape, AnyShapeKeepsTheWhole4By3PictureCentredAtEvenPlaces) {
    struct Case {
        int width, height;
        PictureArea area;
    };
    for (const Case& c : std::vector<Case>{{1440, 1080, {0, 0, 1440, 1080}},
                                           {1920, 1080, {240, 0, 1440, 1080}},
                                           {1280, 720, {160, 0, 960, 720}},
                                           {1080, 1080, {0, 134, 1080, 810}},
                                           {1000, 600, {100, 0, 800, 600}},
                                           {802, 600, {0, 0, 800, 600}}})
        EXPECT_EQ(picture_area(c.width, c.height), c.area) << c.width << "x" << c.height;
}

// Only the extension counts, in either case of letters, and a dot in a directory name does not. A
// name that is just "mp4" has no extension and so no container.
TEST(HostVideoShape, TheFileNameChoosesTheContainer) {
    EXPECT_EQ(video_container_of("a.mp4"), VideoContainer::MP4);
    EXPECT_EQ(video_container_of("dir.x/A.MKV"), VideoContainer::MATROSKA);
    EXPECT_EQ(video_container_of("a.webm"), VideoContainer::WEBM);
    EXPECT_EQ(video_container_of("a.apng"), VideoContainer::APNG);
    EXPECT_EQ(video_container_of("a.png"), std::nullopt);
    EXPECT_EQ(video_container_of("mp4"), std::nullopt);
}

TEST(HostVideoClip, TheSoundSpanOfAClipBeginsAndEndsWithItsPictures) {
    // 20 s falls inside monitor frame 1401, which begins at about 19.990 s, and 30 s inside frame
    // 2102. The span runs from the start of the first to the start of the second, so the frame
    // holding the end time is left out.
    SoundSpan span = SoundSpan::of_clip(20 * PS_PER_SECOND, 30 * PS_PER_SECOND, 48000);
    // Frame 1401 begins at 1401 * 1796 / 125875 s, frame 2102 at 2102 * 1796 / 125875 s.
    EXPECT_EQ(span.first, (1401ull * 1796 * 48000 + 125874) / 125875);
    // Adding 125874 before dividing by 125875 rounds up: a sound frame belongs to the span only if
    // it starts at or after the picture's edge. The start comes to 959502.74 and becomes 959503,
    // the end to 1439596.55 and becomes 1439597.
    EXPECT_EQ(span.end, (2102ull * 1796 * 48000 + 125874) / 125875);
    struct Case {
        uint64_t first;
        size_t frames, skip, count;
    };
    // cut tells how many frames of a piece to skip and how many to keep after them. A piece of 30
    // that starts 10 before the span gives 10 and 20; one that starts 10 before the end keeps 10
    // and skips none; a piece wholly outside is skipped in full.
    for (const Case& c : std::vector<Case>{{0, 100, 100, 0},
                                           {span.first - 10, 30, 10, 20},
                                           {span.first + 5, 30, 0, 30},
                                           {*span.end - 10, 30, 0, 10},
                                           {*span.end, 30, 30, 0}}) {
        auto [skip, count] = span.cut(c.first, c.frames);
        EXPECT_EQ(skip, c.skip) << c.first;
        EXPECT_EQ(count, c.count) << c.first;
    }
    // Without an end time the span stays open, so from time 0 each piece passes uncut.
    SoundSpan all = SoundSpan::of_clip(0, std::nullopt, 48000);
    EXPECT_EQ(all.cut(123, 45), (std::pair<size_t, size_t>{0, 45}));
}

TEST(HostVideoClip, AClipHoldsTheFramesAndSoundBetweenItsEndsAndDrawsItsFirstPicture) {
    testing::TempDrive dir;
    fs::path file = dir.path() / "clip.mp4";
    VideoRecorder recorder;
    std::string error;
    VideoStart start;
    start.options = VideoOptions{320, 240, VideoOptions::NATIVE, 30};
    // Both ends lie 5 ms into a monitor frame, to show that they are taken back to the frame's
    // start. Frames 20 to 49 belong to the clip, which makes 30.
    start.from = VideoRecorder::monitor_frame_start(20) + 5 * PS_PER_MS;
    start.to = VideoRecorder::monitor_frame_start(50) + 5 * PS_PER_MS;
    ASSERT_TRUE(recorder.start(file, start, error)) << error;
    EXPECT_FALSE(recorder.takes(VideoRecorder::monitor_frame_start(19) + 13 * PS_PER_MS));
    EXPECT_TRUE(recorder.takes(VideoRecorder::monitor_frame_start(20) + 13 * PS_PER_MS));
    EXPECT_TRUE(recorder.takes(VideoRecorder::monitor_frame_start(49) + 13 * PS_PER_MS));
    // Refused although the clip's end time lies within frame 50, because the end is moved back to
    // the start of that frame.
    EXPECT_FALSE(recorder.takes(VideoRecorder::monitor_frame_start(50) + 13 * PS_PER_MS));
    EXPECT_FALSE(recorder.has_picture());
    // The feed starts at frame 0 and runs on past the end, so the recorder itself must drop what
    // lies outside the clip. Frame 20 is a multiple of four and so brings a new picture.
    feed(recorder, 75);
    EXPECT_TRUE(recorder.has_picture());
    ASSERT_TRUE(recorder.finish(error)) << error;
    EXPECT_EQ(recorder.frames_written(), 30u);
    SoundSpan span = SoundSpan::of_clip(start.from, start.to, AudioOutput::RATE_HZ);
    // end is optional and may be dereferenced here because start.to is set.
    EXPECT_EQ(recorder.audio_frames_written(), *span.end - span.first);
    auto values = testing::probe_media(file);
    EXPECT_EQ(values["video.nb_read_frames"], "30");
}

TEST(HostVideoClip, TheSummaryLineNamesFileLengthFramesAndSize) {
    // Sizes are in millions of bytes: 12,853,429 is shown as 12.9 with one decimal, while the
    // 480,000 below gets two and becomes 0.48. The length is rounded to milliseconds.
    EXPECT_EQ(recording_summary("clip.mp4", 10.00195, 701, 12'853'429),
              "clip.mp4: 10.002 s, 701 frames, 12.9 MB");
    EXPECT_EQ(recording_summary("a.apng", 2.0, 140, 480'000), "a.apng: 2.000 s, 140 frames, 0.48 MB");
}

// Stereo sine frames at `amplitude`, 997 Hz.
std::vector<int16_t> sine(double amplitude, size_t frames) {
    std::vector<int16_t> out(2 * frames);
    for (size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] =
            int16_t(std::lround(amplitude * std::sin(2 * M_PI * 997.0 * double(i) / 48000)));
    return out;
}

// Runs a whole sound through a fresh meter, so no measurement carries over into the next one.
Loudness measured(const std::vector<int16_t>& sound) {
    LoudnessMeter meter;
    std::string error;
    EXPECT_TRUE(meter.open(error)) << error;
    // In uneven pieces, as a run hands them over.
    for (size_t at = 0; at < sound.size() / 2;) {
        // 777 does not divide the 240,000 frames of the sine sounds, so the last piece is a
        // shorter one and min keeps it from reading past the end.
        size_t count = std::min<size_t>(777, sound.size() / 2 - at);
        meter.add(sound.data() + 2 * at, count);
        at += count;
    }
    Loudness result;
    EXPECT_TRUE(meter.finish(result, error)) << error;
    return result;
}

// Halving the amplitude lowers the level by 20 * log10(2) = 6.02 dB. An amplitude of 16384 is half
// of full scale, hence a peak of -6.02, and 8192 is a quarter, hence -12.04.
TEST(HostLoudness, TheMeterFollowsTheLevelAndTellsSilence) {
    Loudness half = measured(sine(16384, 5 * 48000));
    Loudness quarter = measured(sine(8192, 5 * 48000));
    EXPECT_FALSE(half.gated_out);
    EXPECT_NEAR(half.integrated_lufs - quarter.integrated_lufs, 6.02, 0.05);
    EXPECT_NEAR(half.true_peak_dbtp, -6.02, 0.1);
    EXPECT_NEAR(quarter.true_peak_dbtp, -12.04, 0.1);
    // Two samples per frame make this one second of stereo silence. None of it passes the gate, so
    // gated_out is what tells it from a measured level.
    Loudness silent = measured(std::vector<int16_t>(2 * 48000, 0));
    EXPECT_TRUE(silent.gated_out);
}

}  // namespace
}  // namespace pc
