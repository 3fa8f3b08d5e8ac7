// The Sound Blaster's intake against the exact rule: every byte taken at its own slot,
// through pauses, masked channels and rate changes.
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
