/*
 * Plays the machine's stereo samples through SDL. The machine's thread pushes frames into a ring,
 * and SDL's callback takes them out on its own thread, with silence for whatever is short. push()
 * starts the device once enough is queued, hold() fades out and pauses it, and release() lets
 * push() start it again. Atomics carry the state both threads need; the fade position is the
 * callback's, and release() changes it only under the device lock.
 */
#include "platform/host/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
// Small device buffers keep the latency low; the machine refills every millisecond.
constexpr uint16_t WANTED_DEVICE_FRAMES = 512;
// Kept queued beyond one device buffer, so that a late wake-up of the machine's thread does
// not starve the device.
constexpr size_t QUEUE_MARGIN_FRAMES = 960;  // 20 ms
// hold() waits at most this long for the fade to be played.
constexpr int FADE_WAIT_MS = 60;
}  // namespace

AudioRing::AudioRing(size_t capacity_frames)
    : capacity_(capacity_frames), samples_(capacity_frames * 2) {}

// Both counters only grow and are reduced modulo the capacity just for indexing, so their
// difference is the fill and a full ring cannot be mistaken for an empty one.
size_t AudioRing::queued() const {
    return size_t(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

// For a single producer, the only one to store written_. Frames that do not fit are left out
// rather than overwriting queued ones: with room for 100, a push of 200 returns 100.
size_t AudioRing::push(const int16_t* left_right, size_t frames) {
    uint64_t written = written_.load(std::memory_order_relaxed);
    size_t room = capacity_ - size_t(written - read_.load(std::memory_order_acquire));
    frames = std::min(frames, room);
    for (size_t i = 0; i < frames; ++i) {
        size_t at = size_t((written + i) % capacity_) * 2;
        samples_[at] = left_right[2 * i];
        samples_[at + 1] = left_right[2 * i + 1];
    }
    // Stored after the copying and with release order, so that a consumer who sees the new count
    // also sees the samples.
    written_.store(written + frames, std::memory_order_release);
    return frames;
}

// For one consumer at a time. The output is always filled to the requested length, but the result
// counts only real frames.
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
    // The destructor does nothing for a device of 0, so the subsystem has to be shut down here.
    if (device->device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->device_frames_ = got.samples;
    // With a device buffer of 512 frames this is 1472 frames, about 31 ms at 48 kHz.
    device->target_queue_frames_ = got.samples + QUEUE_MARGIN_FRAMES;
    return device;
}

AudioDevice::~AudioDevice() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::push(const int16_t* left_right, size_t frames) {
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

// The caller keeps gain_frames between calls, so a ramp runs on across buffers: FADE_FRAMES is
// full volume and 0 is silence.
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
    // Once silent, the ring is left alone, so that what is still queued survives the hold.
    if (held && device.gain_frames_ == 0) {
        std::memset(stream, 0, size_t(length_bytes));
        device.faded_out_.store(true, std::memory_order_release);
        return;
    }
    size_t taken = device.ring_.pop(samples, frames);
    device.played_.fetch_add(taken, std::memory_order_release);
    // Running short during a hold is expected and not counted.
    if (taken < frames && !held && device.counting_underruns_.load(std::memory_order_relaxed))
        device.underruns_.fetch_add(1, std::memory_order_relaxed);
    apply_fade(samples, frames, held, device.gain_frames_);
    if (held && device.gain_frames_ == 0) device.faded_out_.store(true, std::memory_order_release);
}

void AudioDevice::hold() {
    if (held_.load(std::memory_order_relaxed)) return;
    // Cleared before held_ is published. In the other order, a callback's fresh report of silence
    // could be wiped and the wait below prolonged.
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
    // Keeps the callback out while the gain is reset, so the sound rises from silence even if
    // hold() gave up before the fade had finished.
    SDL_LockAudioDevice(device_);
    gain_frames_ = 0;
    held_.store(false, std::memory_order_release);
    SDL_UnlockAudioDevice(device_);
    // push() starts the device again once the target latency is queued.
}

// Takes the callback's place as consumer, which is why the device is locked. The dropped frames
// are added to played_ as if they had been heard.
void AudioDevice::drop_queued() {
    SDL_LockAudioDevice(device_);
    std::vector<int16_t> discard(2 * ring_.queued());
    size_t dropped = ring_.pop(discard.data(), discard.size() / 2);
    played_.fetch_add(dropped, std::memory_order_release);
    SDL_UnlockAudioDevice(device_);
}

// Mean ring fill seen by push() while playing, plus one device buffer: 1440 and 512 frames give
// about 41 ms at 48 kHz. Before the first sample only the device buffer counts.
double AudioDevice::latency_seconds() const {
    double queued = queued_samples_ ? double(queued_sum_frames_) / double(queued_samples_) : 0.0;
    return (queued + double(device_frames_)) / double(RATE_HZ);
}

}  // namespace pc
