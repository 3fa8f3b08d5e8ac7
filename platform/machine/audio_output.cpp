/*
 * Renders the attached sources up to a given virtual time and passes the resulting frames to the
 * sink.
 */
#include "platform/machine/audio_output.h"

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
    // A time already rendered adds nothing, so repeated calls are harmless.
    if (target <= frames_done_) return;
    const size_t frames = size_t(target - frames_done_);
    const size_t samples = frames * 2;
    out_.resize(samples);
    if (sources_.size() != 1 || !sources_[0]->render_alone(out_.data(), frames))
        mix_and_clip(frames);
    frames_done_ = target;
    // The sink gets a view of out_, which the next call overwrites.
    if (sink_) sink_(out_.data(), frames);
}

void AudioOutput::mix_and_clip(size_t frames) {
    const size_t samples = frames * 2;
    // Sources add to the mix, so it must start at zero; with no source it stays silent.
    mix_.assign(samples, 0);
    for (AudioSource* s : sources_) s->render(mix_.data(), frames);
    // Locals, so that the loop is free of the members and the compiler can widen it.
    const int32_t* mix = mix_.data();
    int16_t* out = out_.data();
    uint64_t clipped = 0;
    for (size_t i = 0; i < samples; ++i) {
        // Two sources at 20000 sum to 40000, which becomes 32767 and counts as one clipped sample.
        const int32_t sample = std::clamp(mix[i], int32_t(-32768), int32_t(32767));
        clipped += sample != mix[i];
        out[i] = int16_t(sample);
    }
    samples_clipped_ += clipped;
}

}  // namespace pc
