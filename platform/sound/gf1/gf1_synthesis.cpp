// The GF1's voices and what they add to the machine's output: ramps and positions step frame
// by frame, each frame's voices are summed, and the machine's 48 kHz frames are interpolated
// between the card's frames.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/sound/gf1/gf1.h"
#include "platform/sound/gf1/gf1_registers.h"
#include "platform/sound/gf1/gf1_steady.h"

namespace pc {

using namespace gf1;

namespace {

// Amplitude of each 12-bit volume (exponent, mantissa): 2^e x (1 + m / 256), full scale 65536.
const std::array<uint32_t, 4096>& amplitudes() {
    static const std::array<uint32_t, 4096> table = [] {
        std::array<uint32_t, 4096> t{};
        for (uint32_t v = 0; v < 4096; ++v) t[v] = ((256 + (v & 0xFF)) << (v >> 8)) >> 8;
        return t;
    }();
    return table;
}

constexpr uint16_t RAMP_PERIOD_FRAMES[4] = {1, 8, 64, 512};

constexpr int64_t LEVEL_LIMIT = 32767;  // of a 16-bit output sample, either way

}  // namespace

// ---- synthesis ------------------------------------------------------------------------------

// Only a voice that moves reads sample memory: with none, frames made after the write are the
// frames made before it, and the card need not catch up first.
void Gf1::write_dram(uint32_t address, uint8_t value) {
    if (voices_may_move()) render_up_to_now();
    dram_[address] = value;
}

// Passes over the voices seen standing still from now on, and tells whether any other is left.
bool Gf1::voices_may_move() {
    for (uint32_t voices = maybe_moving_; voices != 0; voices &= voices - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(voices));
        if (stationary(voices_[i])) maybe_moving_ &= ~(1u << i);
    }
    return (maybe_moving_ & active_voice_bits()) != 0;
}

// Whatever comes next may change what the voices can reach.
void Gf1::render_up_to_now() {
    audio_.render_to(timeline_.now());
    generate_frames_through(timeline_.now());
    voices_fit_known_ = false;
}

void Gf1::generate_frames_through(VirtualTime t) {
    if (t < frames_base_time_) return;
    const uint64_t due = Gf1FrameClock::card_frames_in(t - frames_base_time_, active_voices_) + 1;
    if (frames_generated_ >= due) return;
    if (!idle()) {
        generate_frames(due - frames_generated_);
        return;
    }
    // Counted, not made: silent frames; only the newest few can ever be read.
    const uint64_t first = std::max(frames_generated_, due - std::min<uint64_t>(due, HISTORY));
    for (uint64_t n = first; n < due; ++n) put_frame(n, StereoFrame{});
    frames_generated_ = due;
}

// A card that is silent and whose next frames move nothing (it is not running, or every voice
// and every ramp stands still) makes only silent frames: they need counting, not generating.
bool Gf1::idle() const {
    const uint64_t readable = std::min<uint64_t>(frames_generated_, HISTORY);
    for (uint64_t n = frames_generated_ - readable; n < frames_generated_; ++n) {
        const StereoFrame& f = ring_[n % RING_FRAMES];
        if (f.left || f.right) return false;
    }
    if (held_frame_.left || held_frame_.right) return false;
    if (!(reset_ & RESET_RUN)) return true;
    for (uint32_t voices = maybe_moving_ & active_voice_bits(); voices != 0; voices &= voices - 1)
        if (!stationary(voices_[size_t(__builtin_ctz(voices))])) return false;
    return true;
}

bool Gf1::output_enabled() const {
    return (reset_ & RESET_RUN) && (reset_ & RESET_DAC_ON) && !(mix_control_ & MIX_LINE_OUT_OFF);
}

void Gf1::step_ramp(Voice& v) {
    if (v.ramp_control & (RAMP_STOPPED | RAMP_STOP)) return;
    if (v.ramp_wait != 0) {
        --v.ramp_wait;
        return;
    }
    v.ramp_wait = uint16_t(RAMP_PERIOD_FRAMES[v.ramp_rate >> 6] - 1);
    const int32_t step = v.ramp_rate & 0x3F;
    int32_t volume = v.volume >> 4;
    if (v.ramp_control & RAMP_DOWNWARDS) {
        const int32_t bound = int32_t(v.ramp_start) << 4;
        volume -= step;
        if (volume <= bound) {
            volume = bound;
            v.ramp_control |= RAMP_STOPPED;
        }
    } else {
        const int32_t bound = int32_t(v.ramp_end) << 4;
        volume += step;
        if (volume >= bound) {
            volume = bound;
            v.ramp_control |= RAMP_STOPPED;
        }
    }
    v.volume = uint16_t(volume << 4);
}

void Gf1::step_position(Voice& v) {
    if (v.control & (VOICE_STOPPED | VOICE_STOP)) return;
    v.position = (v.position + v.frequency) & POSITION_MASK;
    if (v.position < v.end) return;
    if (v.control & VOICE_LOOP) {
        const uint32_t span = v.end > v.loop_start ? v.end - v.loop_start : 0;
        v.position = span ? v.position - span : v.loop_start;
        if (v.position >= v.end) v.position = v.loop_start;
    } else {
        v.position = v.end;
        v.control |= VOICE_STOPPED;
    }
}

void Gf1::generate_frames(uint64_t count) {
    while (count > 0) {
        const size_t n = size_t(std::min<uint64_t>(count, BLOCK_FRAMES));
        generate_block(n);
        count -= n;
    }
}

// Each voice runs through the whole block on its own: the voices share nothing but the sums.
void Gf1::generate_block(size_t count) {
    const bool running = reset_ & RESET_RUN;
    const bool audible = output_enabled();
    if (audible) std::fill_n(block_sums_.begin(), 2 * count, 0.0);
    if (running) {
        for (uint32_t voices = maybe_moving_ & active_voice_bits(); voices != 0;
             voices &= voices - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(voices));
            if (stationary(voices_[i]))
                maybe_moving_ &= ~(1u << i);
            else
                mix_voice(voices_[i], count, audible);
        }
    }
    // Sample x amplitude / 256 is the 16-bit level; pan 0 is all left, 15 all right.
    // Truncated towards zero as the integer division would: a quotient that is not whole lies
    // at least 1 / SCALE from a whole number, far more than the rounding of one division.
    constexpr double SCALE = double((int64_t(256) << FRACTION_BITS) * 15);
    const uint64_t start = frames_generated_;
    if (audible) {
        // Left and right side by side throughout; the frame before stays at hand.
        using Pair = int32_t __attribute__((vector_size(8)));
        using Quad = int32_t __attribute__((vector_size(16)));
        static_assert(std::is_trivially_copyable_v<StereoFrame> &&
                      sizeof(StereoFrame) == sizeof(Pair));
        static_assert(std::is_trivially_copyable_v<Span> && sizeof(Span) == sizeof(Quad));
        const SumPair* const sums = reinterpret_cast<const SumPair*>(block_sums_.data());
        Pair from;
        std::memcpy(&from, &ring_[(start + RING_FRAMES - 1) % RING_FRAMES], sizeof from);
        for (size_t f = 0; f < count; ++f) {
            const Pair frame = __builtin_convertvector(sums[f] / SCALE, Pair);
            const size_t at = size_t((start + f) % RING_FRAMES);
            const Quad span = __builtin_shufflevector(from, frame - from, 0, 1, 2, 3);
            std::memcpy(static_cast<void*>(&ring_[at]), &frame, sizeof frame);
            std::memcpy(static_cast<void*>(&spans_[at]), &span, sizeof span);
            from = frame;
        }
    } else {
        for (size_t f = 0; f < count; ++f) put_frame(start + f, StereoFrame{});
    }
    frames_generated_ += count;
}

bool Gf1::stationary(const Voice& v) {
    return (v.control & (VOICE_STOPPED | VOICE_STOP)) &&
           (v.ramp_control & (RAMP_STOPPED | RAMP_STOP));
}

// Frames the voice plays before its position reaches the end: while it stays below, neither
// the loop nor the stop nor the address wrap can happen.
size_t Gf1::frames_before_end(const Voice& v, size_t limit) {
    if (v.position >= v.end) return 0;
    if (v.frequency == 0) return limit;
    return size_t(std::min<uint64_t>(limit, (v.end - 1 - v.position) / v.frequency));
}

// The voice's state stays in a local copy through the block, out of reach of the sums; what
// the block changes goes back field by field. Stretches with the ramp stopped and the end
// out of reach take the steady path.
void Gf1::mix_voice(Voice& voice, size_t count, bool audible) {
    if (stationary(voice)) return;
    Voice v = voice;
    const auto& amplitude = amplitudes();
    size_t f = 0;
    while (f < count) {
        const bool playing = !(v.control & (VOICE_STOPPED | VOICE_STOP));
        const bool ramping = !(v.ramp_control & (RAMP_STOPPED | RAMP_STOP));
        // A voice whose wave and ramp both stand still adds nothing and steps nothing.
        if (!playing && !ramping) break;
        if (playing && !ramping) {
            const size_t steady = frames_before_end(v, count - f);
            if (steady > 0) {
                if (audible)
                    mix_steady(v, f, steady);
                else
                    v.position += uint32_t(steady) * v.frequency;
                f += steady;
                continue;
            }
        }
        if (audible && playing) {
            const int64_t scaled = sample_at(v.position) * amplitude[v.volume >> 4];
            block_sums_[2 * f] += double(scaled * (15 - v.pan));
            block_sums_[2 * f + 1] += double(scaled * v.pan);
        }
        step_ramp(v);
        step_position(v);
        ++f;
    }
    voice.control = v.control;
    voice.position = v.position;
    voice.volume = v.volume;
    voice.ramp_control = v.ramp_control;
    voice.ramp_wait = v.ramp_wait;
}

// The card interpolates between the sample and the next one: the level in 1/1024.
int64_t Gf1::sample_at(uint32_t position) const {
    const uint32_t a = position >> FRACTION_BITS;
    const int32_t s0 = int8_t(dram_[a]);
    const int32_t s1 = int8_t(dram_[(a + 1) & (DRAM_BYTES - 1)]);
    const int32_t fraction = int32_t(position & ((1u << FRACTION_BITS) - 1));
    return (int64_t(s0) << FRACTION_BITS) + (s1 - s0) * fraction;
}

// Frames [first, first + count) of a voice at a fixed volume that stays short of its end.
void Gf1::mix_steady(Voice& v, size_t first, size_t count) {
    const int64_t amplitude = amplitudes()[v.volume >> 4];
    const Gf1SteadyRun run{dram_.get(),
                           v.position,
                           v.frequency,
                           count,
                           double(amplitude * (15 - v.pan)),
                           double(amplitude * v.pan)};
    v.position = add_steady_frames(run, block_sums_.data() + 2 * first);
}

// Card frame n, and the span from frame n - 1 to it (which reads a frame older than those kept
// only where no output frame reads it).
void Gf1::put_frame(uint64_t n, StereoFrame frame) {
    const size_t at = size_t(n % RING_FRAMES);
    const StereoFrame from = ring_[(n + RING_FRAMES - 1) % RING_FRAMES];
    ring_[at] = frame;
    spans_[at] = Span{from.left, from.right, frame.left - from.left, frame.right - from.right};
}

// n clamped to the oldest frame kept; before the card's first frame, the held one.
Gf1::StereoFrame Gf1::frame_at(int64_t n, int64_t oldest) const {
    if (n < 0) return held_frame_;
    if (n < oldest) n = oldest;
    return ring_[size_t(n) % RING_FRAMES];
}

namespace {

// A level into the output: added to a mix, or written as the whole of it.
template <typename Sample>
void put_level(Sample* out, int32_t level) {
    if constexpr (std::is_same_v<Sample, int16_t>)
        *out = int16_t(level);
    else
        *out += level;
}

// The frame `fraction` / 65536 of the way from a to b, which lies between the two.
template <typename Sample, typename Frame>
void put_between(Sample* out, Frame a, Frame b, int64_t fraction) {
    put_level(out, int32_t(a.left + ((int64_t(b.left - a.left) * fraction) >> 16)));
    put_level(out + 1, int32_t(a.right + ((int64_t(b.right - a.right) * fraction) >> 16)));
}

}  // namespace

void Gf1::render(int32_t* mix, size_t frames) {
    render_into(mix, frames);
}

bool Gf1::render_alone(int16_t* out, size_t frames) {
    if (!stays_in_16_bits()) return false;
    render_into(out, frames);
    return true;
}

// Every output frame lies between two card frames, so the output stays in 16 bits when the
// card frames do: those kept, and those to come.
bool Gf1::stays_in_16_bits() {
    const auto in_16_bits = [](StereoFrame f) {
        return f.left >= -LEVEL_LIMIT && f.left <= LEVEL_LIMIT && f.right >= -LEVEL_LIMIT &&
               f.right <= LEVEL_LIMIT;
    };
    if (!in_16_bits(held_frame_)) return false;
    const uint64_t readable = std::min<uint64_t>(frames_generated_, HISTORY);
    for (uint64_t n = frames_generated_ - readable; n < frames_generated_; ++n)
        if (!in_16_bits(ring_[n % RING_FRAMES])) return false;
    if (!voices_fit_known_) {
        voices_fit_ = voices_stay_in_16_bits();
        voices_fit_known_ = true;
    }
    return voices_fit_;
}

// The frames to come reach at most what the voices that play give at full swing. Until the
// next write a voice's volume stays between where it is and its ramp's bounds, and a stopped
// voice stays stopped.
bool Gf1::voices_stay_in_16_bits() const {
    if (!output_enabled()) return true;
    const auto& amplitude = amplitudes();
    int64_t left = 0, right = 0;  // full swing, times the sums' scale
    for (uint32_t voices = maybe_moving_ & active_voice_bits(); voices != 0; voices &= voices - 1) {
        const Voice& v = voices_[size_t(__builtin_ctz(voices))];
        if (v.control & (VOICE_STOPPED | VOICE_STOP)) continue;
        int32_t loudest = v.volume >> 4;
        if (!(v.ramp_control & (RAMP_STOPPED | RAMP_STOP)))
            loudest = std::max({loudest, int32_t(v.ramp_start) << 4, int32_t(v.ramp_end) << 4});
        const int64_t swing = (int64_t(128) << FRACTION_BITS) * amplitude[size_t(loudest)];
        left += swing * (15 - v.pan);
        right += swing * v.pan;
    }
    constexpr int64_t SCALE = (int64_t(256) << FRACTION_BITS) * 15;
    return left < (LEVEL_LIMIT + 1) * SCALE && right < (LEVEL_LIMIT + 1) * SCALE;
}

// Output frame j stands for time j / 48 kHz; it lies between card frames k and k + 1 and is
// interpolated between k - 1 and k, one card frame late, so that it never needs a card frame
// from the future.
template <typename Sample>
void Gf1::render_into(Sample* out, size_t frames) {
    if (frames == 0) return;
    if (idle()) {
        // Silence in, silence out: only the card's frames up to the last output frame count.
        if constexpr (std::is_same_v<Sample, int16_t>) std::fill_n(out, 2 * frames, Sample(0));
        const VirtualTime last =
            event_time_rate<AudioOutput::RATE_HZ>(output_frames_done_ + frames - 1);
        if (last >= frames_base_time_) generate_frames_through(last);
        output_frames_done_ += frames;
        return;
    }
    if (!clock_.started_for(output_frames_done_, frames_base_time_, active_voices_))
        clock_.start(output_frames_done_, frames_base_time_, active_voices_);
    for (size_t done = 0; done < frames; done += BLOCK_FRAMES)
        render_block(out + 2 * done, std::min(frames - done, BLOCK_FRAMES));
}

// The card frames of a block of output frames are made first, then read: a frame reads what
// it would have read had the card frames been made one output frame at a time.
template <typename Sample>
void Gf1::render_block(Sample* out, size_t frames) {
    const int64_t oldest = int64_t(frames_generated_) - int64_t(HISTORY);
    const VirtualTime last =
        event_time_rate<AudioOutput::RATE_HZ>(output_frames_done_ + frames - 1);
    if (last >= frames_base_time_) {
        const uint64_t newest =
            Gf1FrameClock::card_frames_in(last - frames_base_time_, active_voices_);
        if (frames_generated_ <= newest) generate_frames(newest + 1 - frames_generated_);
    }
    Gf1FrameClock& clock = clock_;
    size_t i = 0;
    for (; i < frames && clock.before_base(); ++i, clock.advance()) {
        put_level(out + 2 * i, held_frame_.left);
        put_level(out + 2 * i + 1, held_frame_.right);
    }
    // Card frames k - 1 and k both stand in the ring as they are once k - 1 is neither before
    // the first frame nor older than the oldest kept; k only grows.
    const int64_t first_direct = std::max<int64_t>(oldest, 0) + 1;
    for (; i < frames && int64_t(clock.card_frame()) < first_direct; ++i, clock.advance()) {
        const int64_t k = int64_t(clock.card_frame());
        put_between(out + 2 * i, frame_at(k - 1, oldest), frame_at(k, oldest), clock.fraction());
    }
    Sample* const rest = out + 2 * i;
    const Span* const spans = spans_.data();
    clock.visit_counting(frames - i, [rest, spans](size_t j, uint64_t k, int64_t fraction) {
        const Span& span = spans[k % RING_FRAMES];
        put_level(rest + 2 * j, int32_t(span.from_left + ((span.left_rise * fraction) >> 16)));
        put_level(rest + 2 * j + 1,
                  int32_t(span.from_right + ((span.right_rise * fraction) >> 16)));
    });
    output_frames_done_ += frames;
}

}  // namespace pc
