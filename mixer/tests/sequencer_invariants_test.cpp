// Whatever the cells ask for, a voice never points the mixer outside its sample: random
// modules with every effect, odd samples and loops, played by a small stand-in for the mixer
// that follows its voice rules (read at position and position + 1 while position + 1 < end,
// jump to the loop at the end, stop without one).
#include <gtest/gtest.h>

#include <random>

#include "mixer/sequencer.h"
#include "mixer/testing/direct_module.h"

namespace mixer {
namespace {

using testing::DirectModule;
using testing::FileCell;
using testing::ModuleSpec;

// Advances one voice by `samples` output samples at `step` (8.8) as the mixer does, checking
// every byte it reads. Returns false when a read would leave the sample.
bool play_voice(MixVoice& v, uint16_t step, int samples, const uint8_t* block_end) {
    for (int n = 0; n < samples && v.data != nullptr; ++n) {
        int jumps = 0;
        while (uint32_t(v.position) + 1 >= v.end) {
            if (v.loop_end == 0) {
                v.data = nullptr;
                break;
            }
            v.end = v.loop_end;
            v.position = v.loop_start;
            if (++jumps > 1) return false;  // a loop jump must land where there is data
        }
        if (v.data == nullptr) break;
        if (uint32_t(v.position) + 1 >= v.data_length) return false;
        const int8_t* at = v.data + v.position;
        if (reinterpret_cast<const uint8_t*>(at + 1) >= block_end) return false;
        volatile int8_t s0 = at[0], s1 = at[1];
        (void)s0;
        (void)s1;
        const unsigned fraction = unsigned(v.fraction) + (step & 0xFF);
        v.fraction = uint8_t(fraction);
        v.position = uint16_t(v.position + (step >> 8) + (fraction >> 8));
    }
    return true;
}

FileCell random_cell(std::mt19937& rng) {
    std::uniform_int_distribution<int> any(0, 255);
    FileCell c;
    const int kind = any(rng) % 4;
    if (kind == 0) c.period = 0;
    if (kind == 1) c.period = PERIOD_TABLE[0][any(rng) % 48];
    if (kind == 2) c.period = uint16_t(any(rng) * 16 + any(rng) % 16);  // any 12-bit value
    if (kind == 3) c.period = PERIOD_TABLE[any(rng) % 16][any(rng) % 36];
    const int s = any(rng) % 48;
    c.sample = uint8_t(s < 36 ? s % 8 : any(rng));  // mostly 0 to 7, now and then beyond 31
    c.effect = uint8_t(any(rng) % 16);
    c.param = uint8_t(any(rng));
    // Keep the song from jumping away every row, and give E commands all their forms.
    if (c.effect == 0xB || c.effect == 0xD) {
        if (any(rng) % 4 != 0) c.effect = 0;
    }
    return c;
}

void random_samples(ModuleSpec& spec, std::mt19937& rng) {
    std::uniform_int_distribution<int> any(0, 65535);
    for (uint8_t i = 1; i <= 7; ++i) {
        testing::SampleSpec& s = spec.samples[i];
        switch (any(rng) % 5) {
            case 0:
                s.length_words = uint16_t(any(rng) % 3);  // empty or a single word
                break;
            case 1:
                s.length_words = uint16_t(any(rng) % 64 + 2);
                break;
            default:
                s.length_words = uint16_t(any(rng) % 4000 + 2);
                break;
        }
        s.finetune = uint8_t(any(rng));
        s.volume = uint8_t(any(rng));
        switch (any(rng) % 4) {
            case 0:
                s.loop_start_words = 0;
                s.loop_length_words = 1;
                break;
            case 1:  // a loop inside
                s.loop_start_words = uint16_t(any(rng) % (s.length_words + 1));
                s.loop_length_words = uint16_t(any(rng) % (s.length_words + 1) + 1);
                break;
            case 2:  // tiny loops
                s.loop_start_words = uint16_t(any(rng) % (s.length_words + 1));
                s.loop_length_words = uint16_t(any(rng) % 6);
                break;
            default:  // anything at all
                s.loop_start_words = uint16_t(any(rng));
                s.loop_length_words = uint16_t(any(rng));
                break;
        }
    }
}

TEST(SequencerInvariants, RandomModulesKeepEveryVoiceInsideItsSample) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 60; ++round) {
        ModuleSpec spec;
        const bool eight = round % 3 == 0;
        spec.channel_count = eight ? 8 : 4;
        if (eight) spec.signature = {'8', 'C', 'H', 'N'};
        spec.song_length = uint8_t(1 + rng() % 6);
        spec.restart = uint8_t(rng() % 8);
        for (uint8_t j = 0; j < spec.song_length; ++j) spec.order[j] = uint8_t(rng() % 4);
        random_samples(spec, rng);
        for (uint16_t p = 0; p < spec.pattern_count(); ++p) {
            for (uint8_t row = 0; row < ROWS_PER_PATTERN; ++row) {
                for (uint8_t c = 0; c < spec.channel_count; ++c)
                    spec.cell(p, row, c) = random_cell(rng);
            }
        }
        DirectModule direct;
        Playback p{};
        direct.build(spec, p);
        p.player_state = PLAYER_RUNNING;
        song_start(p, uint8_t(rng() % 128));
        const uint8_t* block_end = direct.sample_block.data() + direct.sample_block.size();
        for (int tick = 0; tick < 3000; ++tick) {
            sequencer_tick(p);
            for (uint8_t c = 0; c < MAX_CHANNELS; ++c) {
                MixVoice& v = p.voices[c];
                ASSERT_LE(p.channels[c].output_volume, 64) << "round " << round;
                ASSERT_LE(p.channels[c].finetune, 15) << "round " << round;
                ASSERT_LT(p.song.row, 64) << "round " << round;
                ASSERT_LT(p.song.song_position, 128) << "round " << round;
                if (v.data == nullptr) continue;
                ASSERT_LE(v.end, v.data_length) << "round " << round << " tick " << tick;
                ASSERT_LE(v.loop_end, v.data_length) << "round " << round << " tick " << tick;
                if (v.loop_end != 0) {
                    ASSERT_LE(v.loop_start + 2, v.loop_end) << "round " << round;
                }
                const uint16_t step = uint16_t(rng() % 1200);
                ASSERT_TRUE(play_voice(v, step, int(rng() % 500), block_end))
                    << "round " << round << " tick " << tick << " channel " << int(c);
            }
            if (p.player_state == PLAYER_ENDED) break;
        }
    }
}

}  // namespace
}  // namespace mixer
