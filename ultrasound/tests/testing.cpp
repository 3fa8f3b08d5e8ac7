/*
 * Runs test bodies as programs on the virtual PC and reads the sound card back through its ports.
 * run_program hands the body to a plain entry function through a file-level variable, so one body
 * can run at a time. The readers select a voice and register, or a memory address, before reading
 * the data port, and leave that selection changed.
 */
#include "ultrasound/tests/testing.h"

#include <cmath>

#include "module/format.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"

namespace ultrasound::testing {

namespace {
std::function<void()> program_body;
void program_entry() {
    // Shrinks the program's block to 256 paragraphs (4 KB), leaving the rest of DOS memory for the
    // body's allocations.
    pc::dos_resize(pc::dos_get_psp(), 256);
    program_body();
}
}  // namespace

void run_program(MachineFixture& f, const std::function<void()>& body) {
    program_body = body;
    f.run(program_entry);
    program_body = nullptr;
}

launcher::SoundConfig config_for_card(uint8_t dma_channel, uint8_t timer_source) {
    launcher::SoundConfig c;
    c.port_base = CARD_PORT;
    c.dma_channel = dma_channel;
    c.card_type = launcher::CARD_GUS;
    c.timer_source = timer_source;
    return c;
}

GusPlayer player_for_card(uint8_t dma_channel) {
    GusPlayer p;
    p.card.port_base = CARD_PORT;
    p.card.codec_port = uint16_t(CARD_PORT + 0x10C);
    p.card.dma_channel = dma_channel;
    return p;
}

bool load(MachineFixture& f, GusPlayer& p, const ModuleSpec& spec) {
    f.drive().write(MODULE_NAME, spec.file_bytes());
    return gus_load(p, MODULE_NAME);
}

namespace {
void set_dram_address(uint32_t address) {
    pc::out8(CARD_PORT + 0x103, 0x43);
    pc::out16(CARD_PORT + 0x104, uint16_t(address));
    pc::out8(CARD_PORT + 0x103, 0x44);
    pc::out8(CARD_PORT + 0x105, uint8_t(address >> 16));
}
}  // namespace

uint8_t peek_dram(uint32_t address) {
    set_dram_address(address);
    return pc::in8(CARD_PORT + 0x107);
}

uint8_t voice_register8(uint8_t voice, uint8_t reg) {
    pc::out8(CARD_PORT + 0x102, voice);
    pc::out8(CARD_PORT + 0x103, reg);
    return pc::in8(CARD_PORT + 0x105);
}

uint16_t voice_register16(uint8_t voice, uint8_t reg) {
    pc::out8(CARD_PORT + 0x102, voice);
    pc::out8(CARD_PORT + 0x103, reg);
    return pc::in16(CARD_PORT + 0x104);
}

uint32_t voice_address(uint8_t voice) {
    const uint32_t high = voice_register16(voice, 0x8A), low = voice_register16(voice, 0x8B);
    // The high register holds address bits 7 and up, the low one bits 0 to 6 above a 9-bit
    // fraction: 62 and C000h give 7936 + 96 = 8032.
    return (high << 7) | ((low >> 9) & 0x7F);
}

uint16_t period(uint8_t finetune, uint8_t index) {
    return module::PERIOD_TABLE[finetune][index];
}

uint16_t frequency_of(uint16_t p) {
    // Period 428 gives 8363, then 348.46, rounded to 348. p must not be 0.
    const double q = std::floor(3579364.0 / p);
    return uint16_t(std::floor(q / 24.0 + 0.5));
}

void spend(double seconds) {
    pc::Machine& m = pc::Machine::current();
    // The dummy port reads move virtual time on, which lets interrupts arrive.
    const pc::VirtualTime end = m.now() + pc::from_seconds(seconds);
    while (m.now() < end) pc::in8(0x80);
}

}  // namespace ultrasound::testing
