// What the Sound Blaster's tests share: a card at 220h on IRQ 5 and DMA channel 1, and the
// steps a driver takes through its ports (reset, commands, the mixer, the DMA channel).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/sound/sound_blaster/sound_blaster.h"
#include "platform/testing/machine_fixture.h"

namespace sb_test {

using pc::MachineSettings;
using pc::SoundBlaster;
using pc::testing::MachineFixture;

inline constexpr uint16_t P = 0x220;
inline constexpr uint32_t BUFFER = 0x3'0000;

inline MachineSettings card(uint16_t version = 0x0302) {
    MachineSettings s;
    s.sb_dsp_version = version;
    s.sb_port = P;
    s.sb_irq = 5;
    s.sb_dma = 1;
    return s;
}

// Moves virtual time on, taking interrupts as they come.
inline void run_for(pc::Machine& m, double seconds) {
    const pc::VirtualTime end = m.now() + pc::from_seconds(seconds);
    while (m.now() < end) m.idle(end - m.now());
}

inline void dsp_write(pc::Machine& m, uint8_t value) {
    for (int i = 0; i < 100 && (m.in8(P + 0xC) & 0x80); ++i) {
    }
    m.out8(P + 0xC, value);
}

// Reads the next answer, waiting for the data-available bit.
inline int dsp_read(pc::Machine& m) {
    for (int i = 0; i < 1000; ++i)
        if (m.in8(P + 0xE) & 0x80) return m.in8(P + 0xA);
    return -1;
}

inline bool dsp_reset(pc::Machine& m) {
    m.out8(P + 6, 1);
    run_for(m, 0.000005);
    m.out8(P + 6, 0);
    return dsp_read(m) == 0xAA;
}

inline void mixer_write(pc::Machine& m, uint8_t reg, uint8_t value) {
    m.out8(P + 4, reg);
    m.out8(P + 5, value);
}

// DMA channel 1 over `length` bytes at `at`.
inline void program_dma(pc::Machine& m, uint16_t length, bool auto_initialise,
                        uint32_t at = BUFFER) {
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

inline void fill(pc::Machine& m, const std::vector<uint8_t>& pattern, size_t length) {
    for (size_t i = 0; i < length; ++i)
        *m.physical(uint32_t(BUFFER + i)) = pattern[i % pattern.size()];
}

// Card interrupts taken on IRQ 5, with their times; acknowledged at the card and the PIC.
inline std::vector<pc::VirtualTime> irq_times;
inline bool acknowledge_card = true;
inline void card_irq() {
    pc::Machine& m = pc::Machine::current();
    irq_times.push_back(m.now());
    if (acknowledge_card) m.in8(P + 0xE);
    m.out8(0x20, 0x20);
}

inline void hook_irq5(pc::Machine& m) {
    irq_times.clear();
    acknowledge_card = true;
    m.set_vector(0x0D, m.far_address(card_irq));
    m.out8(0x21, uint8_t(m.in8(0x21) & ~0x20));
}

inline void start_mono_single_cycle(pc::Machine& m, uint8_t time_constant, uint16_t length) {
    dsp_write(m, 0x40);
    dsp_write(m, time_constant);
    dsp_write(m, 0x14);
    dsp_write(m, uint8_t(length - 1));
    dsp_write(m, uint8_t((length - 1) >> 8));
}

// Bytes the card has taken by now (a port access brings it up to the present).
inline uint64_t played(pc::Machine& m) {
    m.in8(P + 0xC);
    return m.sound_blaster()->bytes_played();
}

inline uint16_t dma_address(pc::Machine& m) {
    m.out8(0x0C, 0);
    uint16_t address = m.in8(0x02);
    return uint16_t(address | m.in8(0x02) << 8);
}

// Everything played so far, flushed to the present.
inline std::vector<int16_t> flushed_sound(MachineFixture& f) {
    f.machine().audio().render_to(f.machine().now());
    return f.sound();
}

}  // namespace sb_test
