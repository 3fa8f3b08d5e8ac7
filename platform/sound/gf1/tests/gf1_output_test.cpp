// What the GF1 adds to the machine's sound output: silence where it should be, exact sums of
// held waves, the same sound however often the card catches up, and alone as in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/sound/gf1/tests/gf1_card.h"
#include "platform/testing/machine_fixture.h"

namespace {

using namespace gf1_test;

TEST(Gf1, SilentWhenStoppedOrWithTheLineOutOff) {
    MachineFixture f;
    Card card;
    for (uint32_t a = 0; a < 64; ++a) card.poke(a, a < 32 ? 100 : uint8_t(-100));
    card.run();
    card.play(0, 0, 64, 256, 0x03);  // stopped
    spend(f, 0.02);
    f.machine().audio().render_to(f.machine().now());
    EXPECT_EQ(level(f, 0, 500), 0.0);

    card.select_voice(0);
    card.write8(0x00, 0x08);
    spend(f, 0.02);
    f.machine().audio().render_to(f.machine().now());
    EXPECT_GT(level(f, 0, 500), 1000.0);

    pc::out8(BASE, 0x03);  // line out off
    spend(f, 0.02);
    f.machine().audio().render_to(f.machine().now());
    EXPECT_EQ(level(f, 0, 500), 0.0);
}

// The card passes over voices that stand still until a write reaches them: any voice of all
// 32 that has played to its end and stopped sounds again when it is restarted, and the
// voices past the active count never sound.
TEST(Gf1, StoppedVoiceSoundsAgainWhenRestartedAndOnlyActiveVoicesSound) {
    for (uint8_t voice : {uint8_t(0), uint8_t(13), uint8_t(24), uint8_t(31)}) {
        SCOPED_TRACE(::testing::Message() << "voice " << int(voice));
        MachineFixture f;
        Card card;
        for (uint32_t a = 0; a < 64; ++a) card.poke(a, a < 32 ? 100 : uint8_t(-100));
        card.run(0xDF);                      // 32 voices
        card.play(voice, 0, 64, 256, 0x00);  // a one-shot that ends within 0.02 s
        spend(f, 0.2);
        f.machine().audio().render_to(f.machine().now());
        ASSERT_EQ(level(f, 0, 500), 0.0) << "stopped at its end";

        card.play(voice, 0, 64, 256, 0x08);  // the same sample, looping
        spend(f, 0.02);
        f.machine().audio().render_to(f.machine().now());
        EXPECT_GT(level(f, 0, 500), 1000.0) << "restarted";

        card.write8(0x0E, 0xD8);  // 25 active voices
        spend(f, 0.02);
        f.machine().audio().render_to(f.machine().now());
        if (voice < 25)
            EXPECT_GT(level(f, 0, 500), 1000.0) << "still active";
        else
            EXPECT_EQ(level(f, 0, 500), 0.0) << "past the active count";
    }
}

struct ExactCase {
    int8_t sample;
    uint16_t volume;
    uint8_t pan;
    uint8_t voices;  // that many voices play the same
};

void PrintTo(const ExactCase& c, std::ostream* os) {
    *os << int(c.voices) << " voices of sample " << int(c.sample) << ", volume " << std::hex
        << c.volume << std::dec << ", pan " << int(c.pan);
}

class Gf1Exact : public ::testing::TestWithParam<ExactCase> {};

// A wave that holds one value gives one level, which the output repeats exactly: the sum of the
// voices' sample x amplitude x pan weight over 256 x 1024 x 15, cut towards zero, with the
// amplitude 2^e x (256 + m) / 256 cut to a whole number.
TEST_P(Gf1Exact, HeldWaveGivesTheSumCutTowardsZero) {
    const ExactCase c = GetParam();
    MachineFixture f;
    Card card;
    for (uint32_t a = 0; a < 256; ++a) card.poke(a, uint8_t(c.sample));
    card.run(0xDF);  // 32 voices
    for (uint8_t v = 0; v < c.voices; ++v) card.play(v, 0, 200, 1000, 0x08, c.volume, c.pan);
    spend(f, 0.03);
    f.machine().audio().render_to(f.machine().now());
    const uint32_t e = uint32_t(c.volume >> 12), m = uint32_t((c.volume >> 4) & 0xFF);
    const int64_t amplitude = int64_t(((256 + m) << e) >> 8);
    const int64_t level = int64_t(c.voices) * c.sample * 1024 * amplitude;
    const int64_t scale = 256 * 1024 * 15;
    const int16_t left = int16_t(level * (15 - c.pan) / scale);
    const int16_t right = int16_t(level * c.pan / scale);
    const auto& heard = f.sound();
    ASSERT_GE(heard.size(), 1000u);
    for (size_t i = heard.size() - 1000; i < heard.size(); i += 2) {
        ASSERT_EQ(heard[i], left) << "output frame " << i / 2;
        ASSERT_EQ(heard[i + 1], right) << "output frame " << i / 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Gf1Exact,
                         ::testing::Values(ExactCase{-1, 0x8000, 0, 1},     // exactly -1
                                           ExactCase{-1, 0x8100, 0, 1},     // -1.06: -1, not -2
                                           ExactCase{1, 0x8100, 0, 1},      // 1.06
                                           ExactCase{-127, 0x6350, 5, 32},  // -814.9 and -407.5
                                           ExactCase{113, 0x7A30, 11, 32},
                                           ExactCase{-128, 0x4010, 15, 7}));

// A scene with every kind of voice: two loops, a one-shot that ends, a ramp that runs out,
// all at different pans, and halfway a change of the number of active voices.
struct Scene {
    static constexpr int STEPS = 400;
    static constexpr double STEP_SECONDS = 0.0005;

    static void set_up(Card& card) {
        for (uint32_t a = 0; a < 4096; ++a) card.poke(a, uint8_t((a * 37) ^ (a >> 3)));
        card.run();
        card.play(0, 0, 3000, 1024, 0x08, 0xE800, 3);
        card.play(1, 100, 4000, 777, 0x08, 0xD000, 12);
        card.play(2, 10, 1500, 2000, 0x00, 0xF000, 7);
        card.play(3, 200, 2500, 3001, 0x08, 0x0000, 15);
        card.select_voice(3);
        card.write8(0x06, 0x05);  // 5 a frame, from silence to E0h
        card.write8(0x07, 0x10);
        card.write8(0x08, 0xE0);
        card.write8(0x0D, 0x00);
    }
    static void change_rate(Card& card) { card.write8(0x0E, 0xDF); }
};

// What reaches the output does not depend on how often the card catches up with the present:
// reading a voice's position makes it catch up, reading the IRQ source does not, and a long
// stretch of time lets it make many frames at once. The rate change lands at the same moment
// in each run.
TEST(Gf1, OutputDoesNotDependOnHowOftenTheCardCatchesUp) {
    std::vector<int16_t> heard[3];
    pc::VirtualTime took[2] = {};  // the first run's times of the rate change and the end
    for (int run = 0; run < 3; ++run) {
        MachineFixture f;
        pc::cli();  // no timer interrupt takes its time at a different access in each run
        Card card;
        Scene::set_up(card);
        const pc::VirtualTime start = f.machine().now();
        if (run == 2) {
            f.machine().advance(start + took[0] - f.machine().now());
            Scene::change_rate(card);
            f.machine().advance(start + took[1] - f.machine().now());
        } else {
            for (int i = 0; i < Scene::STEPS; ++i) {
                if (i == Scene::STEPS / 2) {
                    if (run == 0) took[0] = f.machine().now() - start;
                    Scene::change_rate(card);
                }
                card.read16(run == 0 ? 0x8F : 0x8A);
                spend(f, Scene::STEP_SECONDS);
            }
            if (run == 0) took[1] = f.machine().now() - start;
        }
        ASSERT_EQ(f.machine().now() - start, took[1]) << "run " << run;
        f.machine().audio().render_to(f.machine().now());
        heard[run] = f.sound();
    }
    ASSERT_GT(level_of(heard[0]), 100.0);
    EXPECT_TRUE(heard[1] == heard[0]) << "catching up at every step";
    EXPECT_TRUE(heard[2] == heard[0]) << "catching up twice";
}

// A voice that stops, leaves the card silent (and idle) for a while, and starts again sounds
// the same whether the card caught up at every step or only at the writes: the frames after
// the silent stretch are read from the same card frames either way.
TEST(Gf1, SoundAfterASilentStretchDoesNotDependOnHowOftenTheCardCatchesUp) {
    std::vector<int16_t> heard[2];
    for (int run = 0; run < 2; ++run) {
        MachineFixture f;
        pc::cli();
        Card card;
        for (uint32_t a = 0; a < 4096; ++a) card.poke(a, uint8_t((a * 29) ^ (a >> 2)));
        card.run();
        for (int step = 0; step < 300; ++step) {
            if (step == 0 || step == 200) card.play(3, 17, 3000, 900, 0x08, 0xE800, 4);
            if (step == 60) {
                card.select_voice(3);
                card.write8(0x00, 0x03);
            }
            card.read16(run == 0 ? 0x8F : 0x8A);  // the same accesses; only 8Ah catches up
            spend(f, 0.0005);
        }
        f.machine().audio().render_to(f.machine().now());
        heard[run] = f.sound();
    }
    ASSERT_GT(level_of(heard[0]), 100.0);
    EXPECT_TRUE(heard[1] == heard[0]);
}

// The output lies between the card's frames: where the wave steps from one held value to
// another, the output frames between the last card frame of one and the first of the other
// take levels between the two, moving one way, and none beyond them.
TEST(Gf1, OutputStepsThroughLevelsBetweenTheCardFrames) {
    struct Step {
        int8_t from, to;
        uint8_t pan;
    };
    for (const Step step : {Step{-90, 110, 0}, Step{120, -5, 15}, Step{7, 100, 6}}) {
        SCOPED_TRACE(::testing::Message() << int(step.from) << " to " << int(step.to));
        MachineFixture f;
        pc::cli();
        Card card;
        for (uint32_t a = 0; a < 4000; ++a) card.poke(a, uint8_t(a < 700 ? step.from : step.to));
        card.run();
        card.play(0, 0, 3990, 1024, 0x00, 0xF000, step.pan);  // a sample a card frame
        spend(f, 0.1);
        f.machine().audio().render_to(f.machine().now());
        const auto& heard = f.sound();
        const int side = step.pan == 15 ? 1 : 0;
        std::vector<int16_t> levels;
        for (size_t i = side; i < heard.size(); i += 2) levels.push_back(heard[i]);
        // Past the start: 200 output frames into the sound, the first value holds.
        const auto sounding =
            std::find_if(levels.begin(), levels.end(), [](int16_t v) { return v != 0; });
        ASSERT_GT(levels.end() - sounding, 2000);
        const int16_t held = *(sounding + 200), last = levels.back();
        const auto first_to = std::find(sounding, levels.end(), last);
        const auto last_from = std::find(levels.rbegin(), levels.rend(), held).base();
        ASSERT_LT(last_from, first_to);
        EXPECT_LE(first_to - last_from, 3) << "between two card frames";
        const int16_t low = std::min(held, last), high = std::max(held, last);
        for (auto it = last_from; it != first_to; ++it) {
            EXPECT_GT(*it, low);
            EXPECT_LT(*it, high);
            if (it != last_from) {
                EXPECT_EQ(*it > *(it - 1), last > held);
            }
        }
    }
}

struct SteadyCase {
    const char* name;
    uint32_t start, end;
    uint16_t fc;
    uint8_t control;
    uint32_t position;  // where the voice starts, at or past its end in some cases
};

void PrintTo(const SteadyCase& c, std::ostream* os) {
    *os << c.name;
}

class Gf1Steady : public ::testing::TestWithParam<SteadyCase> {};

// A voice at a fixed volume sounds the same whether its ramp is stopped or runs in steps of
// nothing towards a bound it never reaches: the card takes a shortcut only for the first.
TEST_P(Gf1Steady, VoiceSoundsTheSameWithARampThatMovesNothing) {
    const SteadyCase c = GetParam();
    std::vector<int16_t> heard[2];
    for (int ramping = 0; ramping < 2; ++ramping) {
        MachineFixture f;
        pc::cli();
        Card card;
        for (uint32_t a = 0; a < 8192; ++a) card.poke(a, uint8_t((a * 53) ^ (a >> 2)));
        card.run();
        card.play(0, c.start, c.end, c.fc, c.control, 0xE400, 5);
        card.select_voice(0);
        card.set_address(0x0A, c.position);
        card.write8(0x06, 0x00);  // every frame a step of 0
        card.write8(0x08, 0xFF);
        card.write8(0x0D, ramping ? 0x00 : 0x03);
        spend(f, 0.06);
        f.machine().audio().render_to(f.machine().now());
        heard[ramping] = f.sound();
    }
    ASSERT_GT(level_of(heard[0]), 10.0);
    EXPECT_TRUE(heard[0] == heard[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, Gf1Steady,
    ::testing::Values(SteadyCase{"loop", 0, 3000, 1024, 0x08, 0},
                      SteadyCase{"loop_at_a_fractional_step", 100, 4000, 777, 0x08, 100},
                      SteadyCase{"one_shot_that_ends", 10, 800, 2000, 0x00, 10},
                      SteadyCase{"many_samples_a_frame", 0, 8000, 40000, 0x08, 0},
                      SteadyCase{"short_loop", 500, 503, 3000, 0x08, 500},
                      SteadyCase{"loop_entered_past_its_end", 0, 2000, 1500, 0x08, 2100}),
    [](const ::testing::TestParamInfo<SteadyCase>& param_info) {
        return std::string(param_info.param.name);
    });

// ---- the card alone writes the output ---------------------------------------------------

// Makes the machine mix its sources, which the card alone would not.
struct SilentSource : pc::AudioSource {
    void render(int32_t*, size_t) override {}
};

void fill_square(Card& card, uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; ++a) card.poke(a, uint8_t((a / 40) % 2 ? 0x80 : 0x7F));
}
void ramp(Card& card, uint8_t voice, uint8_t rate, uint8_t start, uint8_t end, uint8_t control) {
    card.select_voice(voice);
    card.write8(0x06, rate);
    card.write8(0x07, start);
    card.write8(0x08, end);
    card.write8(0x0D, control);
}

// Scenes for the card alone: what is set up, and what is written at some of the steps.
void no_writes(Card&, int) {}

void rate_change_halfway(Card& card, int step) {
    if (step == 150) Scene::change_rate(card);
}

void ramping_voices(Card& card) {
    fill_wave(card, 0, 4096);
    card.run();
    card.play(0, 0, 3000, 700, 0x08, 0x4000, 2);
    card.play(1, 50, 4000, 1900, 0x08, 0xE000, 13);
    ramp(card, 0, 0x41, 0x40, 0xE8, 0x00);  // up, a step every 8 frames
    ramp(card, 1, 0x3F, 0x10, 0xF0, 0x40);  // down, fast
}
void ramps_turned_round(Card& card, int step) {
    if (step == 150) ramp(card, 0, 0x82, 0x20, 0xE8, 0x40);
    if (step == 200) ramp(card, 1, 0x05, 0x10, 0xE4, 0x00);
}

void two_voices(Card& card) {
    fill_wave(card, 0, 8192);
    card.run();
    card.play(0, 0, 8000, 1024, 0x08, 0xE800, 0);
    card.play(1, 300, 2000, 555, 0x08, 0xE000, 15);
}
void frequency_pan_volume_and_position_written(Card& card, int step) {
    if (step % 37 != 5) return;
    card.select_voice(uint8_t(step % 2));
    card.write16(0x01, uint16_t(300 + 97 * step));
    card.write8(0x0C, uint8_t(step % 16));
    card.write16(0x09, uint16_t(0xC000 + 0x30 * step));
    if (step % 3 == 0) card.set_address(0x0A, uint32_t(40 * step));
}

// The last sample leans towards the one at address 0.
void loop_at_the_top_of_memory(Card& card) {
    fill_wave(card, 0xFF000, 0x100000);
    card.poke(0, 0x80);
    card.run();
    card.play(0, 0xFF000, 0xFFFFF, 300, 0x08, 0xF000, 4);
    card.select_voice(0);
    card.write16(0x05, 0xFFFF);  // the end as far up as it goes
    card.set_address(0x0A, 0xFFF80);
}

void loud_voices(Card& card) {
    fill_square(card, 0, 4096);
    card.run();
    for (uint8_t v = 0; v < 6; ++v)
        card.play(v, 40u * v, 4000, uint16_t(900 + 13 * v), 0x08, 0xF800, v % 2 ? 3 : 12);
}

// Quiet at first, beyond 16 bits after a tenth of a second: the card's output of the whole
// ramp is made at once.
void voices_ramping_up_loud(Card& card) {
    fill_square(card, 0, 4096);
    card.run();
    for (uint8_t v = 0; v < 8; ++v) {
        card.play(v, 40u * v, 4000, uint16_t(1000 + 7 * v), 0x08, 0x6000, 0);
        ramp(card, v, 0x01, 0x60, 0xF8, 0x00);
    }
}

struct AloneCase {
    const char* name;
    void (*set_up)(Card&);
    void (*at_step)(Card&, int step);
    bool clips;  // the mix goes beyond 16 bits
    int steps = 300;
    double step_seconds = 0.0005;  // the card catches up with the present at each step
};

void PrintTo(const AloneCase& c, std::ostream* os) {
    *os << c.name;
}

class Gf1Alone : public ::testing::TestWithParam<AloneCase> {};

// As the only source the card writes the output itself where it cannot leave 16 bits, and
// leaves it to the machine's mix where it might: the output and the count of clipped samples
// are those of the mix either way.
TEST_P(Gf1Alone, CardAloneSoundsAsTheMix) {
    const AloneCase c = GetParam();
    std::vector<int16_t> heard[2];
    uint64_t clipped[2] = {};
    for (int mixed = 0; mixed < 2; ++mixed) {
        pc::MachineSettings settings;
        settings.sb_dsp_version = 0;  // no other card
        MachineFixture f(settings);
        SilentSource silent;
        if (mixed) f.machine().audio().attach(&silent);
        pc::cli();
        Card card;
        c.set_up(card);
        for (int step = 0; step < c.steps; ++step) {
            c.at_step(card, step);
            card.read16(0x8A);
            spend(f, c.step_seconds);
        }
        f.machine().audio().render_to(f.machine().now());
        f.machine().audio().detach(&silent);
        heard[mixed] = f.sound();
        clipped[mixed] = f.machine().audio().samples_clipped();
    }
    ASSERT_GT(level_of(heard[0]), 100.0);
    EXPECT_TRUE(heard[0] == heard[1]);
    EXPECT_EQ(clipped[0], clipped[1]);
    EXPECT_EQ(clipped[0] > 0, c.clips);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Gf1Alone,
    ::testing::Values(
        AloneCase{"every_kind_of_voice_and_a_rate_change", Scene::set_up, rate_change_halfway,
                  false},
        AloneCase{"ramps_up_and_down", ramping_voices, ramps_turned_round, false},
        AloneCase{"writes_in_the_middle", two_voices, frequency_pan_volume_and_position_written,
                  false},
        AloneCase{"at_the_top_of_memory", loop_at_the_top_of_memory, no_writes, false},
        AloneCase{"loud", loud_voices, no_writes, true},
        AloneCase{"loud_at_the_end_of_a_ramp", voices_ramping_up_loud, no_writes, true, 1, 0.15}),
    [](const ::testing::TestParamInfo<AloneCase>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
