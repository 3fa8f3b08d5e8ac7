// Where a run's pictures and sound go. One run feeds many sinks (the window, the screenshots,
// a WAV, a video, the viewer's recordings); the host hands each picture and each stretch of
// sound to all of them through these two interfaces, and none of them changes the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/core/sound/wav.h"
#include "host/core/video_options.h"
#include "platform/chips/vga.h"
#include "platform/machine/virtual_time.h"

namespace pc {

// A frame the monitor has just scanned.
struct ScannedFrame {
    VirtualTime at;            // when its retrace began
    VirtualTime next_retrace;  // when the next frame's begins
    // Set while the run goes headless to a seek's target: what it runs through is not shown.
    std::optional<VirtualTime> seeking_to;
};

class PictureSink {
  public:
    virtual ~PictureSink() = default;
    // Copying a picture costs a pass over the screen, so it is made only when a sink asks.
    virtual bool wants_picture(const ScannedFrame& frame) const = 0;
    // The picture of a frame the sink asked for; `changed` is false when it is the same as
    // the last picture made for any sink (a still menu or caption).
    virtual void take_picture(const ScreenPicture& picture, const ScannedFrame& frame,
                              bool changed) = 0;
};

class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // Stereo frames after the gain; `first` is the run's index of the first of them.
    virtual void take_sound(const int16_t* left_right, size_t frames, uint64_t first) = 0;
};

// The sinks of one run, in the order they were added.
class PictureSinks {
  public:
    void add(PictureSink& sink) { sinks_.push_back({&sink, false}); }
    // Asks every sink; true when any wants this frame.
    bool wanted(const ScannedFrame& frame) {
        bool any = false;
        for (Entry& entry : sinks_) {
            entry.wants = entry.sink->wants_picture(frame);
            any = any || entry.wants;
        }
        return any;
    }
    // Gives the picture to the sinks that wanted it.
    void give(const ScreenPicture& picture, const ScannedFrame& frame, bool changed) {
        for (Entry& entry : sinks_)
            if (entry.wants) entry.sink->take_picture(picture, frame, changed);
    }

  private:
    struct Entry {
        PictureSink* sink;
        bool wants;
    };
    std::vector<Entry> sinks_;
};

class SoundSinks {
  public:
    void add(SoundSink& sink) { sinks_.push_back(&sink); }
    void give(const int16_t* left_right, size_t frames, uint64_t first) {
        for (SoundSink* sink : sinks_) sink->take_sound(left_right, frames, first);
    }

  private:
    std::vector<SoundSink*> sinks_;
};

// --wav: the sound of the run, or of its clip.
class WavSink final : public SoundSink {
  public:
    explicit WavSink(WavWriter& wav, SoundSpan span = {}) : wav_(wav), span_(span) {}
    void take_sound(const int16_t* left_right, size_t frames, uint64_t first) override {
        auto [skip, count] = span_.cut(first, frames);
        if (count) wav_.write(left_right + 2 * skip, count);
    }

  private:
    WavWriter& wav_;
    SoundSpan span_;
};

}  // namespace pc
