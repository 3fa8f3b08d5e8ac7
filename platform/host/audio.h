// The host's sound device: 48 kHz stereo 16-bit frames from the machine go through a ring
// buffer to an SDL audio device (SDL converts when the device wants another format). Its
// playback position is the reference that real-time runs pace against while sound is on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// Single producer (the machine's thread), single consumer (the device's callback).
class AudioRing {
  public:
    explicit AudioRing(size_t capacity_frames);
    // Copies as many frames as fit; returns how many did.
    size_t push(const int16_t* left_right, size_t frames);
    // Fills `frames` frames; what the ring lacks is silence. Returns the frames taken.
    size_t pop(int16_t* left_right, size_t frames);
    size_t queued() const;
    size_t capacity() const { return capacity_; }

  private:
    size_t capacity_;
    std::vector<int16_t> samples_;
    std::atomic<uint64_t> written_{0};  // frames ever pushed
    std::atomic<uint64_t> read_{0};     // frames ever popped
};

// Fades at a pause and its end: 5 ms, short enough to feel immediate, long enough not to click.
inline constexpr uint32_t FADE_FRAMES = 240;
// Scales stereo frames by a gain that moves one step a frame, from `gain_frames` towards 0
// while `held` and towards FADE_FRAMES (full level, where it leaves them as they are) after.
void apply_fade(int16_t* left_right, size_t frames, bool held, uint32_t& gain_frames);

class AudioDevice {
  public:
    static constexpr uint32_t RATE_HZ = 48000;
    static constexpr size_t RING_FRAMES = 16384;  // about 340 ms

    // Opens the default device, paused until enough sound is queued. nullptr and `error`
    // when there is none.
    static std::unique_ptr<AudioDevice> open(std::string& error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Frames from the machine. Playback starts once the target latency is queued.
    void push(const int16_t* left_right, size_t frames);

    // While the machine stands still: the sound fades out over a few milliseconds (no click),
    // then the device stops and no underrun is counted. release() lets it play again, fading
    // in, once the target latency is queued anew.
    void hold();
    void release();
    // Forgets the sound not yet played (after a seek it belongs to another instant); it
    // counts as played, so that pacing does not wait for it.
    void drop_queued();

    // Frames of the machine's sound that the device has taken so far: the playback position.
    uint64_t frames_played() const { return played_.load(std::memory_order_acquire); }
    uint64_t frames_pushed() const { return pushed_; }
    size_t frames_queued() const { return ring_.queued(); }
    // How much sound the machine keeps queued ahead of the device.
    size_t target_queue_frames() const { return target_queue_frames_; }
    // Callbacks that found too little sound (counted once playing), and frames lost because
    // the ring was full.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t overflow_frames() const { return overflow_frames_; }
    // From a frame's arrival to its playing: what is queued plus the device's own buffer,
    // averaged over the pushes since playback began (the device buffer alone before that).
    double latency_seconds() const;
    uint32_t device_buffer_frames() const { return device_frames_; }
    double device_latency_seconds() const { return double(device_frames_) / double(RATE_HZ); }

  private:
    AudioDevice() : ring_(RING_FRAMES) {}
    static void callback(void* self, uint8_t* stream, int length_bytes);

    AudioRing ring_;
    uint32_t device_ = 0;
    uint32_t device_frames_ = 0;
    size_t target_queue_frames_ = 0;
    bool playing_ = false;
    uint64_t pushed_ = 0;
    uint64_t overflow_frames_ = 0;
    uint64_t queued_sum_frames_ = 0;  // what was queued at each push while playing
    uint64_t queued_samples_ = 0;
    std::atomic<uint64_t> played_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<bool> counting_underruns_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> faded_out_{false};
    uint32_t gain_frames_ = FADE_FRAMES;  // the device thread's fade: 0 silent, FADE_FRAMES full
};

}  // namespace pc
