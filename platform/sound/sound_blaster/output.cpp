#include "platform/sound/sound_blaster/output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine/audio_output.h"

namespace pc::sb {

namespace {

// n * num / den, rounded down, in 64 bits while the product fits.
uint64_t scaled(uint64_t n, uint64_t num, uint64_t den) {
    return mul_div(n, num, den);
}

// The machine's output frames: frame k stands for k / RATE_HZ seconds.
constexpr uint64_t OUTPUT_GCD = std::gcd(PS_PER_SECOND, uint64_t(AudioOutput::RATE_HZ));
constexpr uint64_t OUTPUT_FRAME_PS_NUM = PS_PER_SECOND / OUTPUT_GCD;
constexpr uint64_t OUTPUT_FRAME_PS_DEN = AudioOutput::RATE_HZ / OUTPUT_GCD;

// A pattern's cycle has at most so many output frames (about 85 ms), and is worked out only
// after so many output frames went by the general rule: rates whose cycle is longer, or
// transfers too short to repay one, are played by the general rule.
constexpr uint64_t PATTERN_MAX_OUTPUTS = 4096;
constexpr uint64_t PATTERN_AFTER_OUTPUTS = 2048;

// floor((since << 16) / period) for since < period, by a multiply with the period's
// reciprocal r = floor((2^64 - 1) / period): r >= (2^64 - period) / period, so the estimate
// n * r / 2^64 is above n / period - 1 for any n below 2^64, at most one below the quotient.
int64_t interpolation_weight(VirtualTime since, VirtualTime period, uint64_t reciprocal) {
    const uint64_t n = since << 16;
    uint64_t q = uint64_t((unsigned __int128)n * reciprocal >> 64);
    q += n - q * period >= period;
    return int64_t(q);
}

VirtualTime output_frame_time(uint64_t k) {
    return scaled(k, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
}

constexpr int32_t dac_level(uint8_t byte) {
    return (int32_t(byte) - 128) * 256;
}

// The DAC's level for each byte, unsigned and signed (the sign bit flipped).
constexpr auto DAC_LEVELS = [] {
    std::array<std::array<int16_t, 256>, 2> levels{};
    for (int b = 0; b < 256; ++b) {
        levels[0][size_t(b)] = int16_t(dac_level(uint8_t(b)));
        levels[1][size_t(b)] = int16_t(dac_level(uint8_t(b ^ 0x80)));
    }
    return levels;
}();

// A weight w (at most 65536) as the 16-bit pair (w & 3, w >> 2), which multiplies like w.
constexpr uint32_t weight_pair(uint32_t w) {
    return (w & 3) | (w >> 2) << 16;
}

#if defined(__SSE2__)
// Two output frames at full volume as 32-bit lanes (left, right, left, right): the level of
// the frame before each, plus floor(rise * w / 65536). DAC levels are multiples of 256, so a
// rise is 256 D with |D| <= 255 and that floor is floor(D w / 256); one multiply-add of the
// 16-bit pair (D, 4D) with (w & 3, w >> 2) gives D w exactly, well inside 32 bits.
__m128i lean_two(uint32_t before0, uint32_t now0, uint32_t before1, uint32_t now1,
                 __m128i weight_pairs) {
    const __m128i before =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(before0)), _mm_cvtsi32_si128(int(before1)));
    const __m128i now =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(now0)), _mm_cvtsi32_si128(int(now1)));
    const __m128i d = _mm_sub_epi16(_mm_srai_epi16(now, 8), _mm_srai_epi16(before, 8));
    const __m128i d_pairs = _mm_unpacklo_epi16(d, _mm_slli_epi16(d, 2));
    const __m128i rise = _mm_srai_epi32(_mm_madd_epi16(d_pairs, weight_pairs), 8);
    const __m128i base = _mm_srai_epi32(_mm_unpacklo_epi16(before, before), 16);
    return _mm_add_epi32(base, rise);
}
#endif

// A period and floor((2^64 - 1) / period), worked out again only when the period changes.
struct Reciprocal {
    VirtualTime period = 0;
    uint64_t value = 0;
    void set(VirtualTime of_period) {
        if (of_period == period) return;
        period = of_period;
        value = ~uint64_t(0) / period;
    }
};

}  // namespace

Output::Output() {
    // The DAC starts at its middle, before any frame comes.
    queue_ = {DacFrame{0, 1, 0, 0}, DacFrame{0, 1, 0, 0}, never()};
    head_ = 1;
}

// Each complete frame goes to the DAC queue at the slot of its last byte; the clock moves on
// over the bytes' slots.
void Output::take_bytes(Transfer& t, const uint8_t* bytes, size_t count) {
    compact_queue();
    // The new frames go where the last one that never comes stands, and it moves behind them.
    const size_t at = queue_.size() - 1;
    const size_t added = t.stereo ? (count + t.have_left) / 2 : count;
    queue_.resize(at + added + 1);
    DacFrame* frame = queue_.data() + at;
    if (count > 0) note_run(t, t.slots_done + 1, count, dropped_ + at);
    prepare_frame_words(t);
    // A whole number of picoseconds per slot (every time constant) carries no remainder.
    const bool whole = t.one.remainder == 0;
    if (!t.stereo)
        frame = whole ? take_mono<true>(t, frame, bytes, count)
                      : take_mono<false>(t, frame, bytes, count);
    else
        frame = whole ? take_stereo<true>(t, frame, bytes, count)
                      : take_stereo<false>(t, frame, bytes, count);
    *frame = never();
    drop_oldest_beyond_limit();
}

// A DAC frame's last eight bytes (period, left, right) as one word, for each byte: on the
// left with the period, on the right, and on both sides with the period. Worked out again
// when the period or the samples' sign changes.
void Output::prepare_frame_words(const Transfer& t) {
    const uint64_t key = uint64_t(t.frame_period) << 1 | uint64_t(t.signed_samples);
    if (key == frame_words_key_) return;
    frame_words_key_ = key;
    const uint64_t period = uint32_t(t.frame_period);
    for (size_t b = 0; b < 256; ++b) {
        const uint64_t level = uint16_t(DAC_LEVELS[t.signed_samples][b]);
        frame_words_.left[b] = period | level << 32;
        frame_words_.right[b] = level << 48;
        frame_words_.both[b] = period | level << 32 | level << 48;
    }
}

// Writes frame f from its time and its last eight bytes as one word (see frame_words_).
void Output::put_frame(DacFrame* f, VirtualTime at, uint64_t word) {
    static_assert(std::endian::native == std::endian::little && sizeof(DacFrame) == 16 &&
                  offsetof(DacFrame, period) == 8 && offsetof(DacFrame, left) == 12 &&
                  offsetof(DacFrame, right) == 14);
    f->at = at;
    std::memcpy(reinterpret_cast<unsigned char*>(f) + offsetof(DacFrame, period), &word, 8);
}

template <bool WHOLE_PS>
Output::DacFrame* Output::take_mono(Transfer& t, DacFrame* frame, const uint8_t* bytes,
                                    size_t count) {
    const uint64_t* const both = frame_words_.both;
    const uint64_t den = t.slot_ps_den;
    const SlotStride one = t.one;
    SlotClock clock = t.next;
    for (const uint8_t* const end = bytes + count; bytes != end; ++bytes, ++frame) {
        put_frame(frame, clock.at, both[*bytes]);
        if constexpr (WHOLE_PS)
            clock.at += one.ps;
        else
            clock.step(one, den);
    }
    t.next = clock;
    return frame;
}

template <bool WHOLE_PS>
Output::DacFrame* Output::take_stereo(Transfer& t, DacFrame* frame, const uint8_t* bytes,
                                      size_t count) {
    const uint64_t* const left = frame_words_.left;
    const uint64_t* const right = frame_words_.right;
    const uint64_t den = t.slot_ps_den;
    const SlotStride one = t.one, two = t.two;
    SlotClock clock = t.next;
    auto step_one = [&] {
        if constexpr (WHOLE_PS)
            clock.at += one.ps;
        else
            clock.step(one, den);
    };
    const uint8_t* const end = bytes + count;
    if (t.have_left && count > 0) {
        put_frame(frame++, clock.at, left[t.left] | right[*bytes++]);
        t.have_left = false;
        step_one();
    }
    // Whole pairs: each frame at the slot of its right byte, the one after the clock's.
    const uint8_t* const pairs_end = bytes + (end - bytes) / 2 * 2;
    if constexpr (WHOLE_PS) {
        VirtualTime right_at = clock.at + one.ps;
        if ((pairs_end - bytes) & 2) {
            put_frame(frame++, right_at, left[bytes[0]] | right[bytes[1]]);
            bytes += 2;
            right_at += two.ps;
        }
        // Two frames a round.
        const VirtualTime four = 2 * two.ps;
        for (; bytes != pairs_end; bytes += 4, frame += 2, right_at += four) {
            put_frame(frame, right_at, left[bytes[0]] | right[bytes[1]]);
            put_frame(frame + 1, right_at + two.ps, left[bytes[2]] | right[bytes[3]]);
        }
        clock.at = right_at - one.ps;
    } else {
        for (; bytes != pairs_end; bytes += 2, ++frame) {
            put_frame(frame, clock.ahead(one, den), left[bytes[0]] | right[bytes[1]]);
            clock.step(two, den);
        }
    }
    if (bytes != end) {
        t.left = *bytes;
        t.have_left = true;
        step_one();
    }
    t.next = clock;
    return frame;
}

void Output::take_frame(VirtualTime at, uint32_t period, uint8_t left, uint8_t right) {
    // No run goes on over this frame: the next begins after it.
    regular_from_ = dropped_ + queue_.size();
    ++regular_run_;
    run_next_slot_ = 0;
    queue_.back() = DacFrame{at, period, int16_t(dac_level(left)), int16_t(dac_level(right))};
    queue_.push_back(never());
    drop_oldest_beyond_limit();
}

// Before `count` bytes from slot `first_slot` on are taken, their first frame (if any) to be
// number `sequence`: a run of frames on the regular slots of one slot clock goes on while
// each byte comes in the slot after the last one, or a new one begins.
void Output::note_run(const Transfer& t, uint64_t first_slot, size_t count, uint64_t sequence) {
    if (t.clock_number != run_clock_ || first_slot != run_next_slot_) {
        regular_from_ = sequence;
        ++regular_run_;
        run_clock_ = t.clock_number;
    }
    run_next_slot_ = first_slot + count;
}

// As if each frame had been limited as it came: the oldest ones are reached unheard.
void Output::drop_oldest_beyond_limit() {
    if (frames_coming() > QUEUE_LIMIT) head_ = queue_.size() - 2 - QUEUE_LIMIT;
}

void Output::drop_reached_frames() {
    const size_t gone = head_ - 1;
    queue_.erase(queue_.begin(), queue_.begin() + ptrdiff_t(gone));
    dropped_ += gone;
    head_ = 1;
}

// Output frame k hears the last DAC frame that came at or before its time, leaning from the
// frame before over the current one's period. Sample is int32_t to add into a mix, int16_t to
// write the whole output.
template <typename Sample>
void Output::render_into(Sample* out, size_t frames, const Listening& l, const Transfer& t) {
    const DacFrame& current = queue_[head_];
    const DacFrame& before = queue_[head_ - 1];
    // Nothing new and nothing heard: the DAC holds silence (or the speaker is off).
    const bool holding_silence =
        current.left == 0 && current.right == 0 && before.left == 0 && before.right == 0;
    const bool silent = (frames_coming() == 0 && holding_silence) || !l.speaker;
    if (silent && std::is_same_v<Sample, int16_t>) std::fill(out, out + 2 * frames, Sample(0));
    if (frames == 0 || (frames_coming() == 0 && silent)) return;
    const uint64_t first = l.first;
    if (!l.speaker) {
        // Nothing is heard, but the DAC goes on to the frame it holds at the last output frame.
        const VirtualTime last = output_frame_time(first + frames - 1);
        while (queue_[head_ + 1].at <= last) ++head_;
        return;
    }
    if (patterns_on_ && frames_without_pattern_ >= PATTERN_AFTER_OUTPUTS) {
        frames_without_pattern_ = 0;
        build_pattern(first, t);
    }
    // At full volume (as players leave the mixer) the scaling is the identity.
    const bool full_volume = l.gain_left_q16 == 65536 && l.gain_right_q16 == 65536;
    if (full_volume ? play_by_pattern<true>(out, frames, l)
                    : play_by_pattern<false>(out, frames, l)) {
        frames_by_pattern_ += frames;
        return;
    }
    frames_without_pattern_ += frames;
    if (full_volume)
        play<true>(out, frames, l);
    else
        play<false>(out, frames, l);
}

// Works out the pattern of the current transfer from output frame `first` on, taking the
// newest frame queued, in the run of frames on their regular slots that goes on now.
void Output::build_pattern(uint64_t first, const Transfer& t) {
    OutputPattern& p = pattern_;
    p.ready = false;
    const DacFrame& newest = queue_[queue_.size() - 2];
    uint64_t newest_slot = 0;
    if (!t.active || newest.period != t.frame_period || !t.slot_of(newest.at, newest_slot)) return;
    // The cycle: T is the least common multiple of the frame and the output frame periods
    // (fractions F = Fn / Fd and O = On / Od in lowest terms: T = lcm(Fn, On)).
    const uint64_t stride = t.stereo ? 2 : 1;
    const uint64_t g = std::gcd(stride * t.slot_ps_num, t.slot_ps_den);
    const uint64_t fn = stride * t.slot_ps_num / g, fd = t.slot_ps_den / g;
    const unsigned __int128 cycle =
        (unsigned __int128)(fn / std::gcd(fn, OUTPUT_FRAME_PS_NUM)) * OUTPUT_FRAME_PS_NUM;
    const unsigned __int128 outputs = cycle / OUTPUT_FRAME_PS_NUM * OUTPUT_FRAME_PS_DEN;
    if (outputs > PATTERN_MAX_OUTPUTS) return;
    const uint64_t cycle_frames = uint64_t(cycle / fn) * fd;
    // The frame on the transfer's slots current at output frame `first`.
    const VirtualTime first_t = output_frame_time(first);
    uint64_t slot = 0;
    if (first_t <= t.start) return;
    slot = t.slots_come_by(first_t - t.start);
    if (stride == 2 && ((slot ^ newest_slot) & 1)) --slot;
    if (slot < 1 || slot > newest_slot) return;
    const uint64_t newest_sequence = dropped_ + queue_.size() - 2;
    if (newest_sequence < regular_from_) return;
    const uint64_t behind = (newest_slot - slot) / stride;
    if (behind > newest_sequence) return;

    p.run = regular_run_;
    p.anchor_output_frame = first;
    p.anchor_sequence = newest_sequence - behind;
    p.anchor_at = t.start + t.slot_time(slot);
    p.period = uint32_t(t.frame_period);
    p.cycle_frames = cycle_frames;
    p.cycle_outputs = uint64_t(outputs);
    p.frame_at.resize(cycle_frames + 1);
    SteppedQuotient frame_clock(slot, t.slot_ps_num, t.slot_ps_den, stride);
    const VirtualTime first_slot_time = frame_clock.value();
    for (uint64_t m = 0; m <= cycle_frames; ++m, frame_clock.next())
        p.frame_at[m] = frame_clock.value() - first_slot_time;
    p.frame_of.resize(p.cycle_outputs);
    p.weight.resize(p.cycle_outputs);
    p.weight_pairs.resize(2 * p.cycle_outputs);
    SteppedQuotient output_clock(first, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
    uint64_t j = 0;
    for (uint64_t i = 0; i < p.cycle_outputs; ++i, output_clock.next()) {
        const VirtualTime since_anchor = output_clock.value() - first_t;
        const VirtualTime offset = first_t - p.anchor_at;
        while (j < cycle_frames && p.frame_at[j + 1] <= since_anchor + offset) ++j;
        const VirtualTime since = since_anchor + offset - p.frame_at[j];
        p.frame_of[i] = uint32_t(j);
        p.weight[i] = since < p.period ? uint32_t((since << 16) / p.period) : 65536;
        p.weight_pairs[2 * i] = p.weight_pairs[2 * i + 1] = weight_pair(p.weight[i]);
    }
    p.ready = true;
}

// One output frame: `w` / 65536 of the way from the frame before to frame f, scaled.
template <bool FULL_VOLUME, typename Sample>
void Output::hear(Sample* out, const DacFrame& before, const DacFrame& f, int64_t w,
                  int64_t gain_left, int64_t gain_right) {
    int64_t left = before.left + (((int64_t(f.left) - before.left) * w) >> 16);
    int64_t right = before.right + (((int64_t(f.right) - before.right) * w) >> 16);
    if constexpr (!FULL_VOLUME) {
        left = (left * gain_left) >> 16;
        right = (right * gain_right) >> 16;
    }
    if constexpr (std::is_same_v<Sample, int16_t>) {
        out[0] = int16_t(left);
        out[1] = int16_t(right);
    } else {
        out[0] += int32_t(left);
        out[1] += int32_t(right);
    }
}

#if defined(__SSE2__)
template <typename Sample>
void Output::hear_four(Sample* out, const DacFrame* queue, size_t cycle_first,
                       const uint32_t* frame_of, const uint32_t* weight_pairs) {
    // A frame's left and right levels side by side, as one word.
    const auto levels = [](const DacFrame& f) {
        static_assert(offsetof(DacFrame, right) == offsetof(DacFrame, left) + sizeof f.left);
        uint32_t word;
        std::memcpy(&word, &f.left, sizeof word);
        return word;
    };
    // Indices, as the plain loop takes them: the cycle's first frame may have left the queue.
    const DacFrame *f0 = queue + (cycle_first + frame_of[0]),
                   *f1 = queue + (cycle_first + frame_of[1]);
    const DacFrame *f2 = queue + (cycle_first + frame_of[2]),
                   *f3 = queue + (cycle_first + frame_of[3]);
    const __m128i low = lean_two(levels(f0[-1]), levels(*f0), levels(f1[-1]), levels(*f1),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight_pairs)));
    const __m128i high =
        lean_two(levels(f2[-1]), levels(*f2), levels(f3[-1]), levels(*f3),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight_pairs + 4)));
    if constexpr (std::is_same_v<Sample, int16_t>) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
    } else {
        __m128i* const mix = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(mix, _mm_add_epi32(_mm_loadu_si128(mix), low));
        _mm_storeu_si128(mix + 1, _mm_add_epi32(_mm_loadu_si128(mix + 1), high));
    }
}
#endif

// Output frames first.. by the pattern, if the frames they hear, and the ones after those,
// are the pattern's: then the general rule would give the same. Returns false otherwise.
template <bool FULL_VOLUME, typename Sample>
bool Output::play_by_pattern(Sample* out, size_t frames, const Listening& l) {
    const uint64_t first = l.first;
    const OutputPattern& p = pattern_;
    if (!p.ready || !patterns_on_ || first < p.anchor_output_frame) return false;
    const uint64_t K = p.cycle_outputs, M = p.cycle_frames;
    const uint64_t from_anchor = first - p.anchor_output_frame;
    const uint64_t last = from_anchor + frames - 1;
    // Sequence numbers of the frames heard by the first and the last output frame.
    const uint64_t first_heard =
        p.anchor_sequence + from_anchor / K * M + p.frame_of[from_anchor % K];
    const uint64_t last_heard = p.anchor_sequence + last / K * M + p.frame_of[last % K];
    const uint64_t head = dropped_ + head_;
    const uint64_t end = dropped_ + queue_.size() - 1;  // the one that never comes
    // The frames heard must lie in the run the pattern was made for, and the one after the
    // last either in it too or not yet come.
    if (p.run != regular_run_ || first_heard < std::max(head, regular_from_) || last_heard >= end)
        return false;
    const int64_t gain_left = l.gain_left_q16, gain_right = l.gain_right_q16;
    uint64_t i = from_anchor % K;
    // Index of the cycle's first frame (it may have left the queue: the sum wraps back).
    size_t cycle_first = size_t(first_heard - p.frame_of[i] - dropped_);
    const DacFrame* const queue = queue_.data();
    const uint32_t* const frame_of = p.frame_of.data();
    const uint32_t* const weight = p.weight.data();
    [[maybe_unused]] const uint32_t* const weight_pairs = p.weight_pairs.data();
    // Up to the end of each cycle, then on from the next cycle's first frame.
    for (size_t k = 0; k < frames;) {
        const size_t run = size_t(std::min<uint64_t>(frames - k, K - i));
        const uint64_t run_end = i + run;
#if defined(__SSE2__)
        if constexpr (FULL_VOLUME) {
            for (; i + 4 <= run_end; i += 4, k += 4)
                hear_four(out + 2 * k, queue, cycle_first, frame_of + i, weight_pairs + 2 * i);
        }
#endif
        for (; i < run_end; ++i, ++k) {
            const size_t f = cycle_first + frame_of[i];
            hear<FULL_VOLUME>(out + 2 * k, queue[f - 1], queue[f], weight[i], gain_left,
                              gain_right);
        }
        if (i == K) {
            i = 0;
            cycle_first += M;
        }
    }
    head_ = size_t(last_heard - dropped_);
    return true;
}

// Output frames first.. : each hears the last frame that came at or before its time. The
// head moves on to the frame current at the last one.
template <bool FULL_VOLUME, typename Sample>
void Output::play(Sample* out, size_t frames, const Listening& l) {
    const uint64_t first = l.first;
    // Output frame k's time, stepped like the card's byte slots.
    SteppedQuotient clock(first, OUTPUT_FRAME_PS_NUM, OUTPUT_FRAME_PS_DEN);
    const int64_t gain_left = l.gain_left_q16, gain_right = l.gain_right_q16;
    const DacFrame* current = queue_.data() + head_;
    Reciprocal reciprocal;
    reciprocal.set(current->period);
    for (size_t k = 0; k < frames; ++k, clock.next()) {
        const VirtualTime t = clock.value();
        // Faster cards bring more than one frame per output frame.
        if (current[1].at <= t) {
            do ++current;
            while (current[1].at <= t);
            reciprocal.set(current->period);
        }
        // From the previous frame to the current one over the current frame's period; a
        // whole weight past it (or before it, for a frame the queue limit pushed in early).
        const VirtualTime since = t - current->at;
        const int64_t w = since < current->period
                              ? interpolation_weight(since, current->period, reciprocal.value)
                              : 65536;
        hear<FULL_VOLUME>(out + 2 * k, current[-1], *current, w, gain_left, gain_right);
    }
    head_ = size_t(current - queue_.data());
}

void Output::render(int32_t* mix, size_t frames, const Listening& l, const Transfer& t) {
    render_into(mix, frames, l, t);
}

// The card's signal never leaves 16 bits (every output frame lies between two DAC levels,
// scaled by at most one), so alone it is the output as it is.
void Output::render_alone(int16_t* out, size_t frames, const Listening& l, const Transfer& t) {
    render_into(out, frames, l, t);
}

}  // namespace pc::sb
