// What the GF1's tests share: a card at the default port driven as a program drives it
// (voice and register select, the data ports, the DRAM port), and levels of what it played.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/testing/machine_fixture.h"

namespace gf1_test {

using pc::testing::MachineFixture;

inline constexpr uint16_t BASE = pc::DEFAULT_GUS_PORT;

struct Card {
    uint16_t base = BASE;
    void select_voice(uint8_t v) { pc::out8(uint16_t(base + 0x102), v); }
    void write8(uint8_t reg, uint8_t value) {
        pc::out8(uint16_t(base + 0x103), reg);
        pc::out8(uint16_t(base + 0x105), value);
    }
    void write16(uint8_t reg, uint16_t value) {
        pc::out8(uint16_t(base + 0x103), reg);
        pc::out16(uint16_t(base + 0x104), value);
    }
    uint8_t read8(uint8_t reg) {
        pc::out8(uint16_t(base + 0x103), reg);
        return pc::in8(uint16_t(base + 0x105));
    }
    uint16_t read16(uint8_t reg) {
        pc::out8(uint16_t(base + 0x103), reg);
        return pc::in16(uint16_t(base + 0x104));
    }
    void poke(uint32_t address, uint8_t value) {
        write16(0x43, uint16_t(address));
        write8(0x44, uint8_t(address >> 16));
        pc::out8(uint16_t(base + 0x107), value);
    }
    uint8_t peek(uint32_t address) {
        write16(0x43, uint16_t(address));
        write8(0x44, uint8_t(address >> 16));
        return pc::in8(uint16_t(base + 0x107));
    }
    // Position, loop start and end: 20-bit address in two registers, fraction 0.
    void set_address(uint8_t high_reg, uint32_t address) {
        write16(high_reg, uint16_t(address >> 7));
        write16(uint8_t(high_reg + 1), uint16_t((address & 0x7F) << 9));
    }
    // The current position in 1/512 samples.
    uint32_t position_512ths() {
        const uint32_t high = read16(0x8A), low = read16(0x8B);
        return (high << 16 | low) & 0x1FFFFFFF;
    }
    // Out of reset with the output on, 25 voices (24,696 Hz).
    void run(uint8_t active_register = 0xD8) {
        write8(0x4C, 0x03);
        write8(0x0E, active_register);
        pc::out8(base, 0x01);
    }
    // Voice v plays from `start` towards `end` at frequency fc, full pan left, volume vol.
    void play(uint8_t v, uint32_t start, uint32_t end, uint16_t fc, uint8_t control,
              uint16_t volume = 0xF000, uint8_t pan = 0) {
        select_voice(v);
        write8(0x00, 0x03);
        write8(0x0D, 0x03);
        set_address(0x0A, start);
        set_address(0x02, start);
        set_address(0x04, end);
        write16(0x01, fc);
        write16(0x09, volume);
        write8(0x0C, pan);
        write8(0x00, control);
    }
};

inline void spend(MachineFixture& f, double seconds) {
    f.machine().advance(pc::from_seconds(seconds));
}

// Mean absolute level of one side over the last `frames` output frames.
inline double level(const MachineFixture& f, int side, size_t frames) {
    const auto& s = f.sound();
    const size_t total = s.size() / 2;
    double sum = 0;
    for (size_t i = total - frames; i < total; ++i) sum += std::abs(s[2 * i + side]);
    return sum / double(frames);
}

inline double level_of(const std::vector<int16_t>& sound) {
    double sum = 0;
    for (int16_t v : sound) sum += std::abs(v);
    return sound.empty() ? 0 : sum / double(sound.size());
}

// Sample memory from..to filled with a wave that repeats no short pattern.
inline void fill_wave(Card& card, uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; ++a) card.poke(a, uint8_t((a * 37) ^ (a >> 3)));
}

}  // namespace gf1_test
