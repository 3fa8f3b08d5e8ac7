// The card's port map, the GF1 register numbers and value formats the player uses, and the
// register access every card operation is built from.
#pragma once

#include <cstdint>

#include "ultrasound/gus_player.h"

namespace ultrasound {

// Offsets from port_base.
inline constexpr uint16_t GUS_MIX_CONTROL = 0x000;
inline constexpr uint16_t GUS_IRQ_STATUS = 0x006;
inline constexpr uint16_t GUS_LATCH = 0x00B;
inline constexpr uint16_t GUS_REGISTER_CONTROL = 0x00F;
inline constexpr uint16_t GUS_VOICE_SELECT = 0x102;
inline constexpr uint16_t GUS_REGISTER_SELECT = 0x103;
inline constexpr uint16_t GUS_DATA_LOW = 0x104;   // 16-bit registers
inline constexpr uint16_t GUS_DATA_HIGH = 0x105;  // 8-bit registers
inline constexpr uint16_t GUS_BOARD_CONTROL = 0x106;
inline constexpr uint16_t GUS_DRAM_DATA = 0x107;
inline constexpr uint16_t GUS_BOARD_REVISION = 0x506;
inline constexpr uint16_t GUS_CODEC_OFFSET = 0x10C;

// Mix control values. Bit 6 chooses which latch base + 0Bh reaches.
inline constexpr uint8_t MIX_LINE_OUT_ON = 0x01;
inline constexpr uint8_t MIX_ALL_OFF = 0x03;
inline constexpr uint8_t MIX_LATCHES_DMA = 0x03;
inline constexpr uint8_t MIX_LATCHES_IRQ = 0x43;
// Interrupt select code 5 (IRQ 11) with the MIDI interrupt on the same line; never enabled.
inline constexpr uint8_t IRQ_LATCH_VALUE = 0x45;

// GF1 registers.
inline constexpr uint8_t GF1_VOICE_CONTROL = 0x00;
inline constexpr uint8_t GF1_FREQUENCY = 0x01;
inline constexpr uint8_t GF1_LOOP_START_HIGH = 0x02;
inline constexpr uint8_t GF1_LOOP_START_LOW = 0x03;
inline constexpr uint8_t GF1_END_HIGH = 0x04;
inline constexpr uint8_t GF1_END_LOW = 0x05;
inline constexpr uint8_t GF1_RAMP_RATE = 0x06;
inline constexpr uint8_t GF1_RAMP_START = 0x07;
inline constexpr uint8_t GF1_RAMP_END = 0x08;
inline constexpr uint8_t GF1_CURRENT_VOLUME = 0x09;
inline constexpr uint8_t GF1_POSITION_HIGH = 0x0A;
inline constexpr uint8_t GF1_POSITION_LOW = 0x0B;
inline constexpr uint8_t GF1_PAN = 0x0C;
inline constexpr uint8_t GF1_RAMP_CONTROL = 0x0D;
inline constexpr uint8_t GF1_ACTIVE_VOICES = 0x0E;
inline constexpr uint8_t GF1_DMA_CONTROL = 0x41;
inline constexpr uint8_t GF1_DMA_START = 0x42;
inline constexpr uint8_t GF1_DRAM_ADDRESS_LOW = 0x43;
inline constexpr uint8_t GF1_DRAM_ADDRESS_HIGH = 0x44;
inline constexpr uint8_t GF1_TIMER_CONTROL = 0x45;
inline constexpr uint8_t GF1_SAMPLING_CONTROL = 0x49;
inline constexpr uint8_t GF1_RESET = 0x4C;
inline constexpr uint8_t GF1_POSITION_HIGH_READ = 0x8A;
inline constexpr uint8_t GF1_POSITION_LOW_READ = 0x8B;
inline constexpr uint8_t GF1_IRQ_SOURCE_READ = 0x8F;

inline constexpr uint8_t RAMP_STOP = 0x03;
inline constexpr uint8_t RAMP_UP_ONCE = 0x00;
inline constexpr uint8_t RAMP_DOWN_ONCE = 0x40;
inline constexpr uint8_t RAMP_RATE_FASTEST = 0x3F;

// DMA control: enabled, towards the card, fastest rate, terminal-count interrupt, 8-bit data;
// bit 2 tells the card that the PC side is a 16-bit channel.
inline constexpr uint8_t DMA_CONTROL_START = 0x21;
inline constexpr uint8_t DMA_CONTROL_16_BIT_CHANNEL = 0x04;
inline constexpr uint8_t DMA_MODE_SINGLE_READ = 0x48;
// Polls (four port accesses each, about 4 us) in which the DMA count may stand still before
// the upload wait gives up: about 8 ms, thousands of times what a working card needs per byte.
inline constexpr uint32_t DMA_STALL_POLLS = 2048;

// A 20-bit card address as the two halves of a position, loop start or end register pair.
inline constexpr uint16_t address_high(uint32_t address) {
    return uint16_t((address >> 7) & 0x1FFF);
}
inline constexpr uint16_t address_low(uint32_t address) {
    return uint16_t((address & 0x7F) << 9);
}

// The value of register 42h for a transfer to card address A (a multiple of 16).
inline constexpr uint16_t dma_start_value(uint32_t address, bool sixteen_bit_channel) {
    const uint16_t v = uint16_t(address >> 4);
    if (!sixteen_bit_channel) return v;
    return uint16_t((v & 0xC000) | ((v & 0x3FFF) >> 1));
}

// The DMA transfers of one upload: the sample with its two appended bytes, cut in two where it
// reaches into the next 256 KB bank of card memory.
struct DmaTransfer {
    uint32_t address;        // card address
    uint32_t source_offset;  // from the start of the upload buffer
    uint32_t count;          // bytes
};
struct DmaPlan {
    DmaTransfer transfers[2];
    uint8_t count;
};
DmaPlan plan_dma_upload(uint32_t address, uint16_t length);

void gus_write_register8(const GusCard& card, uint8_t reg, uint8_t value);
void gus_write_register16(const GusCard& card, uint8_t reg, uint16_t value);
uint8_t gus_read_register8(const GusCard& card, uint8_t reg);
uint16_t gus_read_register16(const GusCard& card, uint8_t reg);

}  // namespace ultrasound
