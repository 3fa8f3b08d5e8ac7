// The Sound Blaster Pro as a driver sees it through its ports, and what it plays.
#include "platform/sound/sound_blaster/sound_blaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/chips/dma.h"
#include "platform/machine/machine.h"
#include "platform/chips/pic.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::MachineSettings;
using pc::SoundBlaster;
using pc::testing::MachineFixture;

constexpr uint16_t P = 0x220;
constexpr uint32_t BUFFER = 0x3'0000;

MachineSettings card(uint16_t version = 0x0302) {
    MachineSettings s;
    s.sb_dsp_version = version;
    s.sb_port = P;
    s.sb_irq = 5;
    s.sb_dma = 1;
    return s;
}

// Moves virtual time on, taking interrupts as they come.
void run_for(pc::Machine& m, double seconds) {
    const pc::VirtualTime end = m.now() + pc::from_seconds(seconds);
    while (m.now() < end) m.idle(end - m.now());
}

void dsp_write(pc::Machine& m, uint8_t value) {
    for (int i = 0; i < 100 && (m.in8(P + 0xC) & 0x80); ++i) {
    }
    m.out8(P + 0xC, value);
}

// Reads the next answer, waiting for the data-available bit.
int dsp_read(pc::Machine& m) {
    for (int i = 0; i < 1000; ++i)
        if (m.in8(P + 0xE) & 0x80) return m.in8(P + 0xA);
    return -1;
}

bool dsp_reset(pc::Machine& m) {
    m.out8(P + 6, 1);
    run_for(m, 0.000005);
    m.out8(P + 6, 0);
    return dsp_read(m) == 0xAA;
}

void mixer_write(pc::Machine& m, uint8_t reg, uint8_t value) {
    m.out8(P + 4, reg);
    m.out8(P + 5, value);
}

// DMA channel 1 over `length` bytes at `at`.
void program_dma(pc::Machine& m, uint16_t length, bool auto_initialise, uint32_t at = BUFFER) {
    m.out8(0x0A, 0x05);
    m.out8(0x0B, auto_initialise ? 0x59 : 0x49);
    m.out8(0x0C, 0);
    m.out8(0x02, uint8_t(at));
    m.out8(0x02, uint8_t(at >> 8));
    m.out8(0x03, uint8_t(length - 1));
    m.out8(0x03, uint8_t((length - 1) >> 8));
    m.out8(0x83, uint8_t(at >> 16));
    m.out8(0x0A, 0x01);
}

void fill(pc::Machine& m, const std::vector<uint8_t>& pattern, size_t length) {
    for (size_t i = 0; i < length; ++i)
        *m.physical(uint32_t(BUFFER + i)) = pattern[i % pattern.size()];
}

// Card interrupts taken on IRQ 5, with their times; acknowledged at the card and the PIC.
std::vector<pc::VirtualTime> irq_times;
bool acknowledge_card = true;
void card_irq() {
    pc::Machine& m = pc::Machine::current();
    irq_times.push_back(m.now());
    if (acknowledge_card) m.in8(P + 0xE);
    m.out8(0x20, 0x20);
}

void hook_irq5(pc::Machine& m) {
    irq_times.clear();
    acknowledge_card = true;
    m.set_vector(0x0D, m.far_address(card_irq));
    m.out8(0x21, uint8_t(m.in8(0x21) & ~0x20));
}

void start_mono_single_cycle(pc::Machine& m, uint8_t time_constant, uint16_t length) {
    dsp_write(m, 0x40);
    dsp_write(m, time_constant);
    dsp_write(m, 0x14);
    dsp_write(m, uint8_t(length - 1));
    dsp_write(m, uint8_t((length - 1) >> 8));
}

// Bytes the card has taken by now (a port access brings it up to the present).
uint64_t played(pc::Machine& m) {
    m.in8(P + 0xC);
    return m.sound_blaster()->bytes_played();
}

uint16_t dma_address(pc::Machine& m) {
    m.out8(0x0C, 0);
    uint16_t address = m.in8(0x02);
    return uint16_t(address | m.in8(0x02) << 8);
}

// Everything played so far, flushed to the present.
std::vector<int16_t> flushed_sound(MachineFixture& f) {
    f.machine().audio().render_to(f.machine().now());
    return f.sound();
}

TEST(SoundBlaster, ResetAnswersAaAndVersionQueryGivesTheSetVersion) {
    struct Case {
        uint16_t version;
        int major, minor;
    };
    for (Case c : {Case{0x0302, 3, 2}, Case{0x0405, 4, 5}, Case{0x0201, 2, 1}}) {
        MachineFixture f(card(c.version));
        pc::Machine& m = f.machine();
        EXPECT_EQ(m.in8(P + 0xE) & 0x80, 0) << "nothing to read before a reset";
        ASSERT_TRUE(dsp_reset(m));
        EXPECT_EQ(m.in8(P + 0xE) & 0x80, 0) << "the AAh was the only answer";
        dsp_write(m, 0xE1);
        EXPECT_EQ(dsp_read(m), c.major);
        EXPECT_EQ(dsp_read(m), c.minor);
    }
}

TEST(SoundBlaster, AnswerComesOnlyAfterTheResetLineIsReleased) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    m.out8(P + 6, 1);
    run_for(m, 0.001);
    EXPECT_EQ(m.in8(P + 0xE) & 0x80, 0);
    m.out8(P + 6, 0);
    run_for(m, 0.001);
    EXPECT_NE(m.in8(P + 0xE) & 0x80, 0);
    EXPECT_EQ(m.in8(P + 0xA), 0xAA);
}

TEST(SoundBlaster, NoCardLeavesThePortsUnclaimed) {
    MachineFixture f(card(0));
    pc::Machine& m = f.machine();
    EXPECT_EQ(m.sound_blaster(), nullptr);
    EXPECT_NE(m.dma(), nullptr);
    m.out8(P + 6, 1);
    m.out8(P + 6, 0);
    run_for(m, 0.001);
    for (uint16_t offset : std::initializer_list<uint16_t>{0x4, 0x5, 0xA, 0xC, 0xE})
        EXPECT_EQ(m.in8(uint16_t(P + offset)), 0xFF);
}

TEST(SoundBlaster, WriteStatusIsBusyJustAfterAByteAndClearsSoon) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    EXPECT_EQ(m.in8(P + 0xC) & 0x80, 0);
    m.out8(P + 0xC, 0xD1);
    EXPECT_NE(m.in8(P + 0xC) & 0x80, 0);
    int reads = 1;
    while (m.in8(P + 0xC) & 0x80) ASSERT_LT(++reads, 20);
}

TEST(SoundBlaster, SingleCycleBlockPlaysAtTheTimeConstantRateAndInterruptsAtItsEnd) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    hook_irq5(m);
    ASSERT_TRUE(dsp_reset(m));
    fill(m, {0x80}, 4000);
    program_dma(m, 4000, true);
    // Time constant 131: 1,000,000 / 125 = 8,000 bytes per second; 2,000 bytes = 0.25 s.
    const pc::VirtualTime start = m.now();
    start_mono_single_cycle(m, 131, 2000);
    run_for(m, 0.1);
    EXPECT_TRUE(m.sound_blaster()->transfer_running());
    EXPECT_NEAR(double(played(m)), 800, 2);
    run_for(m, 0.4);
    ASSERT_EQ(irq_times.size(), 1u);
    EXPECT_NEAR(pc::to_seconds(irq_times[0] - start), 0.25, 0.0001);
    EXPECT_FALSE(m.sound_blaster()->transfer_running());
    EXPECT_EQ(played(m), 2000u);
    EXPECT_EQ(dma_address(m), uint16_t(BUFFER + 2000));
}

TEST(SoundBlaster, DmaAddressFollowsTheCardByTheMicrosecond) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 8000, true);
    start_mono_single_cycle(m, 131, 60000);  // 8,000 bytes per second: one per 125 us
    for (double wait : {0.0101, 0.0005, 0.0003, 0.0021}) {
        // Between two reads the card's fetch timer need not have fired.
        run_for(m, wait);
        const pc::VirtualTime t1 = m.now();
        const uint16_t a1 = dma_address(m);
        run_for(m, 0.0004);
        const uint16_t a2 = dma_address(m);
        EXPECT_NEAR(double(a2 - a1), pc::to_seconds(m.now() - t1) * 8000, 1.0);
    }
}

TEST(SoundBlaster, InterruptIsNotRaisedAgainUntilAcknowledged) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    hook_irq5(m);
    acknowledge_card = false;
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    mixer_write(m, 0x0E, 0x00);
    dsp_write(m, 0x40);
    dsp_write(m, 131);
    dsp_write(m, 0x48);
    dsp_write(m, 99);  // blocks of 100 bytes: 12.5 ms each
    dsp_write(m, 0);
    dsp_write(m, 0x90);
    run_for(m, 0.1);
    EXPECT_EQ(irq_times.size(), 1u);
    EXPECT_GE(m.sound_blaster()->blocks_ended(), 7u);
    m.in8(P + 0xE);
    acknowledge_card = true;
    run_for(m, 0.1);
    EXPECT_GE(irq_times.size(), 8u);
    EXPECT_TRUE(m.sound_blaster()->transfer_running()) << "auto-initialise goes on";
}

TEST(SoundBlaster, HighSpeedTransferIgnoresCommandsUntilReset) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    dsp_write(m, 0x48);
    dsp_write(m, 0xFF);
    dsp_write(m, 0x03);
    dsp_write(m, 0x90);
    run_for(m, 0.01);
    dsp_write(m, 0xD0);  // halt: not heard
    run_for(m, 0.01);
    const uint64_t played = m.sound_blaster()->bytes_played();
    run_for(m, 0.01);
    EXPECT_GT(m.sound_blaster()->bytes_played(), played);
    ASSERT_TRUE(dsp_reset(m));
    EXPECT_FALSE(m.sound_blaster()->transfer_running());
}

struct RateCase {
    const char* name;
    uint16_t version;
    bool stereo_dsp4;  // C6h with the stereo mode instead of the DSP 3 commands
    uint8_t output_control;
    double bytes_per_second;
};

class SoundBlasterRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(SoundBlasterRates, BytesPerSecond) {
    const RateCase& c = GetParam();
    MachineFixture f(card(c.version));
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 8000, true);
    mixer_write(m, 0x0E, c.output_control);
    if (c.stereo_dsp4) {
        dsp_write(m, 0x41);
        dsp_write(m, 22000 >> 8);
        dsp_write(m, 22000 & 0xFF);
        for (uint8_t b : std::initializer_list<uint8_t>{0xC6, 0x20, 0xF0, 0xFF}) dsp_write(m, b);
    } else {
        const bool stereo = c.output_control & 2;
        dsp_write(m, 0x40);
        dsp_write(m, stereo ? 0xEA : 0xD3);
        if (stereo) {
            for (uint8_t b : std::initializer_list<uint8_t>{0x48, 0xF0, 0xFF, 0x90})
                dsp_write(m, b);
        } else {
            for (uint8_t b : std::initializer_list<uint8_t>{0x14, 0xF0, 0xFF}) dsp_write(m, b);
        }
    }
    const uint64_t before = played(m);
    run_for(m, 1.0);
    EXPECT_NEAR(double(played(m) - before), c.bytes_per_second, 2.0);
    EXPECT_EQ(m.sound_blaster()->transfer_stereo(), c.stereo_dsp4 || (c.output_control & 2));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SoundBlasterRates,
    ::testing::Values(RateCase{"MonoTimeConstantD3", 0x0302, false, 0x00, 1e6 / 45},
                      RateCase{"StereoHighSpeedTimeConstantEA", 0x0302, false, 0x02, 1e6 / 22},
                      RateCase{"StereoDsp4Rate22000", 0x0405, true, 0x02, 44000}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SoundBlaster, BlockEndsOnSlotsWhoseTimeRoundsDown) {
    // At 44,000 bytes per second slot 100 falls between two picoseconds; the block must end
    // there all the same (and the card must not wait on it for ever).
    MachineFixture f(card(0x0405));
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    for (uint8_t b : std::initializer_list<uint8_t>{0x41, 0x55, 0xF0, 0xC6, 0x20, 99, 0})
        dsp_write(m, b);
    run_for(m, 0.1);
    EXPECT_NEAR(double(m.sound_blaster()->blocks_ended()), 44.0, 1.0);
}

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

TEST(SoundBlaster, MixerVolumesAndSpeakerScaleTheOutput) {
    struct Case {
        uint8_t master, voice;
        bool speaker;
        int expected_left, expected_right;
    };
    const int full = 0x40 * 256;
    for (Case c : {Case{0xFF, 0xFF, true, full, full}, Case{0x00, 0xFF, true, 0, 0},
                   Case{0xFF, 0x00, true, 0, 0}, Case{0xFF, 0xFF, false, 0, 0},
                   // Step 7 on the left, step 6 (-4 dB) on the right.
                   Case{0xFF, 0xFD, true, full, (full * 41350) >> 16}}) {
        MachineFixture f(card());
        pc::Machine& m = f.machine();
        ASSERT_TRUE(dsp_reset(m));
        if (c.speaker) dsp_write(m, 0xD1);
        mixer_write(m, 0x22, c.master);
        mixer_write(m, 0x04, c.voice);
        EXPECT_EQ(m.sound_blaster()->mixer_register(0x22), c.master);
        m.out8(P + 4, 0x04);
        EXPECT_EQ(m.in8(P + 5), c.voice);
        fill(m, {0xC0}, 1000);
        program_dma(m, 1000, true);
        start_mono_single_cycle(m, 131, 60000);
        run_for(m, 0.05);
        std::vector<int16_t> sound = flushed_sound(f);
        ASSERT_GT(sound.size(), 2000u);
        EXPECT_EQ(sound[sound.size() - 2], c.expected_left);
        EXPECT_EQ(sound[sound.size() - 1], c.expected_right);
    }
}

TEST(SoundBlaster, ResetTurnsTheSpeakerOffBelowDsp4) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    dsp_write(m, 0xD1);
    run_for(m, 0.001);
    EXPECT_TRUE(m.sound_blaster()->speaker_on());
    ASSERT_TRUE(dsp_reset(m));
    EXPECT_FALSE(m.sound_blaster()->speaker_on());
    MachineFixture f4(card(0x0405));
    EXPECT_TRUE(f4.machine().sound_blaster()->speaker_on());
}

TEST(SoundBlaster, MaskedDmaStarvesTheCardWithoutEndingTheBlock) {
    MachineFixture f(card());
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, 1000, true);
    m.out8(0x0A, 0x05);
    start_mono_single_cycle(m, 131, 100);
    run_for(m, 0.05);
    EXPECT_EQ(m.sound_blaster()->bytes_played(), 0u);
    EXPECT_TRUE(m.sound_blaster()->transfer_running());
    m.out8(0x0A, 0x01);
    run_for(m, 0.05);
    EXPECT_EQ(m.sound_blaster()->bytes_played(), 100u);
    EXPECT_FALSE(m.sound_blaster()->transfer_running());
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

// ---- the intake against the exact rule ----------------------------------------------------

namespace intake {

// A slot clock as the rule gives it: slot n >= 1 comes at start + floor(n * ps_num / ps_den)
// (picoseconds per byte as a fraction). Bytes from `first_slot` on are taken, the first of
// them as byte number taken_before + 1 of the transfer.
struct Clock {
    pc::VirtualTime start;
    uint64_t ps_num, ps_den;
    uint64_t first_slot = 1;
    uint64_t taken_before = 0;
};

// Slots n >= 1 by time t: floor(n * num / den) <= t - start, that is n * num < (t - start + 1)
// * den, worked out with one wide division.
uint64_t slots_by(const Clock& c, pc::VirtualTime t) {
    if (t < c.start) return 0;
    const unsigned __int128 limit = (unsigned __int128)(t - c.start + 1) * c.ps_den;
    return uint64_t((limit - 1) / c.ps_num);
}

pc::VirtualTime slot_at(const Clock& c, uint64_t n) {
    return c.start + pc::VirtualTime((unsigned __int128)n * c.ps_num / c.ps_den);
}

struct Case {
    const char* name;
    uint16_t version = 0x0302;
    bool stereo = false;
    uint8_t time_constant = 0xD3;  // below DSP 4
    uint16_t rate_hz = 0;          // DSP 4
    uint16_t block = 0xFFFF;       // DSP 4: auto-initialised blocks of block + 1 bytes
    uint32_t dma_at = BUFFER;
    uint16_t dma_length = 8000;
    bool dma_auto = true;  // else it masks itself at its terminal count
    double start_after = 0.0013;
    double change_at = 0;  // to new_time_constant or new_rate_hz
    uint8_t new_time_constant = 0;
    uint16_t new_rate_hz = 0;
    double pause_at = 0, pause_for = 0;
    double mask_at = 0, mask_for = 0;
    double seconds = 0.12;
};

Clock clock_of(const Case& c, pc::VirtualTime start, uint8_t time_constant, uint16_t rate_hz) {
    // 41h counts frames per second, the time constant bytes per second.
    if (c.version >= 0x0400)
        return {start, 1'000'000'000'000ull, uint64_t(rate_hz) * (c.stereo ? 2 : 1)};
    return {start, 1'000'000ull * (256 - time_constant), 1};
}

// Writes a DSP byte once the card listens; returns the time the card took it.
pc::VirtualTime dsp_write_at(pc::Machine& m, uint8_t value) {
    for (int i = 0; i < 100 && (m.in8(P + 0xC) & 0x80); ++i) {
    }
    const pc::VirtualTime at = m.now();
    m.out8(P + 0xC, value);
    return at;
}

pc::VirtualTime dsp_command_at(pc::Machine& m, std::initializer_list<uint8_t> bytes) {
    pc::VirtualTime at = 0;
    for (uint8_t b : bytes) at = dsp_write_at(m, b);
    return at;
}

pc::VirtualTime start_transfer(pc::Machine& m, const Case& c) {
    if (c.version >= 0x0400) {
        dsp_command_at(m, {0x41, uint8_t(c.rate_hz >> 8), uint8_t(c.rate_hz)});
        return dsp_command_at(
            m, {0xC6, uint8_t(c.stereo ? 0x20 : 0), uint8_t(c.block), uint8_t(c.block >> 8)});
    }
    mixer_write(m, 0x0E, c.stereo ? 0x02 : 0x00);
    dsp_command_at(m, {0x40, c.time_constant});
    return dsp_command_at(m, {0x14, 0xFF, 0xFF});
}

// What the rule says the card has taken by time t, and when the newest frame came.
struct Model {
    const Case& c;
    std::vector<Clock> clocks;
    bool stopped = false;  // masked or paused: nothing more is taken
    uint64_t frozen = 0;

    uint64_t taken(pc::VirtualTime t) const {
        const Clock& k = clocks.back();
        uint64_t n = stopped ? frozen : k.taken_before + (slots_by(k, t) - (k.first_slot - 1));
        // Past its terminal count the channel hands out nothing more.
        return c.dma_auto ? n : std::min<uint64_t>(n, c.dma_length);
    }
    void stop(pc::VirtualTime t) {
        frozen = taken(t);
        stopped = true;
    }
    // Goes on at time t, on the same clock (unmasked) or on a new one.
    void go_on(pc::VirtualTime t) {
        Clock k = clocks.back();
        k.first_slot = slots_by(k, t) + 1;
        k.taken_before = frozen;
        clocks.push_back(k);
        stopped = false;
    }
    void restart(pc::VirtualTime t, Clock k) {
        const uint64_t before = taken(t);
        k.taken_before = before;
        clocks.push_back(k);
        stopped = false;
    }
    // A frame comes with its last byte: every byte in mono, every second one in stereo.
    bool newest_frame(pc::VirtualTime t, pc::VirtualTime& at) const {
        uint64_t n = taken(t);
        if (c.stereo) n -= n % 2;
        if (n == 0) return false;
        for (size_t i = clocks.size(); i-- > 0;)
            if (clocks[i].taken_before < n) {
                at = slot_at(clocks[i], clocks[i].first_slot + (n - clocks[i].taken_before - 1));
                return true;
            }
        return false;
    }
};

class SoundBlasterIntake : public ::testing::TestWithParam<Case> {};

// Probed at uneven times, at slot times and a picosecond before them, the card has taken
// exactly the bytes whose slots have come, and its newest frame came at the slot of its last
// byte.
TEST_P(SoundBlasterIntake, TakesEachByteAtItsSlot) {
    const Case& c = GetParam();
    MachineFixture f(card(c.version));
    pc::Machine& m = f.machine();
    ASSERT_TRUE(dsp_reset(m));
    program_dma(m, c.dma_length, c.dma_auto, c.dma_at);
    m.advance(pc::from_seconds(c.start_after));
    const pc::VirtualTime origin = m.now();
    Model model{c, {}};
    model.clocks.push_back(clock_of(c, start_transfer(m, c), c.time_constant, c.rate_hz));
    auto at_second = [&](double s) { return s > 0 ? origin + pc::from_seconds(s) : ~0ull; };
    struct Happening {
        pc::VirtualTime at;
        std::function<void()> act;
    };
    std::vector<Happening> course;
    if (c.change_at > 0)
        course.push_back({at_second(c.change_at), [&] {
                              const pc::VirtualTime t =
                                  c.version >= 0x0400
                                      ? dsp_command_at(m, {0x41, uint8_t(c.new_rate_hz >> 8),
                                                           uint8_t(c.new_rate_hz)})
                                      : dsp_command_at(m, {0x40, c.new_time_constant});
                              model.restart(t, clock_of(c, t, c.new_time_constant, c.new_rate_hz));
                          }});
    if (c.pause_at > 0) {
        course.push_back({at_second(c.pause_at), [&] { model.stop(dsp_write_at(m, 0xD0)); }});
        course.push_back({at_second(c.pause_at + c.pause_for), [&] {
                              // The clock starts over at the same rate.
                              const pc::VirtualTime t = dsp_write_at(m, 0xD4);
                              Clock k = model.clocks.back();
                              k.start = t;
                              k.first_slot = 1;
                              model.restart(t, k);
                          }});
    }
    if (c.mask_at > 0) {
        course.push_back({at_second(c.mask_at), [&] {
                              model.stop(m.now());
                              m.out8(0x0A, 0x05);
                          }});
        course.push_back({at_second(c.mask_at + c.mask_for), [&] {
                              model.go_on(m.now());
                              m.out8(0x0A, 0x01);
                          }});
    }
    std::sort(course.begin(), course.end(),
              [](const Happening& a, const Happening& b) { return a.at < b.at; });
    const pc::VirtualTime end = at_second(c.seconds);
    size_t next = 0, probes = 0;
    uint32_t seed = 5;
    // The DMA's count, read at t, shows what the card took by exactly t (a register read
    // brings the card up to the moment first). Its high byte comes a bus slice later, and that
    // slice may bring the card's own wake: its totals then are those of one of the two ends.
    m.out8(0x0C, 0);
    auto probe_at = [&](pc::VirtualTime t) {
        m.advance(t - m.now());
        const uint8_t count_low = m.in8(0x03);
        const pc::VirtualTime high_at = m.now();
        m.in8(0x03);
        ++probes;
        const uint64_t taken = model.taken(t);
        const uint16_t count = !c.dma_auto && taken == c.dma_length
                                   ? 0xFFFF
                                   : uint16_t(c.dma_length - 1 - taken % c.dma_length);
        ASSERT_EQ(count_low, uint8_t(count)) << "at " << t - origin << ", " << taken << " taken";
        const uint64_t played = m.sound_blaster()->bytes_played();
        const pc::VirtualTime by = played == model.taken(high_at) ? high_at : m.now();
        ASSERT_EQ(played, model.taken(by)) << "at " << t - origin;
        pc::VirtualTime frame_at = 0;
        if (model.newest_frame(by, frame_at)) {
            ASSERT_EQ(m.sound_blaster()->newest_frame_at(), frame_at) << "at " << t - origin;
        }
    };
    while (m.now() < end && !HasFatalFailure()) {
        if (next < course.size() && m.now() >= course[next].at) {
            course[next++].act();
            continue;
        }
        seed = seed * 1103515245 + 12345;
        pc::VirtualTime until = m.now() + (seed >> 8) % pc::from_seconds(0.0025);
        if ((seed >> 4) % 3 == 0 && !model.stopped) {
            // The next slot's time, or a picosecond before it.
            const Clock& k = model.clocks.back();
            until = std::max(until, slot_at(k, slots_by(k, until) + 1) - (seed >> 30 & 1));
        }
        if (next < course.size()) until = std::min(until, course[next].at);
        probe_at(until);
    }
    EXPECT_GT(probes, 50u);
    EXPECT_GT(m.sound_blaster()->bytes_played(), 500u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundBlasterIntake,
    ::testing::Values(
        // Time constants (whole picoseconds per byte) and 41h rates (a remainder carried).
        Case{.name = "Mono8000", .time_constant = 131},
        Case{.name = "Mono45454", .time_constant = 234},
        Case{.name = "Stereo22727", .stereo = true, .time_constant = 234},
        Case{.name = "Stereo8130", .stereo = true, .time_constant = 133},
        Case{.name = "Dsp4Mono11025", .version = 0x0405, .rate_hz = 11025},
        Case{.name = "Dsp4Mono45000", .version = 0x0405, .rate_hz = 45000},
        Case{.name = "Dsp4Stereo22050", .version = 0x0405, .stereo = true, .rate_hz = 22050},
        Case{.name = "Dsp4Stereo5000", .version = 0x0405, .stereo = true, .rate_hz = 5000},
        // Starts at odd times; blocks with odd byte counts end between frames.
        Case{.name = "Dsp4StereoOddBlocks",
             .version = 0x0405,
             .stereo = true,
             .rate_hz = 44100,
             .block = 300,
             .start_after = 0.0123457},
        Case{.name = "Dsp4MonoShortBlocks", .version = 0x0405, .rate_hz = 22222, .block = 36},
        // The DMA's runs: wrapping at the page's end, at its terminal count, or stopping there.
        Case{.name = "PageEnd", .time_constant = 211, .dma_at = 0x3'FF00, .dma_length = 3001},
        Case{.name = "StereoTerminalCountWraps",
             .stereo = true,
             .time_constant = 234,
             .dma_length = 777},
        Case{.name = "TerminalCountStops",
             .time_constant = 211,
             .dma_length = 1501,
             .dma_auto = false},
        Case{.name = "StereoTerminalCountStopsOdd",
             .version = 0x0405,
             .stereo = true,
             .rate_hz = 22050,
             .dma_length = 1501,
             .dma_auto = false},
        // Rate changes, pauses and masked gaps in the middle.
        Case{.name = "TimeConstantChange",
             .stereo = true,
             .time_constant = 234,
             .change_at = 0.0503,
             .new_time_constant = 211},
        Case{.name = "Dsp4RateChange",
             .version = 0x0405,
             .stereo = true,
             .rate_hz = 22000,
             .change_at = 0.0407,
             .new_rate_hz = 11025},
        Case{.name = "PauseAndContinue",
             .stereo = true,
             .time_constant = 234,
             .pause_at = 0.0311,
             .pause_for = 0.0213},
        Case{.name = "Dsp4PauseAndContinue",
             .version = 0x0405,
             .rate_hz = 44100,
             .pause_at = 0.0311,
             .pause_for = 0.0013},
        Case{.name = "MaskedGap", .time_constant = 211, .mask_at = 0.0301, .mask_for = 0.0017},
        Case{.name = "StereoMaskedGapOdd",
             .version = 0x0405,
             .stereo = true,
             .rate_hz = 22050,
             .mask_at = 0.0301,
             .mask_for = 0.00107}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace intake

}  // namespace
