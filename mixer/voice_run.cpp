#include "mixer/voice_run.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#include <tmmintrin.h>
#define MIXER_WIDE_KERNEL 1
#else
#define MIXER_WIDE_KERNEL 0
#endif

namespace mixer {

namespace {

template <bool INTERPOLATING, Contribution HOW>
void plain_samples(const int8_t* data, uint32_t& accumulator, uint32_t step, const int8_t* row,
                   int8_t* out, size_t count) {
    uint32_t a = accumulator;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t position = a >> 8;
        int8_t value = data[position];
        if constexpr (INTERPOLATING) value = interpolate(value, data[position + 1], uint8_t(a));
        const int8_t contribution = row[uint8_t(value)];
        if constexpr (HOW == Contribution::STORE)
            out[i] = contribution;
        else
            out[i] = add_saturating(out[i], contribution);
        a += step;
    }
    accumulator = a;
}

const int8_t* reference_volume_table() {
    static const std::array<int8_t, VOLUME_TABLE_BYTES> table = [] {
        std::array<int8_t, VOLUME_TABLE_BYTES> t{};
        build_volume_table(t.data());
        return t;
    }();
    return table.data();
}

#if MIXER_WIDE_KERNEL

constexpr size_t LANES = 8;  // 16-bit lanes of one vector
constexpr size_t BLOCK = 2 * LANES;
// The bytes a shuffled block loads from its first position on: an interpolating block's
// positions lie within the first 16 and their next bytes within the 16 one further on; a
// block of steps below 2.0 without interpolation lies within 32.
constexpr uint32_t INTERPOLATING_REACH = BLOCK + 1;
constexpr uint32_t NEAREST_REACH = 2 * BLOCK;
constexpr uint32_t NEAREST_SHUFFLE_STEPS = 0x200;

// The bytes at a sample's position and the one after, as a lane's low and high byte.
inline int sample_pair(const int8_t* data, uint32_t accumulator) {
    uint16_t two;
    std::memcpy(&two, data + (accumulator >> 8), sizeof two);
    return int(two);
}

// The pairs of eight samples, one lane at a time, moving the accumulator on by eight steps.
template <size_t... LANE>
inline __m128i inserted_pairs(const int8_t* data, uint32_t& a, uint32_t step,
                              std::index_sequence<LANE...>) {
    __m128i w = _mm_setzero_si128();
    ((w = _mm_insert_epi16(w, sample_pair(data, a), int(LANE)), a += step), ...);
    return w;
}

// Eight contributions as 16-bit lanes: interpolate's and the volume row's arithmetic, lane
// by lane. `phases` has each sample's fraction in its low byte.
template <bool INTERPOLATING>
inline __m128i contributions(__m128i pairs, __m128i phases, __m128i multiplier) {
    // s0 moved up to the high byte, where arithmetic shifts of 8 and 9 give s0 and s0 SHR 1;
    // s1 is there already.
    const __m128i s0_high = _mm_slli_epi16(pairs, 8);
    const __m128i s0 = _mm_srai_epi16(s0_high, 8);
    __m128i value = s0;
    if constexpr (INTERPOLATING) {
        const __m128i half_fractions =
            _mm_srli_epi16(_mm_and_si128(phases, _mm_set1_epi16(0xFF)), 1);
        const __m128i difference =
            _mm_sub_epi16(_mm_srai_epi16(pairs, 9), _mm_srai_epi16(s0_high, 9));
        const __m128i product = _mm_mullo_epi16(difference, half_fractions);
        // For every s0, s1 and fraction the sum lies within -128..127, so interpolate's
        // 8-bit result is the sum itself.
        value = _mm_add_epi16(s0, _mm_srai_epi16(product, 6));
    }
    // The division by 256 truncates toward zero: negative products are raised by 255 first.
    const __m128i scaled = _mm_mullo_epi16(value, multiplier);
    const __m128i bias = _mm_and_si128(_mm_srai_epi16(scaled, 15), _mm_set1_epi16(0xFF));
    return _mm_srai_epi16(_mm_add_epi16(scaled, bias), 8);
}

// What stays the same over a run's blocks. A lane's phase is the fraction of the block's first
// sample plus the lane's steps: its low byte is the lane's fraction and, for steps below 1.0,
// its high byte how many bytes the lane lies past the block's first position. Only the low
// bytes matter for larger steps, so the 16-bit sums may wrap.
struct BlockConstants {
    __m128i lane_steps;   // lanes 0 to 7
    __m128i eight_steps;  // from lane i to lane i + 8
    __m128i multiplier;
    explicit BlockConstants(uint32_t step, int16_t m) {
        const auto s = uint16_t(step);
        lane_steps = _mm_setr_epi16(0, int16_t(s), int16_t(2 * s), int16_t(3 * s), int16_t(4 * s),
                                    int16_t(5 * s), int16_t(6 * s), int16_t(7 * s));
        eight_steps = _mm_set1_epi16(int16_t(8 * s));
        multiplier = _mm_set1_epi16(m);
    }
    __m128i first_phases(uint32_t a) const {
        return _mm_add_epi16(_mm_set1_epi16(int16_t(a & 0xFF)), lane_steps);
    }
};

// Sixteen contributions from the pairs of lanes 0 to 7 and 8 to 15, into the buffer.
template <bool INTERPOLATING, Contribution HOW>
inline void put_block(const BlockConstants& k, __m128i first_pairs, __m128i second_pairs,
                      __m128i first_phases, int8_t* at) {
    const __m128i second_phases = _mm_add_epi16(first_phases, k.eight_steps);
    const __m128i bytes =
        _mm_packs_epi16(contributions<INTERPOLATING>(first_pairs, first_phases, k.multiplier),
                        contributions<INTERPOLATING>(second_pairs, second_phases, k.multiplier));
    if constexpr (HOW == Contribution::STORE) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
    } else {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_adds_epi8(before, bytes));
    }
}

template <bool INTERPOLATING, Contribution HOW>
void inserted_blocks(const VoiceRun& run, uint32_t& accumulator, const BlockConstants& k,
                     int8_t* out, size_t blocks) {
    uint32_t a = accumulator;
    for (size_t b = 0; b < blocks; ++b) {
        const __m128i phases = k.first_phases(a);
        const __m128i first =
            inserted_pairs(run.data, a, run.step, std::make_index_sequence<LANES>());
        const __m128i second =
            inserted_pairs(run.data, a, run.step, std::make_index_sequence<LANES>());
        put_block<INTERPOLATING, HOW>(k, first, second, phases, out + b * BLOCK);
    }
    accumulator = a;
}

// Blocks while their loads stay within the readable bytes; returns how many. A lane's byte
// offset from the block's first position is its phase's high byte.
template <bool INTERPOLATING, Contribution HOW>
__attribute__((target("ssse3"))) size_t shuffled_blocks(const VoiceRun& run, uint32_t& accumulator,
                                                        const BlockConstants& k, int8_t* out,
                                                        size_t blocks) {
    constexpr uint32_t reach = INTERPOLATING ? INTERPOLATING_REACH : NEAREST_REACH;
    uint32_t a = accumulator;
    const uint32_t block_steps = uint32_t(BLOCK) * run.step;
    size_t b = 0;
    for (; b < blocks && (a >> 8) + reach <= run.readable; ++b) {
        const __m128i first_phases = k.first_phases(a);
        const __m128i second_phases = _mm_add_epi16(first_phases, k.eight_steps);
        const __m128i offsets =
            _mm_packus_epi16(_mm_srli_epi16(first_phases, 8), _mm_srli_epi16(second_phases, 8));
        const auto* at = reinterpret_cast<const __m128i*>(run.data + (a >> 8));
        __m128i s0, s1;
        if constexpr (INTERPOLATING) {
            s0 = _mm_shuffle_epi8(_mm_loadu_si128(at), offsets);
            s1 = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data + (a >> 8) + 1)),
                offsets);
        } else {
            // A shuffle gives 0 where an offset's top bit is set: offsets 0 to 15 take the
            // first 16 bytes, 16 to 31 the next 16.
            const __m128i from_first =
                _mm_shuffle_epi8(_mm_loadu_si128(at), _mm_adds_epu8(offsets, _mm_set1_epi8(0x70)));
            const __m128i from_second =
                _mm_shuffle_epi8(_mm_loadu_si128(at + 1), _mm_sub_epi8(offsets, _mm_set1_epi8(16)));
            s0 = _mm_or_si128(from_first, from_second);
            s1 = s0;
        }
        put_block<INTERPOLATING, HOW>(k, _mm_unpacklo_epi8(s0, s1), _mm_unpackhi_epi8(s0, s1),
                                      first_phases, out + b * BLOCK);
        a += block_steps;
    }
    accumulator = a;
    return b;
}

bool host_shuffles() {
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    return shuffles;
}

template <bool INTERPOLATING, Contribution HOW>
void wide_samples(const VoiceRun& run, uint32_t& accumulator, int16_t multiplier, const int8_t* row,
                  int8_t* out, size_t count, WideGather gather) {
    const BlockConstants k(run.step, multiplier);
    const size_t blocks = count / BLOCK;
    size_t done = 0;
    const bool shuffles = INTERPOLATING || run.step < NEAREST_SHUFFLE_STEPS;
    if (gather == WideGather::SHUFFLES && shuffles && host_shuffles())
        done = shuffled_blocks<INTERPOLATING, HOW>(run, accumulator, k, out, blocks);
    inserted_blocks<INTERPOLATING, HOW>(run, accumulator, k, out + done * BLOCK, blocks - done);
    plain_samples<INTERPOLATING, HOW>(run.data, accumulator, run.step, row, out + blocks * BLOCK,
                                      count % BLOCK);
}

#endif

}  // namespace

void mix_run_plain(const VoiceRun& run, uint32_t& accumulator, const int8_t* row, int8_t* out,
                   size_t count) {
    const bool add = run.how == Contribution::ADD;
    if (run.interpolating) {
        if (add)
            plain_samples<true, Contribution::ADD>(run.data, accumulator, run.step, row, out,
                                                   count);
        else
            plain_samples<true, Contribution::STORE>(run.data, accumulator, run.step, row, out,
                                                     count);
    } else {
        if (add)
            plain_samples<false, Contribution::ADD>(run.data, accumulator, run.step, row, out,
                                                    count);
        else
            plain_samples<false, Contribution::STORE>(run.data, accumulator, run.step, row, out,
                                                      count);
    }
}

std::optional<int16_t> volume_multiplier(const int8_t* row) {
    // Row r's entry for -128 is -(r + 1), except in row 0, which is all zero.
    const int lowest = row[0x80];
    const int r = lowest == 0 ? 0 : -lowest - 1;
    if (r < 0 || r >= int(VOLUME_ROWS) || (r == 0 && lowest != 0)) return std::nullopt;
    if (std::memcmp(row, reference_volume_table() + size_t(r) * VOLUME_ROW_BYTES,
                    VOLUME_ROW_BYTES) != 0)
        return std::nullopt;
    return int16_t(r == 0 ? 0 : 2 * (r + 1));
}

bool wide_kernel_built() {
    return MIXER_WIDE_KERNEL != 0;
}

WideGather best_wide_gather() {
#if MIXER_WIDE_KERNEL
    return host_shuffles() ? WideGather::SHUFFLES : WideGather::INSERTS;
#else
    return WideGather::INSERTS;
#endif
}

void mix_run_wide(const VoiceRun& run, uint32_t& accumulator, [[maybe_unused]] int16_t multiplier,
                  const int8_t* row, int8_t* out, size_t count,
                  [[maybe_unused]] WideGather gather) {
#if MIXER_WIDE_KERNEL
    const bool add = run.how == Contribution::ADD;
    if (run.interpolating) {
        if (add)
            wide_samples<true, Contribution::ADD>(run, accumulator, multiplier, row, out, count,
                                                  gather);
        else
            wide_samples<true, Contribution::STORE>(run, accumulator, multiplier, row, out, count,
                                                    gather);
    } else {
        if (add)
            wide_samples<false, Contribution::ADD>(run, accumulator, multiplier, row, out, count,
                                                   gather);
        else
            wide_samples<false, Contribution::STORE>(run, accumulator, multiplier, row, out, count,
                                                     gather);
    }
#else
    mix_run_plain(run, accumulator, row, out, count);
#endif
}

}  // namespace mixer
