// The mixer's arithmetic on plain buffers: interpolation, volume rows and table, steps, one
// voice's pass and loop, saturation, the mono and stereo layouts, geometry and the top-up.
#include "mixer/software_mixer.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace mixer {
namespace {

// A row that hands a sample through unchanged, so that outputs show positions plainly.
std::array<int8_t, 256> identity_row() {
    std::array<int8_t, 256> row{};
    for (int s = -128; s <= 127; ++s) row[uint8_t(s)] = int8_t(s);
    return row;
}

std::vector<int8_t> table() {
    std::vector<int8_t> t(VOLUME_TABLE_BYTES);
    build_volume_table(t.data());
    return t;
}

mixer::MixVoice voice_over(const std::vector<int8_t>& data, uint16_t end, uint16_t loop_start = 0,
                            uint16_t loop_end = 0) {
    mixer::MixVoice v{};
    v.data = data.data();
    v.end = end;
    v.loop_start = loop_start;
    v.loop_end = loop_end;
    v.data_length = uint16_t(data.size());
    return v;
}

TEST(Interpolate, ValuesAtTheExtremes) {
    struct Case {
        int8_t s0, s1;
        uint8_t fraction;
        int8_t expected;
    };
    for (Case c : {Case{127, -128, 255, -126}, Case{-128, 127, 255, 124}, Case{0, 100, 128, 50},
                   Case{-40, 40, 0, -40}, Case{77, 77, 200, 77}, Case{127, 127, 255, 127}}) {
        EXPECT_EQ(interpolate(c.s0, c.s1, c.fraction), c.expected)
            << int(c.s0) << " " << int(c.s1) << " " << int(c.fraction);
    }
}

TEST(Interpolate, StaysWithinTheSampleRangeEverywhere) {
    for (int s0 = -128; s0 <= 127; s0 += 5)
        for (int s1 = -128; s1 <= 127; s1 += 5)
            for (int f = 0; f < 256; f += 17) {
                const int v = interpolate(int8_t(s0), int8_t(s1), uint8_t(f));
                EXPECT_GE(v, std::min(s0, s1) - 1);
                EXPECT_LE(v, std::max(s0, s1) + 1);
            }
}

TEST(VolumeRows, RowOfAVoice) {
    struct Case {
        uint8_t output_volume, music_scale, row;
    };
    for (Case c : {Case{64, 255, 63}, Case{1, 255, 0}, Case{64, 39, 9}, Case{0, 255, 0},
                   Case{32, 255, 31}}) {
        EXPECT_EQ(volume_row(c.output_volume, c.music_scale), c.row);
    }
}

TEST(VolumeRows, CombinedScales) {
    EXPECT_EQ(combined_scale(100, 100), 39);  // the launcher's defaults
    EXPECT_EQ(combined_scale(255, 255), 255);
    EXPECT_EQ(combined_scale(255, 0), 0);
    EXPECT_EQ(combined_scale(0, 255), 0);
}

TEST(VolumeTable, RowsScaleTowardZero) {
    const std::vector<int8_t> t = table();
    auto entry = [&](int row, int s) { return int(t[size_t(row) * 256 + uint8_t(s)]); };
    for (int s = -128; s <= 127; ++s) EXPECT_EQ(entry(0, s), 0);
    EXPECT_EQ(entry(63, 127), 63);
    EXPECT_EQ(entry(63, -128), -64);
    EXPECT_EQ(entry(9, 127), 9);
    EXPECT_EQ(entry(9, -128), -10);
    // Truncation toward zero: -1 * 2 / 128 is 0, not -1.
    EXPECT_EQ(entry(1, -1), 0);
    EXPECT_EQ(entry(1, -64), -1);
    EXPECT_EQ(entry(31, 100), 25);
}

TEST(Steps, FromTheRateAndThePeriod) {
    EXPECT_EQ(step_numerator_for(22000), 41652u);
    EXPECT_EQ(voice_step(41652, 428), 97);
    EXPECT_EQ(voice_step(41652, 0), 0);
    EXPECT_EQ(voice_step(step_numerator_for(22222), 428), 96);
    // A step that 8.8 cannot hold stops at its largest value.
    EXPECT_EQ(voice_step(step_numerator_for(5000), 1), 0xFFFF);
}

TEST(MixVoice, StepOfOneOrMoreNeverInterpolatesAndBelowItDoes) {
    const std::vector<int8_t> data = {0, 100, 0, 100, 0, 100, 0, 100, 0, 100};
    const auto row = identity_row();
    struct Case {
        uint16_t step;
        bool interpolated;
    };
    for (Case c : {Case{256, false}, Case{384, false}, Case{255, true}, Case{128, true}}) {
        mixer::MixVoice v = voice_over(data, 10);
        v.fraction = 128;
        int8_t out[1];
        mix_voice(v, c.step, row.data(), out, 1, Contribution::STORE);
        EXPECT_EQ(out[0], c.interpolated ? 50 : 0) << c.step;
    }
}

TEST(MixVoice, SampleWithoutLoopPlaysToOneBeforeItsEndThenFallsSilent) {
    std::vector<int8_t> data(2000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t(1 + i % 100);
    mixer::MixVoice v = voice_over(data, 2000);
    const auto row = identity_row();
    std::vector<int8_t> out(2100, 99);
    mix_voice(v, 256, row.data(), out.data(), out.size(), Contribution::STORE);
    for (size_t i = 0; i < 1999; ++i) ASSERT_EQ(out[i], data[i]) << i;
    for (size_t i = 1999; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(v.data, nullptr);
}

TEST(MixVoice, EndOfZeroOrOneIsOverAtOnce) {
    const std::vector<int8_t> data = {5, 5, 5, 5};
    const auto row = identity_row();
    for (uint16_t end : std::initializer_list<uint16_t>{0, 1}) {
        mixer::MixVoice v = voice_over(data, end);
        int8_t out[3] = {9, 9, 9};
        mix_voice(v, 256, row.data(), out, 3, Contribution::ADD);
        EXPECT_EQ(out[0], 9);  // an adding voice leaves the buffer alone
        EXPECT_EQ(v.data, nullptr);
    }
}

TEST(MixVoice, ALoopCarriesWhatTheStepTookPastItsEnd) {
    std::vector<int8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t(i % 128);
    const auto row = identity_row();
    struct Case {
        const char* what;
        uint16_t loop_start, loop_end, position, step;
        uint8_t fraction;
        int8_t expected[3];
        uint16_t position_after;
        uint8_t fraction_after;
    };
    const Case cases[] = {
        // 199.5 plays 199; 201.0 is one byte over: 101; then 102.5 plays 102.
        {"step 1.5", 100, 200, 199, 0x180, 0x80, {199 % 128, 101, 102}, 104, 0x00},
        // 199.75 + 2.5 = 202.25: 102.25, then 104.75.
        {"step 2.5", 100, 200, 199, 0x280, 0xC0, {199 % 128, 102, 104}, 107, 0x40},
        // Past the end by 13.0 of a loop of 5 (100..105): 3 bytes in, twice round.
        {"steps longer than the loop", 100, 105, 104, 0xE00, 0x00, {104, 103, 102}, 116, 0},
        // Below 1.0 nothing but the fraction goes over, and it stays.
        {"step 0.75", 100, 200, 199, 0xC0, 0x80, {0, 100, 101}, 101, 0xC0},
        // A sample number alone gave the voice a loop that ends more than a step behind it:
        // it starts the loop afresh, with its fraction.
        {"put past its end", 100, 110, 140, 0x180, 0x30, {100, 101, 103}, 104, 0xB0},
        // A loop of no length holds nothing to play: the voice falls silent.
        {"a loop of no length", 100, 100, 100, 0x180, 0x00, {0, 0, 0}, 100, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mixer::MixVoice v = voice_over(data, c.loop_end, c.loop_start, c.loop_end);
        v.position = c.position;
        v.fraction = c.fraction;
        int8_t out[3];
        mix_voice(v, c.step, row.data(), out, 3, Contribution::STORE);
        // Steps below 1.0 interpolate; only the sample on the loop start is whole.
        const bool whole = (c.step >> 8) != 0;
        if (whole) {
            EXPECT_EQ(out[0], c.expected[0]);
            EXPECT_EQ(out[2], c.expected[2]);
        }
        EXPECT_EQ(out[1], c.expected[1]);
        EXPECT_EQ(v.position, c.position_after);
        EXPECT_EQ(v.fraction, c.fraction_after);
        EXPECT_EQ(v.end, c.loop_end);
    }
}

TEST(MixVoice, LastByteOfALoopLeansTowardTheLoopStart) {
    // Loop 4..8 of a sample whose byte after the loop would be far off: the seam interpolates
    // from byte 7 toward byte 4, never toward byte 8.
    const std::vector<int8_t> data = {0, 0, 0, 0, 40, 0, 0, 80, -128, 0};
    mixer::MixVoice v = voice_over(data, 8, 4, 8);
    v.position = 7;
    v.fraction = 128;
    const auto row = identity_row();
    int8_t out[2];
    mix_voice(v, 128, row.data(), out, 2, Contribution::STORE);
    EXPECT_EQ(out[0], 60);  // halfway from 80 to 40
    EXPECT_EQ(out[1], 40);  // 8.0 is over: the loop start, fraction 0
    EXPECT_EQ(v.position, 4);
}

TEST(MixVoice, FirstPassEndsAtTheSampleEndThenTheLoopTakesOver) {
    // A sample number alone may give a voice a loop that ends before the pass it is in.
    std::vector<int8_t> data(64, 1);
    data[10] = 42;
    data[19] = 7;
    mixer::MixVoice v = voice_over(data, 20, 10, 16);
    v.position = 18;
    const auto row = identity_row();
    int8_t out[3];
    mix_voice(v, 256, row.data(), out, 3, Contribution::STORE);
    EXPECT_EQ(out[0], 1);   // 18
    EXPECT_EQ(out[1], 7);   // 19, the pass's last byte
    EXPECT_EQ(out[2], 42);  // 20 is over: on to the loop start
    EXPECT_EQ(v.end, 16);
}

// One sample at a time by the voice's rules, as a reference for the mixer's runs.
int8_t reference_sample(mixer::MixVoice& v, uint16_t step, const int8_t* row, int8_t before,
                        Contribution how) {
    const bool looped = v.loop_end != 0;
    auto over = [&](uint32_t p) { return looped ? p >= v.end : p + 1 >= v.end; };
    if (v.data == nullptr) return how == Contribution::STORE ? 0 : before;
    if (over(v.position)) {
        if (looped) {
            // What the last step took the voice past the end goes on into the loop; a voice
            // that was past it before the step starts the loop afresh.
            const uint32_t beyond = uint32_t(v.position - v.end) * 256 + v.fraction;
            const uint32_t loop_bytes = uint32_t(v.loop_end - v.loop_start);
            v.position = v.loop_start;
            if (beyond < step) {
                v.position = uint16_t(v.position + (beyond >> 8) % loop_bytes);
            }
            v.end = v.loop_end;
        }
        if (!looped || over(v.position)) {
            v.data = nullptr;
            return how == Contribution::STORE ? 0 : before;
        }
    }
    int8_t value = v.data[v.position];
    if ((step >> 8) == 0) {
        const int8_t next = v.position + 1 < v.end ? v.data[v.position + 1] : v.data[v.loop_start];
        value = interpolate(value, next, v.fraction);
    }
    const int8_t c = row[uint8_t(value)];
    const uint32_t sum = uint32_t(v.fraction) + uint8_t(step);
    v.fraction = uint8_t(sum);
    v.position = uint16_t(v.position + (step >> 8) + (sum >> 8));
    return how == Contribution::STORE ? c : add_saturating(before, c);
}

TEST(MixVoice, LongCallsPlayWhatTheRulesGiveSampleBySample) {
    std::vector<int8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t((i * 37) % 251 - 125);
    std::array<int8_t, 256> row;
    for (int s = 0; s < 256; ++s) row[size_t(s)] = int8_t(int8_t(s) / 2 + 20);
    struct Case {
        uint16_t step, end, loop_start, loop_end, position;
        uint8_t fraction;
    };
    const Case cases[] = {
        {0x0040, 3000, 0, 0, 0, 0},             // slow, no loop
        {0x00FF, 1000, 200, 900, 850, 7},       // first pass past the loop's end
        {0x0100, 2000, 1990, 2000, 0, 0},       // a loop of ten bytes
        {0x0187, 2500, 2499, 2500, 2400, 200},  // a loop of one byte
        {0x0420, 3000, 100, 3000, 0, 0},        // fast, several bytes a sample
        {0xFFFF, 3000, 0, 3000, 0, 0},          // the fastest step
        {0x0000, 3000, 0, 0, 1234, 9},          // pitch 0 holds
    };
    for (const Case& c : cases)
        for (Contribution how : {Contribution::STORE, Contribution::ADD}) {
            mixer::MixVoice v = voice_over(data, c.end, c.loop_start, c.loop_end);
            v.position = c.position;
            v.fraction = c.fraction;
            mixer::MixVoice reference = v;
            std::vector<int8_t> out(5000), expected(5000);
            for (size_t i = 0; i < out.size(); ++i) out[i] = expected[i] = int8_t(i % 200 - 100);
            // Calls of uneven lengths, so that runs end anywhere.
            for (size_t at = 0, length = 1; at < out.size();
                 at += length, length = length * 3 % 997)
                mix_voice(v, c.step, row.data(), out.data() + at, std::min(length, out.size() - at),
                          how);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = reference_sample(reference, c.step, row.data(), expected[i], how);
            EXPECT_EQ(out, expected) << c.step << " " << c.end;
            EXPECT_EQ(v.position, reference.position) << c.step;
            EXPECT_EQ(v.fraction, reference.fraction) << c.step;
            EXPECT_EQ(v.end, reference.end) << c.step;
            EXPECT_EQ(v.data, reference.data) << c.step;
        }
}

// Output samples per period of a looped square wave (half high, half low), from the rising
// edges over a long stretch of output.
double square_wave_period(uint16_t loop_bytes, uint16_t step) {
    std::vector<int8_t> data(loop_bytes);
    for (uint16_t i = 0; i < loop_bytes; ++i) data[i] = i < loop_bytes / 2 ? 100 : -100;
    mixer::MixVoice v = voice_over(data, loop_bytes, 0, loop_bytes);
    const auto row = identity_row();
    std::vector<int8_t> out(200'000);
    mix_voice(v, step, row.data(), out.data(), out.size(), Contribution::STORE);
    size_t first = 0, last = 0, edges = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i - 1] < 0 && out[i] >= 0) {
            if (edges == 0) first = i;
            last = i;
            ++edges;
        }
    }
    return edges < 2 ? 0.0 : double(last - first) / double(edges - 1);
}

TEST(MixVoice, ALoopedSquareWaveRepeatsEveryLoopLengthOverTheStep) {
    // What a step takes a voice past the loop's end is carried into the loop, so the period
    // is the loop's length over the step, to the fraction, for slow steps and fast.
    struct Case {
        uint16_t loop_bytes;
        uint16_t step;  // 8.8
    };
    for (Case c :
         {Case{16, 97}, Case{16, 200}, Case{16, 255}, Case{32, 97}, Case{64, 170}, Case{8, 61},
          Case{16, 0x16C}, Case{32, 0x134}, Case{8, 0x1C0}, Case{64, 0x2A7}, Case{16, 0x100}}) {
        const double expected = double(c.loop_bytes) * 256.0 / c.step;
        EXPECT_NEAR(square_wave_period(c.loop_bytes, c.step), expected, expected * 1e-4)
            << c.loop_bytes << " bytes at step " << c.step;
    }
}

struct Voices {
    std::vector<std::vector<int8_t>> data;
    mixer::MixVoice voices[8] = {};
    mixer::ChannelState channels[8] = {};
    std::vector<int8_t> volume_table = table();

    // Channel c plays a constant sample value at step 1.0 and full volume.
    void constant(uint8_t c, int8_t value) {
        data.emplace_back(64, value);
        voices[c] = voice_over(data.back(), 64);
        voices[c].pitch = 1;  // with step_numerator 256 below: step 1.0
        channels[c].output_volume = 64;
    }
    MixSources sources(uint8_t channel_count) {
        return MixSources{voices, channels, channel_count, volume_table.data(), 255, 256};
    }
};

TEST(MixMono, FourFullVoicesSaturateBeforeConversion) {
    for (int8_t value : {int8_t(127), int8_t(-128)}) {
        Voices v;
        v.data.reserve(4);
        for (uint8_t c = 0; c < 4; ++c) v.constant(c, value);
        std::vector<uint8_t> out(16, 0x11);
        mix_mono(v.sources(4), out.data(), out.size());
        for (uint8_t b : out) EXPECT_EQ(b, value > 0 ? 0xFF : 0x00);
    }
}

TEST(MixMono, SumsChannelsAndStoresSilenceWhereChannelZeroHasNone) {
    Voices v;
    v.data.reserve(4);
    v.constant(1, 40);   // row 63: 20
    v.constant(2, -20);  // -10
    v.constant(3, 6);    // 3
    std::vector<uint8_t> out(8, 0x55);
    mix_mono(v.sources(4), out.data(), out.size());
    for (uint8_t b : out) EXPECT_EQ(b, uint8_t(0x80 + 13));
}

TEST(MixStereo, EachChannelSoundsOnItsSideOnly) {
    // Channels 0, 3, 4, 7 left; 1, 2, 5, 6 right.
    const bool left[8] = {true, false, false, true, true, false, false, true};
    for (uint8_t c = 0; c < 8; ++c) {
        Voices v;
        v.data.reserve(1);
        v.constant(c, 100);  // 50 after row 63
        std::vector<uint8_t> out(16, 0x55);
        mix_stereo(v.sources(8), out.data(), out.size());
        for (size_t n = 0; n < 8; ++n) {
            EXPECT_EQ(out[2 * n], left[c] ? 0x80 + 50 : 0x80) << int(c);
            EXPECT_EQ(out[2 * n + 1], left[c] ? 0x80 : 0x80 + 50) << int(c);
        }
    }
}

TEST(MixStereo, FramesComeLeftRightInTimeOrder) {
    // Left plays a ramp, right its negative: pairs must be (ramp[n], -ramp[n]).
    Voices v;
    std::vector<int8_t> ramp(64);
    std::vector<int8_t> negative(64);
    for (int i = 0; i < 64; ++i) {
        ramp[size_t(i)] = int8_t(2 * i);
        negative[size_t(i)] = int8_t(-2 * i);
    }
    v.voices[0] = voice_over(ramp, 64);
    v.voices[1] = voice_over(negative, 64);
    for (uint8_t c = 0; c < 2; ++c) {
        v.voices[c].pitch = 1;
        v.channels[c].output_volume = 64;
    }
    std::vector<uint8_t> out(40);
    mix_stereo(v.sources(4), out.data(), out.size());
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(out[size_t(2 * n)], uint8_t(0x80 + n));
        EXPECT_EQ(out[size_t(2 * n + 1)], uint8_t(0x80 - n));
    }
}

TEST(Geometry, ChunkLeadAndBuffer) {
    struct Case {
        uint16_t rate;
        bool stereo;
        uint16_t chunk, lead, length;
    };
    for (Case c : {Case{22000, false, 440, 1760, 7040}, Case{22000, true, 880, 3520, 6528},
                   Case{22222, false, 444, 1776, 7104}, Case{11025, true, 440, 1760, 3008}}) {
        OutputGeometry g = output_geometry(c.rate, c.stereo);
        EXPECT_EQ(g.ticks_chunk, c.chunk) << c.rate;
        EXPECT_EQ(g.mix_lead, c.lead) << c.rate;
        EXPECT_EQ(g.dma_buffer_length, c.length) << c.rate;
    }
}

TEST(Geometry, MixRegionKeepsOutOfA64KiBBoundary) {
    for (uint32_t start : {0x1'0000u, 0x1'DFF0u, 0x1'E000u, 0x1'F000u, 0x1'FFF0u, 0x2'A010u}) {
        const BlockLayout l = block_layout(start);
        EXPECT_EQ(l.mix_region >> 16, (l.mix_region + MIX_REGION_BYTES - 1) >> 16) << start;
        const bool region_first = start % 65536 < 0xE000;
        EXPECT_EQ(l.mix_region, region_first ? start : start + VOLUME_TABLE_BYTES);
        EXPECT_EQ(l.volume_table, region_first ? start + MIX_REGION_BYTES : start);
    }
}

TEST(TopUp, MixesUpToTheLeadAheadOfTheCard) {
    const OutputGeometry mono = output_geometry(22000, false);   // 1760 ahead of 7040
    const OutputGeometry stereo = output_geometry(22000, true);  // 3520 ahead of 6528
    struct Case {
        const OutputGeometry* g;
        bool stereo;
        uint16_t read, write, amount;
    };
    for (Case c : {Case{&mono, false, 100, 1760, 100},     // the card moved on 100 bytes
                   Case{&mono, false, 101, 1760, 100},     // an odd read offset counts even
                   Case{&mono, false, 0, 1760, 0},         // nothing played yet
                   Case{&mono, false, 6000, 6500, 1260},   // the target wraps past the end
                   Case{&stereo, true, 6000, 6000, 2192},  // stopped at the mix region's end
                   Case{&stereo, true, 1000, 4000, 520},
                   Case{&stereo, true, 1002, 4000, 520}}) {  // 522 rounds to whole frames pairs
        EXPECT_EQ(top_up_amount(*c.g, c.read, c.write, c.stereo), c.amount)
            << c.read << " " << c.write;
    }
}

}  // namespace
}  // namespace mixer
