// The PC's ports, vectors and command bytes as the launcher and both players program them.
// The machine's devices decode the same addresses; these are the programs' names for them.
#pragma once

#include <cstdint>

namespace common {

// 8259 pair: the master takes IRQ 0-7, the slave IRQ 8-15 on the master's IRQ 2.
inline constexpr uint16_t PIC_MASTER_COMMAND = 0x20;
inline constexpr uint16_t PIC_MASTER_MASK = 0x21;
inline constexpr uint16_t PIC_SLAVE_COMMAND = 0xA0;
inline constexpr uint16_t PIC_SLAVE_MASK = 0xA1;
inline constexpr uint8_t END_OF_INTERRUPT = 0x20;  // non-specific
inline constexpr uint8_t VECTOR_MASTER_BASE = 0x08;
inline constexpr uint8_t VECTOR_SLAVE_BASE = 0x70;

inline constexpr uint8_t IRQ_PIT = 0;
inline constexpr uint8_t IRQ_KEYBOARD = 1;
inline constexpr uint8_t IRQ_RTC = 8;
inline constexpr uint8_t VECTOR_PIT = VECTOR_MASTER_BASE + IRQ_PIT;
inline constexpr uint8_t VECTOR_RTC = VECTOR_SLAVE_BASE + (IRQ_RTC - 8);

// 8254 channel 0, the one wired to IRQ 0.
inline constexpr uint16_t PIT_CHANNEL_0 = 0x40;
inline constexpr uint16_t PIT_COMMAND = 0x43;
inline constexpr uint8_t PIT_CHANNEL_0_MODE_3 = 0x36;  // low byte then high byte, square wave
// The divisor for the players' (and the launcher's fallback) 1,024 Hz: 1,193,181 Hz / 1024,
// truncated.
inline constexpr uint16_t PIT_DIVISOR_1024_HZ = 1165;

// The CMOS clock: an index port and a data port.
inline constexpr uint16_t CMOS_INDEX = 0x70;
inline constexpr uint16_t CMOS_DATA = 0x71;
inline constexpr uint8_t CMOS_REGISTER_A = 0x0A;
inline constexpr uint8_t CMOS_REGISTER_B = 0x0B;
inline constexpr uint8_t CMOS_REGISTER_C = 0x0C;
inline constexpr uint8_t CMOS_A_RATE_MASK = 0x0F;
inline constexpr uint8_t CMOS_A_RATE_1024_HZ = 0x06;
inline constexpr uint8_t CMOS_B_PERIODIC = 0x40;
inline constexpr uint8_t CMOS_B_INTERRUPTS = 0x70;  // periodic, alarm, update-ended

// 8237 pair: channels 0-3 move bytes, 4-7 words. The ports of each channel, the terminal-count
// bit of its status register, and the first controller's master clear.
struct DmaChannelPorts {
    uint8_t address, count, page, status, terminal_count_bit, mask, mode, flip_flop_clear;
};
inline constexpr DmaChannelPorts DMA_CHANNEL_PORTS[8] = {
    {0x00, 0x01, 0x87, 0x08, 0x01, 0x0A, 0x0B, 0x0C},
    {0x02, 0x03, 0x83, 0x08, 0x02, 0x0A, 0x0B, 0x0C},
    {0x04, 0x05, 0x81, 0x08, 0x04, 0x0A, 0x0B, 0x0C},
    {0x06, 0x07, 0x82, 0x08, 0x08, 0x0A, 0x0B, 0x0C},
    {0xC0, 0xC2, 0x8F, 0xD0, 0x01, 0xD4, 0xD6, 0xD8},
    {0xC4, 0xC6, 0x8B, 0xD0, 0x02, 0xD4, 0xD6, 0xD8},
    {0xC8, 0xCA, 0x89, 0xD0, 0x04, 0xD4, 0xD6, 0xD8},
    {0xCC, 0xCE, 0x8A, 0xD0, 0x08, 0xD4, 0xD6, 0xD8},
};
inline constexpr uint16_t DMA_MASTER_CLEAR_8_BIT = 0x0D;

// The keyboard controller's data port, and the scan code of Esc going down.
inline constexpr uint16_t KEYBOARD_DATA = 0x60;
inline constexpr uint8_t SCAN_ESC_MAKE = 0x01;

// VGA: input status 1 with its retrace bit, the DAC's write index and data.
inline constexpr uint16_t VGA_INPUT_STATUS = 0x3DA;
inline constexpr uint8_t VGA_STATUS_VERTICAL_RETRACE = 0x08;
inline constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t DAC_DATA = 0x3C9;

// A read of the POST port does nothing but take one bus cycle: the classic I/O delay.
inline constexpr uint16_t IO_DELAY_PORT = 0x80;

}  // namespace common
