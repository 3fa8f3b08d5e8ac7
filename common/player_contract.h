// What the launcher and both music players agree on: the sound configuration record, the
// card types, the guard value of player_init, and the table of entries reached by position.
#pragma once

#include <cstdint>

namespace launcher {

inline constexpr uint8_t CARD_SB_PRO_STEREO = 1;
inline constexpr uint8_t CARD_SB_MONO = 2;
inline constexpr uint8_t CARD_GUS = 3;

// Passed with player_init; a player takes the settings only when its own copy matches.
inline constexpr uint16_t PLAYER_INIT_GUARD = 0x5E7A;

#pragma pack(push, 1)
struct SoundConfig {
    uint16_t port_base = 0x220;
    uint8_t dma_channel = 1;
    uint8_t irq_number = 7;
    uint16_t mix_rate = 22000;
    uint8_t card_type = CARD_SB_PRO_STEREO;
    uint8_t timer_source = 0;  // bit 0: 0 = CMOS clock (IRQ 8), 1 = PIT (IRQ 0)
    uint8_t start_order = 0;
    uint8_t restart_order = 0x80;
    uint8_t output_flags = 0x01;  // bit 1 holds the output silent
    uint8_t master_volume = 100;
    uint8_t music_volume = 100;
    uint8_t extra_volume = 100;
};
#pragma pack(pop)
static_assert(sizeof(SoundConfig) == 14, "the record is 14 bytes in memory");

// The first five positions of every player's entry table, in this order.
struct PlayerEntryTable {
    void (*player_init)(uint16_t guard, const SoundConfig* config);
    bool (*player_load)(const char* file_name);
    bool (*player_start)();
    void (*player_stop)();
    void (*player_release)();
};

}  // namespace launcher
