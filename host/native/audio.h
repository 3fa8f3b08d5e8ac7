// The host's sound device: 48 kHz stereo 16-bit frames from the machine go through a ring
// buffer to an SDL audio device (SDL converts when the device wants another format). Its
// playback position is the reference that real-time runs pace against while sound is on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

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

// The device's last callback: how many frames it had taken in all by then, and when.
struct PlaybackMark {
    uint64_t frames_taken = 0;
    int64_t at_ns = 0;  // steady clock
};

// Which of the frames handed to the device leaves the speaker at host time `at_ns` (now or
// a little later). Each callback hands over `callback_frames`, which play after the
// `device_delay_frames` the device still holds of earlier callbacks. nullopt when the device
// has not called back for far longer than a buffer (it stands still, or never started).
std::optional<uint64_t> frame_heard(const PlaybackMark& mark, int64_t at_ns,
                                    uint32_t callback_frames, uint32_t device_delay_frames,
                                    uint32_t rate_hz);

// Where the device's frames come from on the machine's timeline: the device counts every
// frame it was given, across seeks, while the machine's frames start again at power-on and
// jump with a seek forward or a frame step. Each discontinuity starts a new segment.
class FrameTimeline {
  public:
    // The device's frame `device_frame` is the machine's frame `machine_frame`, and so on.
    void given(uint64_t device_frame, uint64_t machine_frame, size_t frames);
    // The machine's frame that a device frame came from; nullopt before the first given.
    std::optional<uint64_t> machine_frame(uint64_t device_frame) const;

  private:
    struct Segment {
        uint64_t device_frame, machine_frame;
    };
    static constexpr size_t SEGMENTS = 4;  // what can still be queued across a few jumps
    std::vector<Segment> segments_;
    uint64_t next_device_ = 0, next_machine_ = 0;
};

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

    // Frames from the machine, the first of them its frame `first_machine_frame`. Playback
    // starts once the target latency is queued.
    void push(const int16_t* left_right, size_t frames, uint64_t first_machine_frame);

    // The machine's virtual time whose sound leaves the speaker at host time `at_ns` (steady
    // clock, now or a little later); nullopt while the device does not play.
    std::optional<VirtualTime> heard_at(int64_t at_ns) const;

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
    bool playing() const { return playing_.load(std::memory_order_acquire); }
    // Callbacks so far; wait_for_callback() waits for the one after the `seen`-th, at most
    // `timeout`, and says whether it came. Taking the count before looking at the queue
    // leaves no gap in which a callback could pass unnoticed.
    uint64_t callbacks() const { return callbacks_.load(std::memory_order_acquire); }
    bool wait_for_callback(uint64_t seen, std::chrono::microseconds timeout);
    // One callback's worth of time.
    std::chrono::microseconds buffer_time() const {
        return std::chrono::microseconds(uint64_t(device_frames_) * 1'000'000 / RATE_HZ);
    }
    // Callbacks that found too little sound (counted once playing), and frames lost because
    // the ring was full.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t overflow_frames() const { return overflow_frames_; }
    // From a frame's arrival to its playing: what is queued plus the device's buffers,
    // averaged over the pushes since playback began (the device buffer alone before that).
    double latency_seconds() const;
    uint32_t device_buffer_frames() const { return device_frames_; }
    // The callback's buffer and what the device holds beyond it.
    double device_latency_seconds() const {
        return double(device_frames_ + device_delay_frames_) / double(RATE_HZ);
    }

  private:
    AudioDevice() : ring_(RING_FRAMES) {}
    static void callback(void* self, uint8_t* stream, int length_bytes);
    void mark(uint64_t played);
    void called_back();

    AudioRing ring_;
    uint32_t device_ = 0;
    uint32_t device_frames_ = 0;
    uint32_t device_delay_frames_ = 0;
    size_t target_queue_frames_ = 0;
    std::atomic<bool> playing_{false};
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
    // The last callback's mark, written by the device's thread under a sequence count (odd
    // while it writes), so that a reader never waits for the callback nor it for a reader.
    std::atomic<uint64_t> mark_sequence_{0};
    std::atomic<uint64_t> mark_taken_{0};
    std::atomic<int64_t> mark_at_ns_{0};
    std::atomic<uint64_t> callbacks_{0};
    std::mutex callback_mutex_;
    std::condition_variable callback_came_;
    mutable std::mutex timeline_mutex_;
    FrameTimeline timeline_;
};

}  // namespace pc
