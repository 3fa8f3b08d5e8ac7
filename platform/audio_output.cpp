/*
 * Mixes the attached sources into one 32-bit stereo buffer, clamps it to 16 bits and hands it to
 * the sink, keeping a running total of frames done.
 */
#include "platform/audio_output.h"

#include <algorithm>

namespace pc {

void AudioOutput::attach(AudioSource* source) {
    sources_.push_back(source);
}

void AudioOutput::detach(AudioSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void AudioOutput::render_to(VirtualTime t) {
    uint64_t target = events_by_rate<RATE_HZ>(t);
    // A time that yields no new frame leaves sources and sink untouched.
    if (target <= frames_done_) return;
    size_t frames = size_t(target - frames_done_);
    mix_.assign(frames * 2, 0);
    for (AudioSource* s : sources_) s->render(mix_.data(), frames);
    out_.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i) {
        int32_t sample = std::clamp(mix_[i], int32_t(-32768), int32_t(32767));
        samples_clipped_ += sample != mix_[i];
        out_[i] = int16_t(sample);
    }
    frames_done_ = target;
    if (sink_) sink_(out_.data(), frames);
}

}  // namespace pc
