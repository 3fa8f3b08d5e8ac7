// Recordings made to be shared: clips of a run, their loudness, sizes of another shape, the
// other containers (Matroska, WebM, animated PNG) and their tags.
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

// ---- made to be shared: clips, loudness, shapes, containers --------------------------------

// A file's tags as ffprobe reads them, by lower-case name.
std::map<std::string, std::string> tags_of(const fs::path& file) {
    // The flat writer prints one tag per line, such as format.tags.title="Vexora". Error text is
    // thrown away, so a file that ffprobe cannot read gives no matches and an empty map.
    std::string text = pc::testing::command_text(
        "ffprobe -v error -show_entries format_tags -of "
        "flat " +
        quoted(file) + " 2>/dev/null");
    std::map<std::string, std::string> tags;
    // The dot does not match a line break, so a match stays within one line, and the greedy group
    // runs to the last quote on that line.
    std::regex line("format\\.tags\\.([A-Za-z_]+)=\"(.*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        std::string key = (*it)[1];
        // Containers differ in the case of tag names (Matroska has TITLE), so lowering the keys
        // lets one lookup serve them all. The cast keeps a negative char from reaching tolower,
        // where it would be undefined.
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        tags[key] = (*it)[2];
    }
    return tags;
}

// The show's title, makers and year (its closing line's), and the sound device heard.
void expect_credits(std::map<std::string, std::string> tags, const std::string& comment,
                    const std::string& file) {
    // The map is a copy because operator[] inserts an empty string for a missing tag. That empty
    // string then fails the comparison, and the message names the file.
    EXPECT_EQ(tags["title"], "Vexora") << file;
    EXPECT_EQ(tags["artist"], "Mothex/Bassrook/Tintfox of Zyth") << file;
    EXPECT_EQ(tags["date"], "1995") << file;
    EXPECT_EQ(tags["comment"], comment) << file;
}

// Both values stay 0 when the meter's text is not found, and 0 lies outside the limits that the
// tests set around -14 LUFS and below -1 dBTP.
struct Measured {
    double integrated = 0, true_peak = 0;
};

// FFmpeg's own EBU R128 meter on a file, an independent measurement of what the file holds.
Measured loudness_of(const fs::path& file) {
    std::string text = pc::testing::command_text("ffmpeg -hide_banner -nostats -i " + quoted(file) +
                                                 " -vn -af ebur128=peak=true -f null - 2>&1");
    Measured m;
    std::smatch match;
    // The meter can also log running values on the way, so only the text from the last "Summary:"
    // is searched. When there is none, min turns npos into the text's size, and substr returns an
    // empty string instead of throwing.
    std::string summary = text.substr(std::min(text.size(), text.rfind("Summary:")));
    if (std::regex_search(summary, match, std::regex("I:\\s+(-?[0-9.]+) LUFS")))
        m.integrated = std::stod(match[1]);
    // Digital silence has a peak of -inf, which becomes -1000 so that callers compare finite
    // numbers.
    if (std::regex_search(summary, match, std::regex("Peak:\\s+(-?[0-9.inf]+) dBFS")))
        m.true_peak = match[1] == "-inf" ? -1000 : std::stod(match[1]);
    return m;
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> mp4_boxes(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        // A box starts with a big-endian 32-bit size that includes its own 8-byte header, then a
        // four-letter type. A box of 32 bytes at offset 0 therefore puts the next one at 32.
        uint64_t size = uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 |
                        uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
        boxes.emplace_back(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8);
        // Sizes 0 and 1 have special meanings in MP4 (up to the end of the file, and a 64-bit size
        // that follows). The walk ends at such a box, with its name already in the list; going on
        // with size 0 would never advance.
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// Late in monitor frame n, after its retrace: the picture it scanned is the last one shown.
VirtualTime late_in_frame(uint64_t n) {
    // The product comes before the division because this is integer arithmetic. A frame lasts
    // about 14.27 ms, so the result lies about 13.84 ms into it.
    VirtualTime start = VideoRecorder::monitor_frame_start(n);
    return start + (VideoRecorder::monitor_frame_start(n + 1) - start) * 97 / 100;
}

constexpr VirtualTime SECOND = pc::PS_PER_SECOND;

// A single run writes the clip, the WAV and both screenshots, so the pictures and the sound can be
// checked against what that same run showed and played.
TEST(LauncherVideoClip, ATenSecondClipAtMinus14LufsStartsOnItsPictureAndIsMadeForTheWeb) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    const uint64_t first = VideoRecorder::monitor_frame_at(20 * SECOND);
    // The end is exclusive: the clip holds end - first frames, about 701 for ten seconds at 70.09
    // Hz, and its last frame is end - 1.
    const uint64_t end = VideoRecorder::monitor_frame_at(30 * SECOND);
    Outcome out =
        run_launcher(drive,
                     "--headless --keys 2251 --video-from 20 --video-to 30 --loudness -14 "
                     "--video clip.mp4 --wav clip.wav --screenshot " +
                         seconds_text(late_in_frame(first)) + "=first.png --screenshot " +
                         seconds_text(late_in_frame(end - 1)) + "=last.png");
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_NE(out.output.find("vexora: --loudness: the sound measures "), std::string::npos)
        << out.output;
    EXPECT_NE(out.output.find("it reaches -14.0 LUFS"), std::string::npos) << out.output;
    // The command line never gave --until, so no message may mention it.
    EXPECT_EQ(out.output.find("--until"), std::string::npos) << out.output;

    fs::path video = drive.path() / "clip.mp4";
    auto values = pc::testing::probe_media(video);
    EXPECT_EQ(values["video.codec_name"], "h264");
    EXPECT_EQ(values["audio.codec_name"], "aac");
    EXPECT_EQ(values["video.nb_read_frames"], std::to_string(end - first));
    // The clip is made of whole monitor frames, so its length can miss 10 s by part of a frame:
    // 701 frames last 10.002 s.
    EXPECT_NEAR(number(values["video.duration"]), 10.0, FRAME_SECONDS);
    EXPECT_NEAR(number(values["format.duration"]), 10.0, FRAME_SECONDS);
    // A missing field reads as -1 through number(), so these two checks also fail when a stream
    // has no start time.
    EXPECT_EQ(number(values["video.start_time"]), 0);
    EXPECT_EQ(number(values["audio.start_time"]), 0);

    // The first and last frames are the pictures on the screen at the clip's ends.
    for (auto [index, shot] :
         {std::pair<uint64_t, const char*>{0, "first.png"}, {end - first - 1, "last.png"}}) {
        ScreenPicture screenshot = decoded("-i " + quoted(drive.path() / shot), 320, 200);
        ASSERT_FALSE(screenshot.rgb.empty()) << shot;
        // The 320x200 screenshot is stretched 4.5 times in width and 5.4 times in height, which
        // gives the 4:3 picture that the video holds.
        ScreenPicture expected = pc::scale_picture(screenshot, 1440, 1080);
        // The comma inside eq() is escaped because a bare comma would start the next filter. The
        // scale filter then turns limited-range BT.709 into RGB, and -vsync 0 passes the chosen
        // frame on without repeating or dropping any.
        std::string select = "-vf 'select=eq(n\\," + std::to_string(index) +
                             "),scale=in_color_matrix=bt709:in_range=limited:"
                             "flags=accurate_rnd+full_chroma_int+bicubic' -vsync 0";
        ScreenPicture frame = decoded("-i " + quoted(video) + " " + select, 1440, 1080);
        ASSERT_FALSE(frame.rgb.empty()) << index;
        // A PSNR of 35 dB means a mean squared error of about 20.6, or roughly 4.5 levels out of
        // 255 per channel, which leaves room for the losses of H.264.
        EXPECT_GE(psnr(frame, expected), 35.0) << shot;
    }

    // Loud enough for a video site, and no peak over -1 dBTP in what was recorded.
    Measured file = loudness_of(video);
    // AAC is lossy, so the level decoded from the video may drift by up to 1 LU. The WAV holds
    // plain samples, so it gets the tighter limit, and the peak is checked there.
    EXPECT_NEAR(file.integrated, -14.0, 1.0);
    Measured wav = loudness_of(drive.path() / "clip.wav");
    EXPECT_NEAR(wav.integrated, -14.0, 0.2);
    EXPECT_LE(wav.true_peak, -1.0);

    // The WAV holds the same stretch, to the sample.
    auto span = pc::SoundSpan::of_clip(20 * SECOND, 30 * SECOND, 48000);
    // The header takes 44 bytes and each stereo frame of 16-bit samples takes 4. A span of 480000
    // frames would make a file of 1920044 bytes.
    EXPECT_EQ(drive.read("clip.wav").size(), 44 + 4 * (*span.end - span.first));

    // The index comes before the data; the show's tags and the sound device are there.
    std::vector<std::string> boxes = mp4_boxes(drive.read("clip.mp4"));
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both boxes must be present before their order means anything: find returns end() for a
    // missing one, so a lone moov would still compare as earlier than mdat. With the index first,
    // a player can start before the whole file has arrived.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    expect_credits(tags_of(video), "Sound: Sound Blaster Pro, stereo", "clip.mp4");
}

TEST(LauncherVideoClip, ASixteenByNineSizeKeepsTheWholePictureBetweenBlackBars) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    const uint64_t first = VideoRecorder::monitor_frame_at(20 * SECOND);
    Outcome out = run_launcher(drive,
                               "--headless --keys 2251 --video-from 20 --video-to 20.5 "
                               "--video-size 1920x1080 --video wide.mp4 --screenshot " +
                                   seconds_text(late_in_frame(first)) + "=first.png");
    ASSERT_EQ(out.exit_code, 0) << out.output;
    fs::path video = drive.path() / "wide.mp4";
    auto values = pc::testing::probe_media(video);
    EXPECT_EQ(values["video.width"], "1920");
    EXPECT_EQ(values["video.height"], "1080");
    // No frame is selected here, so decoded() takes the first one, which is the picture that
    // first.png shows.
    ScreenPicture frame =
        decoded("-i " + quoted(video) +
                    " -vf 'scale=in_color_matrix=bt709:in_range=limited:flags=accurate_rnd+"
                    "full_chroma_int+bicubic'",
                1920, 1080);
    ASSERT_FALSE(frame.rgb.empty());
    // 240 black columns at each side, the 4:3 picture between them.
    ScreenPicture inside{1440, 1080, {}};
    int brightest_bar = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            uint32_t rgb = frame.rgb[size_t(y) * 1920 + size_t(x)];
            if (x >= 240 && x < 1680) {
                // The loops go row by row, so the pushed pixels end up in the same order as those
                // of the scaled screenshot, 1440 * 1080 in total.
                inside.rgb.push_back(rgb);
            } else if (x < 236 || x >= 1684) {  // the colour planes' halves blur the edge
                // Columns 236 to 239 and 1680 to 1683 belong to neither group. In the others the
                // brightest single channel counts, so a tint in the bars is caught as well as
                // grey.
                for (int shift : {16, 8, 0})
                    brightest_bar = std::max(brightest_bar, int(rgb >> shift & 0xFF));
            }
        }
    // Lossy coding and the conversion to RGB may leave black a level or two above 0.
    EXPECT_LE(brightest_bar, 2);
    ScreenPicture screenshot = decoded("-i " + quoted(drive.path() / "first.png"), 320, 200);
    ASSERT_FALSE(screenshot.rgb.empty());
    EXPECT_GE(psnr(inside, pc::scale_picture(screenshot, 1440, 1080)), 35.0);
}

TEST(LauncherVideoClip, WebMAndMatroskaHoldTheirCodecsAndTheSameTags) {
    struct Case {
        const char* file;
        const char* video_codec;
        const char* audio_codec;
    };
    for (const Case& c :
         std::vector<Case>{{"clip.webm", "vp9", "opus"}, {"clip.mkv", "h264", "aac"}}) {
        // Each case gets its own drive, so the list of names at the end shows what this one run
        // left behind, including any unfinished file.
        TempDrive drive;
        fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
        Outcome out = run_launcher(drive, std::string("--headless --keys 3451 --video-from 20 "
                                                      "--video-to 22 --video ") +
                                              c.file);
        ASSERT_EQ(out.exit_code, 0) << out.output;
        fs::path video = drive.path() / c.file;
        auto values = pc::testing::probe_media(video);
        EXPECT_EQ(values["video.codec_name"], c.video_codec) << c.file;
        EXPECT_EQ(values["audio.codec_name"], c.audio_codec) << c.file;
        EXPECT_EQ(values["video.width"], "1440") << c.file;
        // The container must not change the number of pictures: both hold one for each monitor
        // frame between 20 and 22 s, about 140.
        EXPECT_EQ(values["video.nb_read_frames"],
                  std::to_string(VideoRecorder::monitor_frame_at(22 * SECOND) -
                                 VideoRecorder::monitor_frame_at(20 * SECOND)))
            << c.file;
        EXPECT_NEAR(number(values["format.duration"]), 2.0, 2 * FRAME_SECONDS) << c.file;
        expect_credits(tags_of(video), "Sound: Gravis UltraSound", c.file);
        EXPECT_EQ(drive.names(), (std::vector<std::string>{c.file, "vexora.dat"}));
    }
}

// The chunks of a PNG file: type and data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> png_chunks(
    const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    // The walk starts after the 8-byte signature. Each chunk adds 12 bytes to its data: length,
    // type and checksum, of which the checksum is not verified. A first chunk with 13 bytes of
    // data runs from 8 to 33.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 |
                        size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // A chunk whose stated length passes the end of the file stops the walk, so the copies
        // below stay within the bytes.
        if (at + 12 + length > bytes.size()) break;
        chunks.emplace_back(std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8),
                            std::vector<uint8_t>(bytes.begin() + long(at) + 8,
                                                 bytes.begin() + long(at + 8 + length)));
        at += 12 + length;
    }
    return chunks;
}

TEST(LauncherVideoClip, AnAnimatedPngHoldsTheScreenshotsPixelForPixelAtTheirExactTimes) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    const uint64_t first = VideoRecorder::monitor_frame_at(20 * SECOND);
    const uint64_t end = VideoRecorder::monitor_frame_at(22 * SECOND);
    // These are positions within the clip: three neighbours that would show a slip of one frame,
    // one from the middle, and the last.
    const std::vector<uint64_t> frames{0, 1, 2, 57, end - first - 1};
    // With no size given the animation keeps the screen's own 320x200, and PNG is lossless, so the
    // frames can be compared for equality and need no PSNR limit.
    std::string args = "--headless --keys 2251 --video-from 20 --video-to 22 --video clip.apng";
    for (uint64_t m : frames)
        args += " --screenshot " + seconds_text(late_in_frame(first + m)) + "=shot" +
                std::to_string(m) + ".png";
    Outcome out = run_launcher(drive, args);
    ASSERT_EQ(out.exit_code, 0) << out.output;
    fs::path animation = drive.path() / "clip.apng";
    auto values = pc::testing::probe_media(animation);
    EXPECT_EQ(values["video.codec_name"], "apng");
    EXPECT_EQ(values["video.width"], "320");
    EXPECT_EQ(values["video.height"], "200");
    EXPECT_EQ(values["video.nb_read_frames"], std::to_string(end - first));
    for (uint64_t m : frames) {
        ScreenPicture screenshot =
            decoded("-i " + quoted(drive.path() / ("shot" + std::to_string(m) + ".png")), 320, 200);
        ScreenPicture frame = decoded(
            "-i " + quoted(animation) + " -vf 'select=eq(n\\," + std::to_string(m) + ")' -vsync 0",
            320, 200);
        ASSERT_FALSE(screenshot.rgb.empty());
        ASSERT_FALSE(frame.rgb.empty()) << m;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two lists of 64000 pixels.
        EXPECT_TRUE(frame.rgb == screenshot.rgb) << "frame " << m;
    }
    // The two moments must differ, or a file that repeated one still picture could pass the checks
    // above.
    EXPECT_FALSE(decoded("-i " + quoted(drive.path() / "shot0.png"), 320, 200).rgb ==
                 decoded("-i " + quoted(drive.path() / "shot57.png"), 320, 200).rgb);

    // One palette, and each frame's delay a fraction that puts it within 16 us of its time and
    // every fifth exactly on it: frame n at n * 1796 / 125875 s.
    auto chunks = png_chunks(drive.read("clip.apng"));
    auto count = [&](const char* type) {
        return std::count_if(chunks.begin(), chunks.end(),
                             [&](const auto& c) { return c.first == type; });
    };
    EXPECT_EQ(count("PLTE"), 1);
    std::vector<std::pair<uint32_t, uint32_t>> delays;
    std::map<std::string, std::string> texts;
    for (const auto& [type, data] : chunks) {
        // In an fcTL chunk the delay's numerator is at bytes 20 and 21 and its denominator at 22
        // and 23, both big-endian. Sixteen bits cannot hold 125875, but five frames together last
        // 1796/25175 s, which fits; so the sum can be exact at every fifth frame.
        if (type == "fcTL")
            delays.emplace_back(uint32_t(data[20]) << 8 | data[21],
                                uint32_t(data[22]) << 8 | data[23]);
        // The keyword ends at the first zero byte, and the rest of the chunk is its text.
        if (type == "tEXt") {
            auto zero = std::find(data.begin(), data.end(), 0);
            texts[std::string(data.begin(), zero)] = std::string(zero + 1, data.end());
        }
    }
    // There must be one delay for each frame, since the loop below takes the sum of the first n +
    // 1 delays as the time of frame n + 1.
    ASSERT_EQ(delays.size(), end - first);
    // Sums in units of 1 / (25175 * 125875) s, which every delay and every frame time divides.
    constexpr uint64_t UNIT = 25175ull * 125875;
    uint64_t at = 0;
    // The last delay is left out because no frame follows it.
    for (size_t n = 0; n + 1 < delays.size(); ++n) {
        // Dividing first is exact, as the denominator divides UNIT, and it keeps the product
        // small. In these units one monitor frame is 1796 * 25175 = 45214300.
        at += UNIT / delays[n].second * delays[n].first;
        uint64_t exact = (n + 1) * 1796 * (UNIT / 125875);
        // The values are unsigned, so the smaller is taken from the larger to avoid wrapping
        // round.
        uint64_t off = at > exact ? at - exact : exact - at;
        // 16 us is 50702 of these units.
        EXPECT_LE(off, UNIT * 16 / 1'000'000) << "frame " << n + 1;
        if ((n + 1) % 5 == 0) {
            EXPECT_EQ(at, exact) << "frame " << n + 1;
        }
    }
    // PNG's own keywords for the same tags.
    expect_credits({{"title", texts["Title"]},
                    {"artist", texts["Author"]},
                    {"date", texts["Creation Time"]},
                    {"comment", texts["Comment"]}},
                   "Sound: Sound Blaster Pro, stereo", "clip.apng");
}

TEST(LauncherVideoClip, ASilentStretchIsRecordedSilentWithoutGain) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    Outcome out = run_launcher(
        drive,
        "--headless --keys 4 --video-from 5 --video-to 6 --loudness -14 --wav quiet.wav "
        "--video quiet.mp4");
    ASSERT_EQ(out.exit_code, 0) << out.output;
    EXPECT_NE(out.output.find("vexora: --loudness: the sound is silent"), std::string::npos)
        << out.output;
    EXPECT_NE(out.output.find("no gain was applied"), std::string::npos) << out.output;
    std::vector<int16_t> samples = samples_of(drive.read("quiet.wav"), 44);
    // One second of stereo at 48000 Hz is 96000 samples, and the clip may fall a little short of
    // that. The check also matters because all_of is true for an empty list.
    EXPECT_GT(samples.size(), 2u * 47000);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(tags_of(drive.path() / "quiet.mp4")["comment"], "Sound: none");
}

TEST(LauncherVideoClip, AClipTheRunCannotGiveIsRefusedBeforeTheRunInOneLine) {
    struct Case {
        std::string args;
        std::string line;
    };
    // The expected texts stop at 72.47, so further digits of the run's end do not matter. In the
    // second case the clip would last 62.47 s, over the limit of 30 s.
    const std::vector<Case> cases{
        {"--video late.mp4 --video-from 80", "vexora: --video-from: the run ends at 72.47"},
        {"--video long.apng --video-from 10",
         "vexora: --video: an animated PNG holds at most 30 s and the clip runs from 10.000 s "
         "to 72.47"},
        {"--video late.mp4 --video-from 20 --video-to 10",
         "vexora: --video-to: not after "
         "--video-from"},
        {"--video late.mp4 --loudness 5",
         "vexora: --loudness: '5' is not a loudness in LUFS "
         "from -70 to 0"},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
        Outcome out = run_launcher(drive, "--headless --keys 2251 " + c.args);
        EXPECT_EQ(out.exit_code, 2) << c.args << "\n" << out.output;
        // Only the line: not the show's text, which the run would have printed.
        EXPECT_EQ(out.output.rfind(c.line, 0), 0u) << c.args << "\n" << out.output;
        // Together with the check that the output begins with the expected text, a single line
        // break proves that nothing else was printed.
        EXPECT_EQ(std::count(out.output.begin(), out.output.end(), '\n'), 1) << out.output;
        // A refusal must not leave even an empty or partial video behind.
        EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"}) << c.args;
    }
}

// A clip that asks for more than the run gives ends with the run, and the line says so.
TEST(LauncherVideoClip, AClipPastTheRunsEndEndsWithTheRunAndSaysSo) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    Outcome out = run_launcher(drive,
                               "--headless --keys 4 --video-from 71 --video-to 500 "
                               "--video-fps 30 --video-size 320x240 --video end.mp4");
    ASSERT_EQ(out.exit_code, 0) << out.output;
    const std::string said = "vexora: --video-to: the run ends at ";
    size_t at = out.output.find(said);
    ASSERT_NE(at, std::string::npos) << out.output;
    // The search starts at the message's own position, so the ending has to come after its
    // beginning.
    EXPECT_NE(out.output.find(" s, so the clip ends there\n", at), std::string::npos) << out.output;
    // The clip runs from 71 s to where the run ends, as the line says.
    double ended_at = number(out.output.substr(at + said.size(), 6));
    // The six characters after the message hold the time, such as 72.470, for which the clip would
    // last 1.47 s.
    double seconds = number(pc::testing::probe_media(drive.path() / "end.mp4")["format.duration"]);
    // At 30 frames a second a frame lasts 0.033 s, so the tolerance covers the rounding to a whole
    // frame.
    EXPECT_NEAR(seconds, ended_at - 71.0, 0.05) << out.output;
}

TEST(LauncherVideoClip, CtrlCLeavesAValidShorterFileInEveryContainer) {
    struct Case {
        const char* file;
        const char* more;
        const char* codec;
    };
    // The animated PNG needs a range because it may hold at most 30 s, and the whole show would be
    // refused; 20 to 49 is 29 s. The other two record from the start.
    for (const Case& c :
         std::vector<Case>{{"show.webm", "", "vp9"},
                           {"show.mkv", "", "h264"},
                           {"show.apng", "--video-from 20 --video-to 49", "apng"}}) {
        TempDrive drive;
        Outcome out = interrupted_run(drive, 1, c.file, c.more);
        // 130 is the shell's convention for a run ended by Ctrl-C: 128 plus SIGINT's number, 2.
        EXPECT_EQ(out.exit_code, 130) << c.file << "\n" << out.output;
        EXPECT_NE(out.output.find(std::string("the run was stopped; ") + c.file + " holds"),
                  std::string::npos)
            << out.output;
        auto values = pc::testing::probe_media(drive.path() / c.file);
        EXPECT_EQ(values["video.codec_name"], c.codec) << c.file;
        EXPECT_GT(number(values["video.nb_read_frames"]), 10) << c.file;
        // interrupted_run sends the launcher's output to out.txt in the same drive, which is why
        // that name is in the list.
        EXPECT_EQ(drive.names(), (std::vector<std::string>{"out.txt", c.file, "vexora.dat"}));
    }
}

TEST(LauncherVideoClip, OnATerminalTheRecordingEndsWithOneLineOfFileLengthFramesAndSize) {
    if (pc::testing::command_text("command -v script").empty()) GTEST_SKIP() << "no script(1)";
    TempDrive drive;
    // script(1) gives the run a terminal of its own; a pipe gets no such line.
    Outcome out = run("cd " + quoted(drive.path()) + " && script -qec \"" + VEXORA_EXE +
                      " --headless --keys 2251 --video-from 20 --video-to 22 --video clip.mp4"
                      " >/dev/null\" /dev/null </dev/null");
    ASSERT_EQ(out.exit_code, 0) << out.output;
    uint64_t frames =
        VideoRecorder::monitor_frame_at(22 * SECOND) - VideoRecorder::monitor_frame_at(20 * SECOND);
    std::smatch match;
    // The line must be the last thing printed. A terminal turns the line break into a carriage
    // return and a line feed, hence the optional \r.
    ASSERT_TRUE(std::regex_search(out.output, match,
                                  std::regex("vexora: clip\\.mp4: ([0-9.]+) s, ([0-9]+) frames, "
                                             "([0-9.]+) MB\r?\n$")))
        << out.output;
    EXPECT_NEAR(std::stod(match[1]), 2.0, FRAME_SECONDS);
    EXPECT_EQ(match[2], std::to_string(frames));
    // A megabyte here is 1000000 bytes, and the tolerance allows for a size printed with two
    // decimals.
    EXPECT_NEAR(std::stod(match[3]), double(fs::file_size(drive.path() / "clip.mp4")) / 1e6, 0.01);
    // The second run writes another name in the same drive, so its output is searched for that
    // name followed by a colon.
    Outcome piped = run_launcher(drive,
                                 "--headless --keys 2251 --video-from 20 --video-to 22 "
                                 "--video again.mp4");
    EXPECT_EQ(piped.output.find("again.mp4:"), std::string::npos) << piped.output;
}

}  // namespace
