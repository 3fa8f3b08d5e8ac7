/*
 * Adds one voice's interpolated samples, weighted left and right, onto a caller's interleaved
 * stereo sums. add_steady_frames lets the wide form take whole groups of four, then hands the
 * remaining frames to the plain form at the advanced position. Where the wide form declines, or
 * SSE2 is not built in, it reports 0 frames and the plain form does the whole run. Nothing is kept
 * between calls, and the sums are added to, so the caller sets their starting values.
 */
#include "platform/sound/gf1/gf1_steady.h"

#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define GF1_STEADY_SSE2 1
#endif

namespace pc {

namespace {

constexpr uint32_t FRACTION_ONE = 1u << Gf1SteadyRun::FRACTION_BITS;

// The level between the sample at the position and the next one, in 1/1024.
int32_t level_at(const uint8_t* dram, uint32_t position) {
    const uint32_t a = position >> Gf1SteadyRun::FRACTION_BITS;
    const int32_t s0 = int8_t(dram[a]);
    // The mask wraps only the neighbour: after the last byte comes address 0. The position itself
    // must already lie within the memory.
    const int32_t s1 = int8_t(dram[(a + 1) & (Gf1SteadyRun::DRAM_BYTES - 1)]);
    const int32_t fraction = int32_t(position & (FRACTION_ONE - 1));
    // With s0 = 10, s1 = 20 and fraction 256 this is 10240 + 2560 = 12800, or 12.5 x 1024.
    return s0 * int32_t(FRACTION_ONE) + (s1 - s0) * fraction;
}

#if GF1_STEADY_SSE2
int word_at(const uint8_t* dram, uint32_t position) {
    uint16_t word;
    // Copied bytewise because the address may be odd; on x86 s0 lands in the low byte and s1 in
    // the high one.
    std::memcpy(&word, dram + (position >> Gf1SteadyRun::FRACTION_BITS), sizeof word);
    return word;
}

void add_level(double* sums, __m128d level, __m128d weights) {
    _mm_storeu_pd(sums, _mm_add_pd(_mm_loadu_pd(sums), _mm_mul_pd(level, weights)));
}
#endif

}  // namespace

uint32_t add_steady_frames_plain(const Gf1SteadyRun& run, double* sums) {
    uint32_t position = run.position;
    for (size_t f = 0; f < run.count; ++f, position += run.step) {
        const double level = level_at(run.dram, position);
        sums[2 * f] += level * run.left_weight;
        sums[2 * f + 1] += level * run.right_weight;
    }
    return position;
}

// The level s0 x (1024 - fraction) + s1 x fraction is s0 x 1024 + (s1 - s0) x fraction: four
// of them come from one multiply-add of 16-bit pairs. Levels below 2^17 times weights below
// 2^20 are whole doubles, so the sums are the plain form's.
size_t add_steady_frames_wide(const Gf1SteadyRun& run, double* sums) {
#if GF1_STEADY_SSE2
    const size_t blocks = run.count / 4;
    if (blocks == 0) return 0;
    // Worked out in 64 bits so that a long run cannot wrap past the check below. The early return
    // above keeps count - 1 from underflowing.
    const uint64_t last = uint64_t(run.position) + uint64_t(run.step) * (run.count - 1);
    if ((last >> Gf1SteadyRun::FRACTION_BITS) + 1 >= Gf1SteadyRun::DRAM_BYTES) return 0;
    const uint8_t* const dram = run.dram;
    const uint32_t step = run.step;
    const __m128d weights = _mm_setr_pd(run.left_weight, run.right_weight);
    const __m128i one = _mm_set1_epi32(int32_t(FRACTION_ONE));
    const __m128i fraction_mask = _mm_set1_epi32(int32_t(FRACTION_ONE - 1));
    const __m128i four_steps = _mm_set1_epi32(int32_t(4 * step));
    uint32_t position = run.position;
    __m128i positions = _mm_setr_epi32(int32_t(position), int32_t(position + step),
                                       int32_t(position + 2 * step), int32_t(position + 3 * step));
    for (size_t b = 0; b < blocks; ++b, sums += 8) {
        __m128i pairs = _mm_cvtsi32_si128(word_at(dram, position));
        pairs = _mm_insert_epi16(pairs, word_at(dram, position + step), 1);
        pairs = _mm_insert_epi16(pairs, word_at(dram, position + 2 * step), 2);
        pairs = _mm_insert_epi16(pairs, word_at(dram, position + 3 * step), 3);
        position += 4 * step;
        // Each byte into a 16-bit lane, sign extended: s0 and s1 of each frame side by side.
        pairs = _mm_srai_epi16(_mm_unpacklo_epi8(pairs, pairs), 8);
        const __m128i fractions = _mm_and_si128(positions, fraction_mask);
        // Low half 1024 - fraction, high half fraction, matching the order of s0 and s1. For 10,
        // 20 and 256: 10 x 768 + 20 x 256 = 12800, as in level_at.
        const __m128i shares =
            _mm_or_si128(_mm_sub_epi32(one, fractions), _mm_slli_epi32(fractions, 16));
        const __m128i levels = _mm_madd_epi16(pairs, shares);
        positions = _mm_add_epi32(positions, four_steps);
        const __m128d first = _mm_cvtepi32_pd(levels);
        // The conversion takes only the two low lanes, so the upper pair is moved down first.
        const __m128d second = _mm_cvtepi32_pd(_mm_shuffle_epi32(levels, 0xEE));
        add_level(sums, _mm_unpacklo_pd(first, first), weights);
        add_level(sums + 2, _mm_unpackhi_pd(first, first), weights);
        add_level(sums + 4, _mm_unpacklo_pd(second, second), weights);
        add_level(sums + 6, _mm_unpackhi_pd(second, second), weights);
    }
    return 4 * blocks;
#else
    (void)run;
    (void)sums;
    return 0;
#endif
}

uint32_t add_steady_frames(const Gf1SteadyRun& run, double* sums) {
    const size_t wide = add_steady_frames_wide(run, sums);
    Gf1SteadyRun rest = run;
    // For a count of 10, eight frames are done and two remain, starting at sums + 16.
    rest.position = run.position + uint32_t(wide) * run.step;
    rest.count = run.count - wide;
    return add_steady_frames_plain(rest, sums + 2 * wide);
}

}  // namespace pc
