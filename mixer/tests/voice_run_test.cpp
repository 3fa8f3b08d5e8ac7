// The wide kernel against the plain one: the same bytes and the same accumulator for every
// step, volume row, contribution, length and starting fraction, within runs and through
// whole voices with their loop and sample ends; rows that are not the volume table's.
#include "mixer/voice_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mixer/software_mixer.h"

namespace mixer {
namespace {

std::vector<int8_t> volume_table() {
    std::vector<int8_t> t(VOLUME_TABLE_BYTES);
    build_volume_table(t.data());
    return t;
}

// Every byte value, in an order that puts large jumps between neighbours.
std::vector<int8_t> sample_data(size_t length) {
    std::vector<int8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = int8_t((i * 151 + i / 7) % 256);
    return data;
}

std::vector<int8_t> prefilled(size_t length) {
    std::vector<int8_t> out(length);
    for (size_t i = 0; i < length; ++i) out[i] = int8_t((i * 29 + 90) % 256);
    return out;
}

TEST(VolumeMultiplier, EveryRowOfTheTableHasItsOwn) {
    const std::vector<int8_t> t = volume_table();
    for (uint32_t r = 0; r < VOLUME_ROWS; ++r) {
        const std::optional<int16_t> m = volume_multiplier(t.data() + r * VOLUME_ROW_BYTES);
        ASSERT_TRUE(m.has_value()) << r;
        // The multiplier reproduces the row it was found for.
        for (int s = -128; s <= 127; ++s) {
            const int product = s * *m;
            const int quotient = product < 0 ? -(-product / 256) : product / 256;
            EXPECT_EQ(quotient, t[r * VOLUME_ROW_BYTES + uint8_t(s)]) << r << " " << s;
        }
    }
}

TEST(VolumeMultiplier, RowsThatDifferAnywhereHaveNone) {
    const std::vector<int8_t> t = volume_table();
    for (uint32_t r : {0u, 1u, 17u, 63u})
        for (int s : {-128, -1, 0, 1, 100, 127}) {
            std::vector<int8_t> row(t.begin() + r * VOLUME_ROW_BYTES,
                                    t.begin() + (r + 1) * VOLUME_ROW_BYTES);
            row[uint8_t(s)] = int8_t(row[uint8_t(s)] + 1);
            EXPECT_FALSE(volume_multiplier(row.data()).has_value()) << r << " " << s;
        }
    std::vector<int8_t> identity(256);
    for (int s = -128; s <= 127; ++s) identity[uint8_t(s)] = int8_t(s);
    EXPECT_FALSE(volume_multiplier(identity.data()).has_value());
}

// The gathers this host can run: both where it shuffles.
std::vector<WideGather> gathers() {
    if (best_wide_gather() == WideGather::SHUFFLES)
        return {WideGather::INSERTS, WideGather::SHUFFLES};
    return {WideGather::INSERTS};
}

// One run through both kernels, from the same accumulator and buffer contents.
struct KernelPair {
    std::vector<int8_t> plain, wide;
    uint32_t plain_accumulator, wide_accumulator;
};

KernelPair run_both(const VoiceRun& run, uint32_t start, const int8_t* row,
                    std::vector<int8_t> before, WideGather gather) {
    KernelPair k{before, before, start, start};
    mix_run_plain(run, k.plain_accumulator, row, k.plain.data(), before.size());
    mix_run_wide(run, k.wide_accumulator, *volume_multiplier(row), row, k.wide.data(),
                 before.size(), gather);
    return k;
}

TEST(WideKernel, RunsGiveThePlainKernelsBytesAndAccumulator) {
    const std::vector<int8_t> t = volume_table();
    const std::vector<int8_t> data = sample_data(6000);
    const uint32_t steps[] = {0,   1,   61,  97,  128, 200,    255,   256,
                              257, 368, 511, 512, 777, 0x1000, 0xFFFF};
    const uint32_t rows[] = {0, 1, 9, 31, 62, 63};
    const size_t counts[] = {0, 1, 15, 16, 17, 31, 32, 33, 441, 882};
    const uint32_t starts[] = {0x0000, 0x00FF, 0x1280, 0x0A01};
    for (uint32_t step : steps)
        for (uint32_t r : rows)
            for (size_t count : counts)
                for (uint32_t start : starts)
                    for (Contribution how : {Contribution::STORE, Contribution::ADD})
                        for (WideGather gather : gathers()) {
                            // Keep the run's positions below the data's last byte.
                            if (start + uint64_t(step) * count >= (data.size() - 1) << 8) continue;
                            const VoiceRun run{data.data(), uint32_t(data.size()), step,
                                               (step >> 8) == 0, how};
                            const KernelPair k =
                                run_both(run, start, t.data() + r * VOLUME_ROW_BYTES,
                                         prefilled(count), gather);
                            ASSERT_EQ(k.wide, k.plain)
                                << step << " row " << r << " count " << count << " start " << start
                                << " add " << (how == Contribution::ADD) << " gather "
                                << int(gather);
                            ASSERT_EQ(k.wide_accumulator, k.plain_accumulator) << step;
                        }
}

TEST(WideKernel, RunsEndingAtTheLastReadableBytesMatchThePlainKernel) {
    // Runs that go on to the data's last pair: the loads of the later blocks would reach past
    // the data, so those blocks take their bytes one at a time.
    const std::vector<int8_t> t = volume_table();
    const int8_t* row = t.data() + 50 * VOLUME_ROW_BYTES;
    for (uint32_t length : {2u, 17u, 18u, 40u, 100u})
        for (uint32_t step : {1u, 100u, 255u, 256u, 300u, 511u})
            for (WideGather gather : gathers()) {
                // Exactly the data, so that a sanitizer sees any read past it.
                const std::vector<int8_t> data = sample_data(length);
                const uint32_t limit = (length - 1) << 8;
                // Long runs, and runs of every length up to three blocks, each with two
                // fractions, so that blocks start at every distance from the data's end.
                std::vector<uint32_t> starts = {0, limit / 3};
                for (uint32_t samples = 1; samples <= 48; ++samples)
                    for (uint32_t back : {samples * step, samples * step + step / 2})
                        if (back <= limit) starts.push_back(limit - back);
                for (uint32_t start : starts) {
                    const size_t count = (limit - start + step - 1) / step;
                    const VoiceRun run{data.data(), length, step, (step >> 8) == 0,
                                       Contribution::ADD};
                    const KernelPair k = run_both(run, start, row, prefilled(count), gather);
                    EXPECT_EQ(k.wide, k.plain) << length << " " << step << " " << start;
                    EXPECT_EQ(k.wide_accumulator, k.plain_accumulator) << length << " " << step;
                }
            }
}

TEST(WideKernel, SaturatesLikeThePlainKernelWhenAddingToLoudBytes) {
    const std::vector<int8_t> t = volume_table();
    const std::vector<int8_t> data = sample_data(600);
    const int8_t* row = t.data() + 63 * VOLUME_ROW_BYTES;
    for (int8_t loud : {int8_t(127), int8_t(-128), int8_t(100), int8_t(-100)})
        for (uint32_t step : {97u, 300u})
            for (WideGather gather : gathers()) {
                const VoiceRun run{data.data(), uint32_t(data.size()), step, (step >> 8) == 0,
                                   Contribution::ADD};
                const KernelPair k = run_both(run, 0, row, std::vector<int8_t>(160, loud), gather);
                EXPECT_EQ(k.wide, k.plain) << int(loud) << " " << step;
            }
}

struct VoiceCase {
    uint16_t step, length, end, loop_start, loop_end, position;
    uint8_t fraction;
};

// A voice mixed in calls of uneven lengths with one kernel; the outputs and the voice after.
struct Mixed {
    std::vector<int8_t> out;
    mixer::MixVoice voice;
};

Mixed mix_with(RunKernel kernel, const VoiceCase& c, const std::vector<int8_t>& data,
               const int8_t* row, Contribution how) {
    mixer::MixVoice v{};
    v.data = data.data();
    v.data_length = c.length;
    v.end = c.end;
    v.loop_start = c.loop_start;
    v.loop_end = c.loop_end;
    v.position = c.position;
    v.fraction = c.fraction;
    std::vector<int8_t> out = prefilled(4000);
    for (size_t at = 0, length = 5; at < out.size(); at += length, length = length * 7 % 443 + 1)
        mix_voice(v, c.step, row, out.data() + at, std::min(length, out.size() - at), how, kernel);
    return Mixed{out, v};
}

TEST(WideKernel, WholeVoicesThroughLoopAndSampleEndsMatchThePlainKernel) {
    const std::vector<int8_t> t = volume_table();
    const std::vector<int8_t> data = sample_data(3000);
    const VoiceCase cases[] = {
        {0x0061, 3000, 3000, 0, 0, 0, 0},           // slow, no loop: plays to its end, then silence
        {0x00FF, 1000, 1000, 200, 900, 850, 7},     // first pass past the loop's end
        {0x0100, 2000, 2000, 1990, 2000, 0, 0},     // a loop of ten bytes at step 1.0
        {0x0040, 2000, 2000, 1998, 2000, 1990, 0},  // the shortest loop, slowly
        {0x00C8, 64, 64, 0, 64, 0, 0},              // a short looped wave
        {0x0187, 2500, 2500, 2400, 2500, 2300, 200},  // fast through a loop
        {0x0420, 3000, 3000, 100, 3000, 0, 0},        // several bytes a sample
        {0xFFFF, 3000, 3000, 0, 3000, 0, 0},          // the fastest step
        {0x0000, 3000, 3000, 0, 0, 1234, 9},          // pitch 0 holds
        {0x00B0, 3000, 17, 0, 0, 0, 0},               // an end well before the data's
        {0x0160, 3000, 2, 0, 0, 0, 0},                // an end of two: one sample at most
        {0x0050, 900, 900, 0, 0, 880, 255},           // starts just before its end
    };
    for (const VoiceCase& c : cases)
        for (uint32_t r : {0u, 5u, 40u, 63u})
            for (Contribution how : {Contribution::STORE, Contribution::ADD}) {
                const int8_t* row = t.data() + r * VOLUME_ROW_BYTES;
                const Mixed plain = mix_with(RunKernel::PLAIN, c, data, row, how);
                const Mixed wide = mix_with(RunKernel::WIDE, c, data, row, how);
                EXPECT_EQ(wide.out, plain.out) << c.step << " end " << c.end << " row " << r;
                EXPECT_EQ(wide.voice.data, plain.voice.data) << c.step;
                EXPECT_EQ(wide.voice.position, plain.voice.position) << c.step;
                EXPECT_EQ(wide.voice.fraction, plain.voice.fraction) << c.step;
                EXPECT_EQ(wide.voice.end, plain.voice.end) << c.step;
            }
}

TEST(WideKernel, ARowChangedInMemoryIsPlayedAsItNowReads) {
    std::vector<int8_t> t = volume_table();
    const std::vector<int8_t> data = sample_data(800);
    int8_t* row = t.data() + 30 * VOLUME_ROW_BYTES;
    // Every sample value of the data's first bytes now reads 77 from this row.
    for (int s = 0; s < 256; ++s) row[s] = 77;
    const VoiceCase c{0x0100, 800, 800, 0, 800, 0, 0};
    for (Contribution how : {Contribution::STORE, Contribution::ADD}) {
        const Mixed plain = mix_with(RunKernel::PLAIN, c, data, row, how);
        const Mixed wide = mix_with(RunKernel::WIDE, c, data, row, how);
        EXPECT_EQ(wide.out, plain.out);
        if (how == Contribution::STORE) {
            for (int8_t b : wide.out) ASSERT_EQ(b, 77);
        }
    }
}

}  // namespace
}  // namespace mixer
