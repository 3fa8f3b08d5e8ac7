// The machine's sound output: every sound device is an AudioSource that adds its signal into
// stereo frames at RATE_HZ, frame k standing for virtual time k / RATE_HZ. Devices render up
// to the present before a register write takes effect, so every change lands on its frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine/virtual_time.h"

namespace pc {

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Adds the next `frames` frames (left, right pairs, full scale +-32767) to `mix`.
    virtual void render(int32_t* mix, size_t frames) = 0;
    // When it is the only source: writes the next `frames` frames as the whole output and
    // returns true, if its signal cannot leave 16 bits; false to be mixed and clipped instead.
    virtual bool render_alone(int16_t* /*out*/, size_t /*frames*/) { return false; }
};

class AudioOutput {
  public:
    static constexpr uint32_t RATE_HZ = 48000;

    void attach(AudioSource* source);
    void detach(AudioSource* source);
    // Renders every source up to virtual time t and hands the finished frames to the sink.
    void render_to(VirtualTime t);
    uint64_t frames_done() const { return frames_done_; }
    // Samples of the mix that went beyond 16 bits and were clipped.
    uint64_t samples_clipped() const { return samples_clipped_; }
    void set_sink(std::function<void(const int16_t*, size_t)> sink) { sink_ = std::move(sink); }

  private:
    void mix_and_clip(size_t frames);  // into out_

    std::vector<AudioSource*> sources_;
    std::vector<int32_t> mix_;
    std::vector<int16_t> out_;
    uint64_t frames_done_ = 0;
    uint64_t samples_clipped_ = 0;
    std::function<void(const int16_t*, size_t)> sink_;
};

}  // namespace pc
