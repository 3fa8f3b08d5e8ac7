// A run recorded as a video file through FFmpeg's libraries: H.264 and AAC in MP4 or Matroska
// (.mp4, .mkv), VP9 and Opus in WebM (.webm), or an animated PNG without sound (.apng).
//
// Exact by construction, because the machine is: at the native rate every picture the monitor
// scanned out becomes one frame, and the video's time base is the VGA frame period itself
// (800 x 449 dots of the 25.175 MHz clock), so frame n of the recording lies at exactly n
// periods; at a fixed rate, frame m is the picture on the screen at m / rate. Sound frame k
// stands for k / 48 kHz. Both count from the recording's origin, the start of the scan of the
// frame it begins in, so the first sample and the first frame begin together. A clip ends
// where the monitor's frame that holds its end begins: the sound stops with the last picture.
//
// A size of another shape than 4:3 gets the picture whole, as large as it fits, centred between
// black bars. An animated PNG keeps the screen's own pixels: its size is the picture's, its
// colours a palette of the clip's (when it has at most 256), its delays exact fractions.
//
// The file is written under a temporary name beside the target and takes the target's name
// only when it is finished: a recording that fails (an unwritable directory, a full disk) or is
// abandoned leaves nothing half-written under the name asked for. The window and the headless
// host feed it alike; it knows nothing of either.
//
// The encoding itself is done by a module opened on the first start (video_recorder_engine.h),
// so that a run that records nothing never loads FFmpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/video_options.h"
#include "platform/chips/vga.h"
#include "platform/machine/virtual_time.h"

namespace pc {

class VideoEngine;

// Everything a recording starts with.
struct VideoStart {
    VideoOptions options;
    VideoTags tags;
    VirtualTime from = 0;           // the frame being scanned then is the first
    std::optional<VirtualTime> to;  // the frame being scanned then is not in the clip
    std::vector<uint32_t> palette;  // an animated PNG's colours; empty: full RGB
};

class VideoRecorder {
  public:
    static constexpr uint64_t DOTS_PER_FRAME = MONITOR_DOTS_PER_FRAME;
    // The monitor's rate as a fraction: 25,175,000 / 359,200 = 125,875 / 1,796 (70.086 Hz).
    static constexpr uint64_t NATIVE_RATE_NUM = 125'875;
    static constexpr uint64_t NATIVE_RATE_DEN = 1'796;
    // The temporary name's ending while a recording is written.
    static constexpr const char* PART_SUFFIX = ".part";

    // With the module beside the executable, or with the one at `module`.
    VideoRecorder();
    explicit VideoRecorder(std::filesystem::path module);
    ~VideoRecorder();  // abandons a recording that was not finished
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Starts recording into `file` from the frame that is being scanned at virtual time
    // `from`. False with `error` (one line) when the module, the encoders or the file cannot be
    // set up.
    bool start(const std::filesystem::path& file, const VideoOptions& options, VirtualTime from,
               std::string& error);
    bool start(const std::filesystem::path& file, const VideoStart& start, std::string& error);
    bool recording() const;
    // Whether the picture scanned at `scanned_at` belongs in the recording, and whether the
    // recording has a picture yet (the first one it takes must be drawn, changed or not).
    bool takes(VirtualTime scanned_at) const;
    bool has_picture() const;

    // The picture the monitor scanned out in the frame that `scanned_at` falls in (any time
    // of that frame's scan, its retrace included).
    void push_picture(const ScreenPicture& picture, VirtualTime scanned_at);
    // The same picture as the one pushed before, scanned again.
    void push_same_picture(VirtualTime scanned_at);
    // Stereo frames at the machine's rate; `first_frame` is the number of the first of them,
    // counted from power-on. Frames before the recording's origin are left out.
    void push_audio(const int16_t* left_right, size_t frames, uint64_t first_frame);

    // Drains the encoders, completes the file and gives it its name. False with `error` when
    // something could not be written; no file is left then.
    bool finish(std::string& error);
    // Stops without a file: the temporary one is removed.
    void abandon();

    // The first fault while recording, empty while there is none (pushes after it do nothing).
    const std::string& error() const;
    // Of the recording going on, or else of the last one.
    uint64_t frames_written() const;
    uint64_t audio_frames_written() const;
    double seconds_written() const;

    // Frame n of the monitor (counted from power-on) is the one whose scan `t` falls in.
    static uint64_t monitor_frame_at(VirtualTime t) { return pc::monitor_frame_at(t); }
    static VirtualTime monitor_frame_start(uint64_t frame) { return pc::monitor_frame_start(frame); }

  private:
    std::filesystem::path module_;
    uint64_t first_frame_ = 0;                // the monitor's frame the recording begins with
    std::optional<uint64_t> end_frame_;       // the first one after it
    std::unique_ptr<VideoEngine> engine_;  // from the first start on
};

}  // namespace pc
