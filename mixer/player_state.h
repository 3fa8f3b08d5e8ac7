// MixPlayer's one state block: the settings taken from SoundConfig, what it learnt of the card,
// where its output buffer block lies, the output geometry, and the timing state with the
// exchange slots of install_interrupts. The module, the sequencer's state and the voices are
// in mixer::mix_playback.
#pragma once

#include <cstdint>

#include "clock/clock.h"
#include "common/pc_equates.h"
#include "mixer/software_mixer.h"
#include "platform/program/pc.h"

namespace mixer {

// The six card ports, from the base P.
struct CardPorts {
    uint16_t mixer_index;      // P + 4
    uint16_t mixer_data;       // P + 5
    uint16_t dsp_reset;        // P + 6
    uint16_t dsp_read_data;    // P + 0Ah
    uint16_t dsp_write;        // P + 0Ch, reading it gives the write status
    uint16_t dsp_read_status;  // P + 0Eh, reading it acknowledges the 8-bit interrupt
};
constexpr CardPorts card_ports(uint16_t base) {
    return CardPorts{uint16_t(base + 0x4), uint16_t(base + 0x5), uint16_t(base + 0x6),
                     uint16_t(base + 0xA), uint16_t(base + 0xC), uint16_t(base + 0xE)};
}

inline constexpr uint16_t DEFAULT_PORT_BASE = 0x220;
inline constexpr uint16_t DEFAULT_MIX_RATE = 22222;
inline constexpr uint8_t PIT_CHAIN_INTERVAL = 10;
inline constexpr uint8_t TIMER_SOURCE_RTC = 0;
inline constexpr uint8_t TIMER_SOURCE_PIT = 1;
inline constexpr uint8_t OUTPUT_FLAG_HOLD = 0x02;

// Which row of real-time clock values install_interrupts applies.
enum RtcSetting : uint8_t { RTC_START_VALUES, RTC_STOP_VALUES };

struct MixPlayer {
    // ---- settings (player_init) ----
    uint16_t port_base = DEFAULT_PORT_BASE;
    CardPorts ports = card_ports(DEFAULT_PORT_BASE);
    uint8_t dma_channel = 1;  // 0 to 7
    uint8_t irq_number = 7;   // 0 to 15
    uint16_t mix_rate = DEFAULT_MIX_RATE;
    uint8_t stereo = 0;  // 1 = Sound Blaster Pro
    uint8_t timer_source = TIMER_SOURCE_RTC;
    uint8_t start_order = 0;
    uint8_t output_flags = 0;
    uint8_t music_scale = 255;
    uint8_t extra_scale = 255;  // kept, not used by this player

    // ---- the card ----
    uint8_t dsp_major_version = 0;
    uint8_t time_constant = 0;
    // Where the circular buffer starts for the DMA controller, recorded when it is programmed.
    uint8_t dma_page = 0;
    uint16_t dma_offset = 0;

    // ---- the output buffer block (player_load) ----
    uint16_t output_block_segment = 0;  // 0 = not held
    uint32_t mix_region = 0;            // physical addresses within the block
    uint32_t volume_table = 0;

    // ---- output geometry (player_start) ----
    uint32_t step_numerator = 0;
    OutputGeometry geometry = {};
    uint16_t write_offset = 0;

    // ---- timing ----
    uint8_t tick_busy = 0;
    uint8_t pit_chain_counter = PIT_CHAIN_INTERVAL;
    shared_clock::ClockWriter clock;
    // install_interrupts exchanges each slot with what is in force. The two vector slots
    // are given the player's handlers at the first exchange.
    bool handler_slots_filled = false;
    pc::FarPtr timer_vector_slot = 0;
    pc::FarPtr card_vector_slot = 0;
    uint16_t pit_divisor_slot = common::PIT_DIVISOR_1024_HZ;
    uint16_t pit_divisor_in_force = 0;
    RtcSetting rtc_slot = RTC_START_VALUES;
    RtcSetting rtc_in_force = RTC_STOP_VALUES;
    // Whether install_interrupts has installed (and not yet undone): a player_stop after a
    // player_start that failed must not install the handlers instead of removing them.
    bool interrupts_installed = false;
};

// The program's one instance.
extern MixPlayer mix_player;

}  // namespace mixer
