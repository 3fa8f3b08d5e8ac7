// The GF1's ports and register bits, for the two halves of the card: its ports and registers
// (gf1.cpp) and its voices and output (gf1_synthesis.cpp). Private to the card.
#pragma once

#include <cstdint>

#include "platform/sound/gf1/gf1.h"
#include "platform/sound/gf1/gf1_steady.h"

namespace pc::gf1 {

// Offsets from the port base.
inline constexpr uint16_t MIX_CONTROL = 0x000;
inline constexpr uint16_t IRQ_STATUS = 0x006;
inline constexpr uint16_t LATCH = 0x00B;
inline constexpr uint16_t REGISTER_CONTROL = 0x00F;
inline constexpr uint16_t HIGH_BLOCK = 0x100;
inline constexpr uint16_t VOICE_SELECT = 0x102;
inline constexpr uint16_t REGISTER_SELECT = 0x103;
inline constexpr uint16_t DATA_LOW = 0x104;
inline constexpr uint16_t DATA_HIGH = 0x105;
inline constexpr uint16_t DRAM_DATA = 0x107;
inline constexpr uint16_t BOARD_REVISION = 0x506;
inline constexpr uint8_t NO_CODEC_REVISION = 0xFF;

inline constexpr uint8_t MIX_LINE_OUT_OFF = 0x02;
inline constexpr uint8_t MIX_IRQ_LATCH_SELECT = 0x40;

inline constexpr uint8_t RESET_RUN = 0x01;
inline constexpr uint8_t RESET_DAC_ON = 0x02;

inline constexpr uint8_t VOICE_STOPPED = 0x01;
inline constexpr uint8_t VOICE_STOP = 0x02;
inline constexpr uint8_t VOICE_LOOP = 0x08;
inline constexpr uint8_t RAMP_STOPPED = 0x01;
inline constexpr uint8_t RAMP_STOP = 0x02;
inline constexpr uint8_t RAMP_DOWNWARDS = 0x40;

inline constexpr uint8_t DMA_ENABLE = 0x01;
inline constexpr uint8_t DMA_FROM_CARD = 0x02;
inline constexpr uint8_t DMA_16_BIT_CHANNEL = 0x04;
inline constexpr uint8_t DMA_TERMINAL_COUNT_READ = 0x40;

inline constexpr uint32_t FRACTION_BITS = 10;  // positions count 1/1024 samples
inline constexpr uint32_t POSITION_MASK = (Gf1::DRAM_BYTES << FRACTION_BITS) - 1;
static_assert(Gf1SteadyRun::DRAM_BYTES == Gf1::DRAM_BYTES &&
              Gf1SteadyRun::FRACTION_BITS == FRACTION_BITS);

}  // namespace pc::gf1
