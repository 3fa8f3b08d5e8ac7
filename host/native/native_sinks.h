// The native host's sinks: the sound device, a video recording, and the window's count of
// pictures made for --stats. (The window takes its pictures from the picture cache when it
// presents; the WAV and screenshot sinks are host-neutral, in host/core.)
#pragma once

#include "host/core/sinks.h"
#include "host/core/viewer/replay.h"
#include "host/native/audio.h"
#include "host/native/window/realtime_stats.h"
#include "host/native/video/video_recorder.h"

namespace pc {

// The speaker. A frame step is recorded only, not heard.
class SpeakerSink final : public SoundSink {
  public:
    SpeakerSink(AudioDevice& audio, const Replay& replay) : audio_(audio), replay_(replay) {}
    void take_sound(const int16_t* left_right, size_t frames, uint64_t first) override {
        if (!replay_.step_pending()) audio_.push(left_right, frames, first);
    }

  private:
    AudioDevice& audio_;
    const Replay& replay_;
};

// A recording while it runs (--video, or one started by the window's key). What a seek runs
// through is not recorded, nor what lies outside a clip; a clip's first picture is given
// whole, changed or not.
class VideoSink final : public PictureSink, public SoundSink {
  public:
    explicit VideoSink(VideoRecorder& video) : video_(video) {}
    bool wants_picture(const ScannedFrame& frame) const override {
        return !frame.seeking_to && video_.takes(frame.at);
    }
    void take_picture(const ScreenPicture& picture, const ScannedFrame& frame,
                      bool changed) override {
        if (changed || !video_.has_picture())
            video_.push_picture(picture, frame.at);
        else
            video_.push_same_picture(frame.at);
    }
    void take_sound(const int16_t* left_right, size_t frames, uint64_t first) override {
        if (video_.recording()) video_.push_audio(left_right, frames, first);
    }

  private:
    VideoRecorder& video_;
};

// The window: on the way to a seek's target only the last picture before it will be shown.
class WindowSink final : public PictureSink {
  public:
    explicit WindowSink(RealTimeStats* stats) : stats_(stats) {}
    bool wants_picture(const ScannedFrame& frame) const override {
        return !frame.seeking_to || *frame.seeking_to < frame.next_retrace;
    }
    void take_picture(const ScreenPicture&, const ScannedFrame& frame, bool changed) override {
        if (stats_ && changed && !frame.seeking_to) stats_->picture_made();
    }

  private:
    RealTimeStats* stats_;
};

}  // namespace pc
