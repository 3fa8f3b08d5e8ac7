#include "host/native/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace pc {

namespace {
// Small device buffers keep the latency low: the machine refills the queue after each
// callback, a few hundred microseconds of work. A power of two: SDL 2.26 sizes some of its own
// buffers as one (asked for 480 frames, its dummy driver writes 512).
constexpr uint16_t WANTED_DEVICE_FRAMES = 512;
// Kept queued beyond one device buffer: the machine's thread has this long, plus a buffer's
// time, to wake after a callback before the device would starve.
constexpr size_t QUEUE_MARGIN_FRAMES = 240;  // 5 ms
// hold() waits at most this long for the fade to be played.
constexpr int FADE_WAIT_MS = 60;
}  // namespace

AudioRing::AudioRing(size_t capacity_frames)
    : capacity_(capacity_frames), samples_(capacity_frames * 2) {}

size_t AudioRing::queued() const {
    return size_t(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

size_t AudioRing::push(const int16_t* left_right, size_t frames) {
    uint64_t written = written_.load(std::memory_order_relaxed);
    size_t room = capacity_ - size_t(written - read_.load(std::memory_order_acquire));
    frames = std::min(frames, room);
    for (size_t i = 0; i < frames; ++i) {
        size_t at = size_t((written + i) % capacity_) * 2;
        samples_[at] = left_right[2 * i];
        samples_[at + 1] = left_right[2 * i + 1];
    }
    written_.store(written + frames, std::memory_order_release);
    return frames;
}

size_t AudioRing::pop(int16_t* left_right, size_t frames) {
    uint64_t read = read_.load(std::memory_order_relaxed);
    size_t available = size_t(written_.load(std::memory_order_acquire) - read);
    size_t taken = std::min(frames, available);
    for (size_t i = 0; i < taken; ++i) {
        size_t at = size_t((read + i) % capacity_) * 2;
        left_right[2 * i] = samples_[at];
        left_right[2 * i + 1] = samples_[at + 1];
    }
    std::fill(left_right + 2 * taken, left_right + 2 * frames, int16_t(0));
    read_.store(read + taken, std::memory_order_release);
    return taken;
}

static int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<uint64_t> frame_heard(const PlaybackMark& mark, int64_t at_ns,
                                    uint32_t callback_frames, uint32_t device_delay_frames,
                                    uint32_t rate_hz) {
    uint64_t handed = uint64_t(callback_frames) + device_delay_frames;
    if (mark.frames_taken < handed || at_ns < mark.at_ns) return std::nullopt;
    uint64_t elapsed = uint64_t(at_ns - mark.at_ns) * rate_hz / 1'000'000'000u;
    // So long without a callback: the device does not play.
    if (elapsed > handed + rate_hz / 10) return std::nullopt;
    // At the callback the device begins what it held before, and plays on at its rate.
    return mark.frames_taken - handed + elapsed;
}

void FrameTimeline::given(uint64_t device_frame, uint64_t machine_frame, size_t frames) {
    if (segments_.empty() || device_frame != next_device_ || machine_frame != next_machine_) {
        if (segments_.size() == SEGMENTS) segments_.erase(segments_.begin());
        segments_.push_back({device_frame, machine_frame});
    }
    next_device_ = device_frame + frames;
    next_machine_ = machine_frame + frames;
}

std::optional<uint64_t> FrameTimeline::machine_frame(uint64_t device_frame) const {
    for (auto segment = segments_.rbegin(); segment != segments_.rend(); ++segment)
        if (segment->device_frame <= device_frame)
            return segment->machine_frame + (device_frame - segment->device_frame);
    return std::nullopt;
}

std::unique_ptr<AudioDevice> AudioDevice::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    SDL_AudioSpec wanted{}, got{};
    wanted.freq = int(RATE_HZ);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = WANTED_DEVICE_FRAMES;
    wanted.callback = &AudioDevice::callback;
    wanted.userdata = device.get();
    // Only the buffer size may differ: SDL converts rate, format and channels for us.
    device->device_ =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device->device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->device_frames_ = got.samples;
    // Real drivers keep one more buffer of their own (SDL asks ALSA and PulseAudio for two
    // periods); the pretending ones play what the callback took at once.
    std::string driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    device->device_delay_frames_ = driver == "dummy" || driver == "disk" ? 0 : got.samples;
    device->target_queue_frames_ = got.samples + QUEUE_MARGIN_FRAMES;
    return device;
}

AudioDevice::~AudioDevice() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::push(const int16_t* left_right, size_t frames, uint64_t first_machine_frame) {
    {
        std::lock_guard lock(timeline_mutex_);
        timeline_.given(pushed_, first_machine_frame, frames);
    }
    size_t taken = ring_.push(left_right, frames);
    overflow_frames_ += frames - taken;
    pushed_ += taken;
    if (playing_) {
        queued_sum_frames_ += ring_.queued();
        ++queued_samples_;
    }
    if (!playing_ && ring_.queued() >= target_queue_frames_) {
        playing_ = true;
        counting_underruns_.store(true, std::memory_order_relaxed);
        SDL_PauseAudioDevice(device_, 0);
    }
}

void apply_fade(int16_t* left_right, size_t frames, bool held, uint32_t& gain_frames) {
    if (!held && gain_frames == FADE_FRAMES) return;
    // A linear ramp, one step a frame, towards silence while held and back up after.
    for (size_t i = 0; i < frames; ++i) {
        if (held && gain_frames > 0) --gain_frames;
        if (!held && gain_frames < FADE_FRAMES) ++gain_frames;
        for (size_t channel = 0; channel < 2; ++channel) {
            int16_t& sample = left_right[2 * i + channel];
            sample = int16_t(int32_t(sample) * int32_t(gain_frames) / int32_t(FADE_FRAMES));
        }
    }
}

void AudioDevice::callback(void* self, uint8_t* stream, int length_bytes) {
    auto& device = *static_cast<AudioDevice*>(self);
    size_t frames = size_t(length_bytes) / 4;
    auto* samples = reinterpret_cast<int16_t*>(stream);
    bool held = device.held_.load(std::memory_order_acquire);
    if (held && device.gain_frames_ == 0) {
        std::memset(stream, 0, size_t(length_bytes));
        device.faded_out_.store(true, std::memory_order_release);
        return;
    }
    size_t taken = device.ring_.pop(samples, frames);
    uint64_t played = device.played_.fetch_add(taken, std::memory_order_release) + taken;
    device.mark(played);
    device.called_back();
    if (taken < frames && !held && device.counting_underruns_.load(std::memory_order_relaxed))
        device.underruns_.fetch_add(1, std::memory_order_relaxed);
    apply_fade(samples, frames, held, device.gain_frames_);
    if (held && device.gain_frames_ == 0) device.faded_out_.store(true, std::memory_order_release);
}

void AudioDevice::called_back() {
    {
        std::lock_guard lock(callback_mutex_);
        callbacks_.fetch_add(1, std::memory_order_release);
    }
    callback_came_.notify_all();
}

bool AudioDevice::wait_for_callback(uint64_t seen, std::chrono::microseconds timeout) {
    std::unique_lock lock(callback_mutex_);
    return callback_came_.wait_for(lock, timeout, [&] { return callbacks() != seen; });
}

void AudioDevice::mark(uint64_t played) {
    uint64_t sequence = mark_sequence_.load(std::memory_order_relaxed);
    mark_sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    mark_taken_.store(played, std::memory_order_relaxed);
    mark_at_ns_.store(steady_ns(), std::memory_order_relaxed);
    mark_sequence_.store(sequence + 2, std::memory_order_release);
}

std::optional<VirtualTime> AudioDevice::heard_at(int64_t at_ns) const {
    if (held_.load(std::memory_order_acquire) || !playing_.load(std::memory_order_acquire))
        return std::nullopt;
    PlaybackMark mark;
    for (;;) {
        uint64_t before = mark_sequence_.load(std::memory_order_acquire);
        mark.frames_taken = mark_taken_.load(std::memory_order_relaxed);
        mark.at_ns = mark_at_ns_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && mark_sequence_.load(std::memory_order_relaxed) == before) break;
    }
    std::optional<uint64_t> device_frame =
        frame_heard(mark, at_ns, device_frames_, device_delay_frames_, RATE_HZ);
    if (!device_frame) return std::nullopt;
    std::optional<uint64_t> machine_frame;
    {
        std::lock_guard lock(timeline_mutex_);
        machine_frame = timeline_.machine_frame(*device_frame);
    }
    if (!machine_frame) return std::nullopt;
    // 48 frames a millisecond: exact, and without overflow for days.
    return VirtualTime(*machine_frame) * (PS_PER_SECOND / 1000) / (RATE_HZ / 1000);
}

void AudioDevice::hold() {
    if (held_.load(std::memory_order_relaxed)) return;
    faded_out_.store(false, std::memory_order_relaxed);
    held_.store(true, std::memory_order_release);
    if (playing_) {
        // Let the device play the fade before it stops.
        for (int waited = 0; waited < FADE_WAIT_MS && !faded_out_.load(std::memory_order_acquire);
             ++waited)
            SDL_Delay(1);
        SDL_PauseAudioDevice(device_, 1);
    }
    playing_ = false;
    counting_underruns_.store(false, std::memory_order_relaxed);
}

void AudioDevice::release() {
    if (!held_.load(std::memory_order_relaxed)) return;
    SDL_LockAudioDevice(device_);
    gain_frames_ = 0;
    held_.store(false, std::memory_order_release);
    SDL_UnlockAudioDevice(device_);
    // push() starts the device again once the target latency is queued.
}

void AudioDevice::drop_queued() {
    SDL_LockAudioDevice(device_);
    std::vector<int16_t> discard(2 * ring_.queued());
    size_t dropped = ring_.pop(discard.data(), discard.size() / 2);
    played_.fetch_add(dropped, std::memory_order_release);
    SDL_UnlockAudioDevice(device_);
}

double AudioDevice::latency_seconds() const {
    double queued = queued_samples_ ? double(queued_sum_frames_) / double(queued_samples_) : 0.0;
    return (queued + double(device_frames_ + device_delay_frames_)) / double(RATE_HZ);
}

}  // namespace pc
