#include "mixer/voice_run.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The bytes at position and position + 1 of eight samples, as the low and high byte of each
// lane, with the accumulator moved on by eight steps.
inline __m128i sample_pairs(const int8_t* data, uint32_t& a, uint32_t step) {
    auto pair = [data](uint32_t accumulator) {
        uint16_t two;
        std::memcpy(&two, data + (accumulator >> 8), sizeof two);
        return int(two);
    };
    __m128i w = _mm_cvtsi32_si128(pair(a));
    a += step;
    w = _mm_insert_epi16(w, pair(a), 1);
    a += step;
    w = _mm_insert_epi16(w, pair(a), 2);
    a += step;
    w = _mm_insert_epi16(w, pair(a), 3);
    a += step;
    w = _mm_insert_epi16(w, pair(a), 4);
    a += step;
    w = _mm_insert_epi16(w, pair(a), 5);
    a += step;
    w = _mm_insert_epi16(w, pair(a), 6);
    a += step;
    w = _mm_insert_epi16(w, pair(a), 7);
    a += step;
    return w;
}

inline __m128i low_byte_signed(__m128i w) {
    return _mm_srai_epi16(_mm_slli_epi16(w, 8), 8);
}

// Eight contributions as 16-bit lanes: interpolate's and the volume row's arithmetic, lane
// by lane. half_fractions holds each sample's fraction SHR 1.
template <bool INTERPOLATING>
inline __m128i contributions(__m128i pairs, __m128i half_fractions, __m128i multiplier) {
    const __m128i s0 = low_byte_signed(pairs);
    __m128i value = s0;
    if constexpr (INTERPOLATING) {
        const __m128i s1 = _mm_srai_epi16(pairs, 8);
        const __m128i difference = _mm_sub_epi16(_mm_srai_epi16(s1, 1), _mm_srai_epi16(s0, 1));
        const __m128i product = _mm_mullo_epi16(difference, half_fractions);
        value = low_byte_signed(_mm_add_epi16(s0, _mm_srai_epi16(product, 6)));
    }
    // The division by 256 truncates toward zero: negative products are raised by 255 first.
    const __m128i scaled = _mm_mullo_epi16(value, multiplier);
    const __m128i bias = _mm_and_si128(_mm_srai_epi16(scaled, 15), _mm_set1_epi16(0xFF));
    return _mm_srai_epi16(_mm_add_epi16(scaled, bias), 8);
}

template <bool INTERPOLATING, Contribution HOW>
void wide_blocks(const int8_t* data, uint32_t& accumulator, uint32_t step, int16_t multiplier,
                 int8_t* out, size_t blocks) {
    uint32_t a = accumulator;
    // Only the fractions' low bytes matter, so the lanes' 16-bit sums may wrap.
    const auto s = uint16_t(step);
    const __m128i lane_steps =
        _mm_setr_epi16(0, int16_t(s), int16_t(2 * s), int16_t(3 * s), int16_t(4 * s),
                       int16_t(5 * s), int16_t(6 * s), int16_t(7 * s));
    const __m128i eight_steps = _mm_set1_epi16(int16_t(8 * s));
    const __m128i fraction_mask = _mm_set1_epi16(0xFF);
    const __m128i m = _mm_set1_epi16(multiplier);
    for (size_t b = 0; b < blocks; ++b) {
        const __m128i fractions = _mm_add_epi16(_mm_set1_epi16(int16_t(a)), lane_steps);
        const __m128i first_halves = _mm_srli_epi16(_mm_and_si128(fractions, fraction_mask), 1);
        const __m128i second_halves =
            _mm_srli_epi16(_mm_and_si128(_mm_add_epi16(fractions, eight_steps), fraction_mask), 1);
        const __m128i first = sample_pairs(data, a, step);
        const __m128i second = sample_pairs(data, a, step);
        const __m128i bytes =
            _mm_packs_epi16(contributions<INTERPOLATING>(first, first_halves, m),
                            contributions<INTERPOLATING>(second, second_halves, m));
        int8_t* at = out + b * BLOCK;
        if constexpr (HOW == Contribution::STORE) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
        } else {
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_adds_epi8(before, bytes));
        }
    }
    accumulator = a;
}

template <bool INTERPOLATING, Contribution HOW>
void wide_samples(const int8_t* data, uint32_t& accumulator, uint32_t step, int16_t multiplier,
                  const int8_t* row, int8_t* out, size_t count) {
    const size_t blocks = count / BLOCK;
    wide_blocks<INTERPOLATING, HOW>(data, accumulator, step, multiplier, out, blocks);
    plain_samples<INTERPOLATING, HOW>(data, accumulator, step, row, out + blocks * BLOCK,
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

void mix_run_wide(const VoiceRun& run, uint32_t& accumulator, [[maybe_unused]] int16_t multiplier,
                  const int8_t* row, int8_t* out, size_t count) {
#if MIXER_WIDE_KERNEL
    const bool add = run.how == Contribution::ADD;
    if (run.interpolating) {
        if (add)
            wide_samples<true, Contribution::ADD>(run.data, accumulator, run.step, multiplier, row,
                                                  out, count);
        else
            wide_samples<true, Contribution::STORE>(run.data, accumulator, run.step, multiplier,
                                                    row, out, count);
    } else {
        if (add)
            wide_samples<false, Contribution::ADD>(run.data, accumulator, run.step, multiplier, row,
                                                   out, count);
        else
            wide_samples<false, Contribution::STORE>(run.data, accumulator, run.step, multiplier,
                                                     row, out, count);
    }
#else
    mix_run_plain(run, accumulator, row, out, count);
#endif
}

}  // namespace mixer
