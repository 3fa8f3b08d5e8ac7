// The effects that real modules use with short loops and high notes, one at a time, tick by
// tick on the Sound Blaster Pro and on the UltraSound: each tick's pitch is the one its
// player's rules give, in tune. Where the two players' rules differ the cases say so.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/machine/audio_output.h"
#include "tools/modtool/testing/tone_pitch.h"

namespace mixer::testing {
namespace {

using module::testing::FileCell;
using module::testing::ModuleSpec;

constexpr double TICK_SECONDS = 0.02;  // speed 6 at 125 BPM
// The Blaster plays its 8.8 step's pitch; the UltraSound its frequency table's, which lies a
// few cents above the period's. Both are measured over a part of a tick only.
constexpr double CENTS_OF_THE_STEP = 8.0;
constexpr double CENTS_OF_THE_PERIOD = 15.0;
constexpr uint8_t SHORT_LOOP = 1;  // a looped square of 16 bytes
constexpr uint8_t TWO_PARTS = 2;   // 1,024 bytes of a 16-byte square, then a loop of an 8-byte one

void put_square(std::vector<int8_t>& data, size_t from, size_t bytes, size_t cycle) {
    for (size_t i = 0; i < bytes; ++i) data[from + i] = (i % cycle) < cycle / 2 ? 100 : -100;
}

ModuleSpec effect_module(const std::vector<FileCell>& rows) {
    ModuleSpec spec;
    module::testing::SampleSpec& loop = spec.sample(SHORT_LOOP, 8);
    loop.loop_start_words = 0;
    loop.loop_length_words = 8;
    loop.data.assign(16, 0);
    put_square(loop.data, 0, 16, 16);
    module::testing::SampleSpec& parts = spec.sample(TWO_PARTS, 768);
    parts.loop_start_words = 512;
    parts.loop_length_words = 256;
    parts.data.assign(1536, 0);
    put_square(parts.data, 0, 1024, 16);
    put_square(parts.data, 1024, 512, 8);
    for (size_t r = 0; r < rows.size(); ++r) spec.cell(0, uint8_t(r), 0) = rows[r];
    return spec;
}

// A tick's tone: the period played and the cycle of the square it plays (0: silence).
struct Tone {
    uint16_t period;
    uint16_t cycle = 16;
};
double hz_of(const Tone& t, const ToneCard& card) {
    if (t.period == 0) return 0.0;
    if (card.gus) return PLAYER_CLOCK_HZ / (double(t.period) * t.cycle);
    return blaster_step_pitch(card, t.cycle, t.period);
}

struct EffectCase {
    const char* what;
    std::vector<FileCell> rows;
    std::vector<Tone> blaster;  // tick by tick from the first note
    std::vector<Tone> ultrasound;
};

std::vector<Tone> times(Tone t, size_t n) {
    return std::vector<Tone>(n, t);
}
std::vector<Tone> operator+(std::vector<Tone> a, const std::vector<Tone>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EffectTones, EachTickPlaysItsRulesPitchOnBothCards) {
    const Tone c3{214}, ds3{180}, g3{143}, silent{0};
    const std::vector<Tone> arpeggio_row = {c3, ds3, g3, c3, ds3, g3};
    const EffectCase cases[] = {
        // The UltraSound's row tick keeps the pitch the last tick left.
        {"arpeggio 037",
         {{214, SHORT_LOOP, 0x0, 0x37}, {0, 0, 0x0, 0x37}},
         arpeggio_row + arpeggio_row,
         arpeggio_row + std::vector<Tone>{g3, ds3, g3, c3, ds3, g3}},
        // From 428 up to 113 by 32 a tick; the target is reached within the third row.
        {"tone portamento to the highest note",
         {{428, SHORT_LOOP, 0, 0}, {113, 0, 0x3, 0x20}, {0, 0, 0x3, 0x00}, {0, 0, 0x3, 0x00}},
         times({428}, 7) +
             std::vector<Tone>{
                 {396}, {364}, {332}, {300}, {268}, {268}, {236}, {204}, {172}, {140}, {113}} +
             times({113}, 6),
         times({428}, 7) +
             std::vector<Tone>{
                 {396}, {364}, {332}, {300}, {268}, {268}, {236}, {204}, {172}, {140}, {113}} +
             times({113}, 6)},
        // The mixing player's slides stop at 113; the UltraSound's go on to the row's last
        // entry.
        {"portamento up past 113",
         {{143, SHORT_LOOP, 0x1, 0x08}, {0, 0, 0x1, 0x08}},
         std::vector<Tone>{g3, {135}, {127}, {119}, {113}} + times({113}, 7),
         std::vector<Tone>{
             g3, {135}, {127}, {119}, {111}, {103}, {103}, {95}, {87}, {79}, {71}, {63}}},
        // 902 starts 512 bytes in, three ticks before the loop; 90A lies past the end, so
        // the note goes straight to its loop.
        {"9xx into a looped sample",
         {{428, TWO_PARTS, 0x9, 0x02}, {0, 0, 0, 0}, {428, TWO_PARTS, 0x9, 0x0A}},
         times({428}, 3) + times({428, 8}, 9) + times({428, 8}, 6),
         times({428}, 3) + times({428, 8}, 9) + times({428, 8}, 6)},
        // The sound passes from the square of 16 bytes to the loop of 8 after three ticks;
        // E92 restarts it at ticks 0, 2 and 4 on the mixing player, at 2 and 4 on the
        // UltraSound.
        {"E92 retrigger",
         {{214, TWO_PARTS, 0, 0}, {0, 0, 0xE, 0x92}},
         times(c3, 3) + times({214, 8}, 3) + times(c3, 6),
         times(c3, 3) + times({214, 8}, 5) + times(c3, 4)},
        // Periods between the table's notes, as other trackers write them, take the nearest.
        {"periods 140 and 425",
         {{140, SHORT_LOOP, 0, 0}, {425, SHORT_LOOP, 0, 0}},
         times(g3, 6) + times({428}, 6),
         times(g3, 6) + times({428}, 6)},
        {"EC2 cut",
         {{143, SHORT_LOOP, 0xE, 0xC2}, {143, SHORT_LOOP, 0xE, 0xC4}},
         times(g3, 2) + times(silent, 4) + times(g3, 4) + times(silent, 2),
         times(g3, 2) + times(silent, 4) + times(g3, 4) + times(silent, 2)},
    };
    const ToneCard sbpro{"sbpro", false, true}, gus{"gus", true};
    for (const EffectCase& c : cases) {
        for (const ToneCard* card : {&sbpro, &gus}) {
            SCOPED_TRACE(std::string(c.what) + " on " + card->name);
            const std::vector<Tone>& expected = card->gus ? c.ultrasound : c.blaster;
            std::string problem;
            const std::vector<double> sound =
                render_tone(effect_module(c.rows), *card, 1.5, 0, problem);
            ASSERT_FALSE(sound.empty()) << problem;
            const std::vector<double> heard = tick_pitches(
                sound, onset_frame(sound), expected.size(), TICK_SECONDS, pc::AudioOutput::RATE_HZ);
            ASSERT_EQ(heard.size(), expected.size());
            const double tolerance = card->gus ? CENTS_OF_THE_PERIOD : CENTS_OF_THE_STEP;
            for (size_t k = 0; k < expected.size(); ++k) {
                const double want = hz_of(expected[k], *card);
                if (want == 0) {
                    EXPECT_EQ(heard[k], 0.0) << "tick " << k;
                } else {
                    EXPECT_LE(std::abs(cents_between(heard[k], want)), tolerance)
                        << "tick " << k << ": " << heard[k] << " Hz for " << want;
                }
            }
        }
    }
}

}  // namespace
}  // namespace mixer::testing
