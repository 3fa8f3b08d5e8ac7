// What the Sound Blaster plays: each frame on its side at its time, leaning from one to the
// next, the same in whatever pieces it is taken, and by a cycle's pattern as by the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/chips/dma.h"
#include "platform/chips/pic.h"
#include "platform/machine/machine.h"
#include "platform/sound/sound_blaster/sound_blaster.h"
#include "platform/sound/sound_blaster/tests/card_driver.h"
#include "platform/testing/machine_fixture.h"

namespace {

using namespace sb_test;

// A constant byte plays as a constant level on the side it belongs to.
TEST(SoundBlaster, MonoPlaysOnBothSidesAndStereoPairsAreLeftThenRight) {
    for (bool stereo : {false, true}) {
        MachineFixture f(card());
        pc::Machine& m = f.machine();
        ASSERT_TRUE(dsp_reset(m));
        dsp_write(m, 0xD1);
        fill(m, {0xC0, 0x40}, 8000);
        program_dma(m, 8000, true);
        mixer_write(m, 0x0E, stereo ? 0x02 : 0x00);
        dsp_write(m, 0x40);
        dsp_write(m, 131);
        dsp_write(m, 0x48);
        dsp_write(m, 0xFF);
        dsp_write(m, 0xFF);
        dsp_write(m, 0x90);
        run_for(m, 0.2);
        std::vector<int16_t> sound = flushed_sound(f);
        ASSERT_GT(sound.size(), 2u * 9000);
        const size_t frame = sound.size() / 2 - 10;
        if (stereo) {
            // 4,000 frames per second of C0h (left) and 40h (right).
            EXPECT_EQ(sound[2 * frame], 0x40 * 256);
            EXPECT_EQ(sound[2 * frame + 1], -0x40 * 256);
        } else {
            // Alternating bytes at 8 kHz: both sides the same, swinging from one to the other.
            int lowest = 0, highest = 0;
            for (size_t i = frame - 12; i < frame; ++i) {
                EXPECT_EQ(sound[2 * i], sound[2 * i + 1]);
                lowest = std::min<int>(lowest, sound[2 * i]);
                highest = std::max<int>(highest, sound[2 * i]);
            }
            EXPECT_GT(highest, 0x40 * 256 * 6 / 10);
            EXPECT_LT(lowest, -0x40 * 256 * 6 / 10);
        }
    }
}

TEST(SoundBlaster, OutputIsInterpolatedFromOneFrameToTheNext) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    dsp_write(m, 0xD1);
    // 8,000 bytes per second: six output frames per card frame; a step from 80h to C0h
    // becomes a ramp over six output frames.
    fill(m, {0x80}, 100);
    for (uint32_t i = 50; i < 100; ++i) *m.physical(BUFFER + i) = 0xC0;
    program_dma(m, 100, false);
    start_mono_single_cycle(m, 131, 100);
    run_for(m, 0.02);
    std::vector<int16_t> sound = flushed_sound(f);
    const int top = 0x40 * 256;
    size_t first_above = 0, first_top = 0;
    for (size_t i = 0; i < sound.size() / 2; ++i) {
        if (!first_above && sound[2 * i] > 0) first_above = i;
        if (!first_top && sound[2 * i] == top) first_top = i;
    }
    ASSERT_GT(first_above, 0u);
    ASSERT_GT(first_top, first_above);
    EXPECT_GE(first_top - first_above, 5u);
    EXPECT_LE(first_top - first_above, 6u);
    for (size_t i = first_above; i <= first_top; ++i) {
        EXPECT_GT(sound[2 * i], sound[2 * i - 2]);
        EXPECT_LE(sound[2 * i] - sound[2 * i - 2], top / 6 + 2);
    }
    for (size_t i = first_top; i < sound.size() / 2; ++i) ASSERT_EQ(sound[2 * i], top);
}

TEST(SoundBlaster, AStepInTheDataIsHeardWhenTheCardReachesIt) {
    // Slower than the output, and faster (several card frames to one output frame).
    for (uint8_t time_constant : {uint8_t(131), uint8_t(206), uint8_t(246)}) {
        MachineFixture f(card());
        pc::Machine& m = f.machine();
        ASSERT_TRUE(dsp_reset(m));
        dsp_write(m, 0xD1);
        const double rate = 1e6 / (256 - time_constant);
        const uint16_t half = uint16_t(rate / 100);  // ten milliseconds of bytes
        fill(m, {0x80}, 2 * half);
        for (uint32_t i = half; i < 2u * half; ++i) *m.physical(BUFFER + i) = 0xC0;
        program_dma(m, uint16_t(2 * half), false);
        start_mono_single_cycle(m, time_constant, uint16_t(2 * half));
        m.audio().render_to(m.now());
        const size_t started = flushed_sound(f).size() / 2;
        run_for(m, 0.03);
        const std::vector<int16_t> sound = flushed_sound(f);
        size_t first_above = 0;
        for (size_t i = started; i < sound.size() / 2 && !first_above; ++i)
            if (sound[2 * i] > 0) first_above = i;
        // The first byte of the second half comes in slot half + 1.
        const double expected = double(started) + (half + 1) / rate * 48000;
        EXPECT_NEAR(double(first_above), expected, 2.0) << int(time_constant);
    }
}

// The sound of a mono block of noise at the time constant, the output taken every `piece`
// seconds (0: once at the end).
std::vector<int16_t> noise_block_sound(uint8_t time_constant, double piece) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    EXPECT_TRUE(dsp_reset(m));
    dsp_write(m, 0xD1);
    std::vector<uint8_t> noise(4000);
    uint32_t seed = 7;
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    fill(m, noise, noise.size());
    program_dma(m, uint16_t(noise.size()), false);
    start_mono_single_cycle(m, time_constant, uint16_t(noise.size()));
    const pc::VirtualTime end = m.now() + pc::from_seconds(0.06);
    while (m.now() < end) {
        m.idle(piece > 0 ? std::min(end - m.now(), pc::from_seconds(piece)) : end - m.now());
        if (piece > 0) m.audio().render_to(m.now());
    }
    return flushed_sound(f);
}

TEST(SoundBlaster, OutputIsTheSameInWhateverPiecesItIsTaken) {
    // Slower than the output, and faster (several card frames to one output frame).
    for (uint8_t time_constant : {uint8_t(131), uint8_t(234), uint8_t(246)}) {
        const std::vector<int16_t> whole = noise_block_sound(time_constant, 0);
        ASSERT_GT(whole.size(), 2000u);
        EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t v) { return v != 0; }));
        for (double piece : {0.000037, 0.000401, 0.0031})
            EXPECT_EQ(noise_block_sound(time_constant, piece), whole)
                << int(time_constant) << " " << piece;
    }
}

// ---- the output by a cycle's pattern against the general rule -----------------------------

// A transfer of noise and what happens to it on the way; times in seconds from the start.
struct Course {
    const char* name;
    uint16_t version = 0x0302;
    bool stereo = false;
    uint8_t time_constant = 0xD3;  // below DSP 4
    uint16_t rate_hz = 0;          // DSP 4: 41h and C6h (signed samples with `signed_data`)
    bool signed_data = false;
    bool ultrasound = false;  // a second source, so that the card is mixed
    double seconds = 0.4;
    double render_every = 0;    // besides the machine's millisecond, 0: not
    bool without_host = false;  // then rendered only every render_every and at the end
    double start_after = 0;
    double change_at = 0;  // to new_time_constant or new_rate_hz
    uint8_t new_time_constant = 0;
    uint16_t new_rate_hz = 0;
    double pause_at = 0, pause_for = 0;
    double mask_at = 0, mask_for = 0;
    double speaker_off_at = 0, speaker_off_for = 0;
    double reset_at = 0;  // and the same transfer again
    uint8_t master = 0xFF, voice = 0xFF;
};

void start_noise_transfer(pc::Machine& m, const Course& c) {
    if (c.version >= 0x0400) {
        for (uint8_t b : {uint8_t(0x41), uint8_t(c.rate_hz >> 8), uint8_t(c.rate_hz)})
            dsp_write(m, b);
        const uint8_t mode = uint8_t((c.stereo ? 0x20 : 0) | (c.signed_data ? 0x10 : 0));
        for (uint8_t b : {uint8_t(0xC6), mode, uint8_t(0xFF), uint8_t(0xFF)}) dsp_write(m, b);
    } else {
        mixer_write(m, 0x0E, c.stereo ? 0x02 : 0x00);
        dsp_write(m, 0xD1);
        start_mono_single_cycle(m, c.time_constant, 0xFFFF);  // stereo by the mixer's bit
    }
}

// Everything the course plays, with the output's patterns allowed or not; `by_pattern` gets
// how many output frames the patterns gave.
std::vector<int16_t> course_sound(const Course& c, bool patterns, uint64_t* by_pattern) {
    MachineSettings settings = card(c.version);
    settings.gus_port = c.ultrasound ? 0x240 : 0;
    MachineFixture f(settings);
    pc::Machine& m = f.machine();
    m.sound_blaster()->set_output_patterns(patterns);
    std::vector<int16_t> unhosted;
    if (c.without_host) {
        m.set_host(nullptr);
        m.audio().set_sink([&](const int16_t* lr, size_t frames) {
            unhosted.insert(unhosted.end(), lr, lr + 2 * frames);
        });
    }
    EXPECT_TRUE(dsp_reset(m));
    std::vector<uint8_t> noise(8000);
    uint32_t seed = 11;
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    fill(m, noise, noise.size());
    program_dma(m, uint16_t(noise.size()), true);
    mixer_write(m, 0x22, c.master);
    mixer_write(m, 0x04, c.voice);
    const pc::VirtualTime origin = m.now();
    // Each happening once, at its time.
    struct Happening {
        double at;
        std::function<void()> act;
    };
    std::vector<Happening> course = {{c.start_after, [&] { start_noise_transfer(m, c); }}};
    if (c.change_at > 0)
        course.push_back({c.change_at, [&] {
                              if (c.version >= 0x0400) {
                                  dsp_write(m, 0x41);
                                  dsp_write(m, uint8_t(c.new_rate_hz >> 8));
                                  dsp_write(m, uint8_t(c.new_rate_hz));
                              } else {
                                  dsp_write(m, 0x40);
                                  dsp_write(m, c.new_time_constant);
                              }
                          }});
    if (c.pause_at > 0) {
        course.push_back({c.pause_at, [&] { dsp_write(m, 0xD0); }});
        course.push_back({c.pause_at + c.pause_for, [&] { dsp_write(m, 0xD4); }});
    }
    if (c.mask_at > 0) {
        course.push_back({c.mask_at, [&] { m.out8(0x0A, 0x05); }});
        course.push_back({c.mask_at + c.mask_for, [&] { m.out8(0x0A, 0x01); }});
    }
    if (c.speaker_off_at > 0) {
        course.push_back({c.speaker_off_at, [&] { dsp_write(m, 0xD3); }});
        course.push_back({c.speaker_off_at + c.speaker_off_for, [&] { dsp_write(m, 0xD1); }});
    }
    if (c.reset_at > 0)
        course.push_back({c.reset_at, [&] {
                              EXPECT_TRUE(dsp_reset(m));
                              program_dma(m, uint16_t(noise.size()), true);
                              start_noise_transfer(m, c);
                          }});
    std::sort(course.begin(), course.end(),
              [](const Happening& a, const Happening& b) { return a.at < b.at; });
    const pc::VirtualTime end = origin + pc::from_seconds(c.seconds);
    size_t next = 0;
    while (m.now() < end) {
        if (next < course.size() && m.now() >= origin + pc::from_seconds(course[next].at)) {
            course[next++].act();
            continue;
        }
        pc::VirtualTime until = end;
        if (next < course.size())
            until = std::min(until, origin + pc::from_seconds(course[next].at));
        if (c.render_every > 0) until = std::min(until, m.now() + pc::from_seconds(c.render_every));
        m.idle(until - m.now());
        if (c.render_every > 0) m.audio().render_to(m.now());
    }
    std::vector<int16_t> sound = flushed_sound(f);
    *by_pattern = m.sound_blaster()->output_frames_by_pattern();
    return c.without_host ? unhosted : sound;
}

class SoundBlasterPatterns : public ::testing::TestWithParam<Course> {};

TEST_P(SoundBlasterPatterns, GiveTheSameOutputAsTheGeneralRule) {
    const Course& c = GetParam();
    uint64_t general_by_pattern = 0, by_pattern = 0;
    const std::vector<int16_t> general = course_sound(c, false, &general_by_pattern);
    const std::vector<int16_t> patterned = course_sound(c, true, &by_pattern);
    EXPECT_EQ(general_by_pattern, 0u);
    // Most of the course is a regular stretch long enough for a pattern.
    EXPECT_GT(by_pattern, general.size() / 2 / 4);
    EXPECT_TRUE(std::any_of(general.begin(), general.end(), [](int16_t v) { return v != 0; }));
    ASSERT_EQ(patterned.size(), general.size());
    for (size_t i = 0; i < general.size(); ++i)
        ASSERT_EQ(patterned[i], general[i]) << "sample " << i << " (frame " << i / 2 << ")";
}

// Alone, the card writes the output itself; beside an idle UltraSound it is mixed and clipped.
TEST(SoundBlaster, AloneGivesWhatTheMixGives) {
    for (Course c : {Course{.name = "Stereo", .stereo = true, .time_constant = 234},
                     Course{.name = "Dsp4Signed",
                     .version = 0x0405,
                     .rate_hz = 22050,
                     .signed_data = true,
                     .speaker_off_at = 0.05},
                     Course{.name = "Volumes", .time_constant = 211, .master = 0xDB}}) {
        uint64_t by_pattern = 0;
        const std::vector<int16_t> alone = course_sound(c, true, &by_pattern);
        c.ultrasound = true;
        EXPECT_EQ(course_sound(c, true, &by_pattern), alone) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Courses, SoundBlasterPatterns,
    ::testing::Values(
        // Rates: output frames per card frame from about 6 to below 1, mono and stereo.
        Course{.name = "Mono8000", .time_constant = 131},
        Course{.name = "Mono22222", .time_constant = 211},
        Course{.name = "Mono45454", .time_constant = 234, .ultrasound = true},
        Course{.name = "Stereo22727", .stereo = true, .time_constant = 234},
        Course{
            .name = "Stereo11111Mixed", .stereo = true, .time_constant = 211, .ultrasound = true},
        Course{.name = "Dsp4Mono11025", .version = 0x0405, .rate_hz = 11025},
        Course{.name = "Dsp4Stereo22050Signed",
               .version = 0x0405,
               .stereo = true,
               .rate_hz = 22050,
               .signed_data = true},
        Course{.name = "Dsp4Stereo44100", .version = 0x0405, .stereo = true, .rate_hz = 44100},
        Course{
            .name = "Dsp4Mono22000Mixed", .version = 0x0405, .rate_hz = 22000, .ultrasound = true},
        // Starts at odd times, renders in odd pieces.
        Course{.name = "LateStartOddPieces",
               .time_constant = 211,
               .render_every = 0.000337,
               .start_after = 0.0123457},
        Course{.name = "StereoLateStartLongPieces",
               .stereo = true,
               .time_constant = 234,
               .render_every = 0.0071,
               .start_after = 0.0031},
        // Rate changes, pauses and gaps in the middle of the transfer.
        Course{.name = "TimeConstantChange",
               .stereo = true,
               .time_constant = 234,
               .change_at = 0.1503,
               .new_time_constant = 211},
        Course{.name = "Dsp4RateChange",
               .version = 0x0405,
               .stereo = true,
               .rate_hz = 22000,
               .change_at = 0.1207,
               .new_rate_hz = 11025},
        Course{.name = "TimeConstantChangeFaster",
               .time_constant = 211,
               .change_at = 0.1503,
               .new_time_constant = 234},
        Course{.name = "Dsp4RateChangeFaster",
               .version = 0x0405,
               .rate_hz = 11025,
               .change_at = 0.1207,
               .new_rate_hz = 22050},
        Course{.name = "PauseAndContinue",
               .stereo = true,
               .time_constant = 234,
               .pause_at = 0.1111,
               .pause_for = 0.0213},
        Course{.name = "MaskedGap", .time_constant = 211, .mask_at = 0.1301, .mask_for = 0.0017},
        Course{.name = "StereoMaskedGap",
               .stereo = true,
               .time_constant = 234,
               .mask_at = 0.1301,
               .mask_for = 0.00107},
        Course{.name = "GapsRenderedLate",
               .time_constant = 211,
               .render_every = 0.0173,
               .without_host = true,
               .mask_at = 0.1301,
               .mask_for = 0.0017},
        Course{.name = "StereoGapsRenderedLate",
               .stereo = true,
               .time_constant = 234,
               .render_every = 0.0173,
               .without_host = true,
               .mask_at = 0.1301,
               .mask_for = 0.00107},
        Course{.name = "SpeakerOffAWhile",
               .time_constant = 211,
               .speaker_off_at = 0.09,
               .speaker_off_for = 0.05},
        Course{.name = "ResetAndAgain", .stereo = true, .time_constant = 234, .reset_at = 0.1701},
        // Volumes below full, on either side.
        Course{
            .name = "Volumes", .stereo = true, .time_constant = 234, .master = 0xDB, .voice = 0xF9},
        Course{.name = "VolumesMixed", .time_constant = 211, .ultrasound = true, .master = 0x9F},
        // Nobody renders for longer than the queue holds.
        Course{.name = "QueueLimit",
               .version = 0x0405,
               .stereo = true,
               .rate_hz = 44100,
               .seconds = 3.0,
               .render_every = 1.7}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
