// GusPlayer's entries: the fourteen operations the launcher (positions 0 to 4) and other
// callers reach by position, and the dispatch entry that selects one by number.
#pragma once

#include <cstdint>

#include "common/player_contract.h"

namespace ultrasound {

struct PlayerPosition {
    uint8_t order_position;  // FFh before the first pattern has started
    uint8_t row;             // the row the next row tick reads
};

struct PlayerVolumes {
    uint8_t master, music, extra;
};

void player_init(uint16_t guard, const launcher::SoundConfig* config);
bool player_load(const char* file_name);
void player_start();
void player_stop();
void player_release();
PlayerPosition player_get_position();
PlayerVolumes player_get_volumes();
void player_set_volumes(uint8_t master, uint8_t music, uint8_t extra);
void player_set_restart(uint8_t order_position);
void player_set_position(uint8_t order_position);
uint8_t player_get_flags();
uint8_t player_set_flags(uint8_t flags);
void player_silence();
void player_reset_card();

// The table in entry order; the index of a field is its position.
struct GusEntryTable {
    void (*player_init)(uint16_t guard, const launcher::SoundConfig* config);
    bool (*player_load)(const char* file_name);
    void (*player_start)();
    void (*player_stop)();
    void (*player_release)();
    PlayerPosition (*player_get_position)();
    PlayerVolumes (*player_get_volumes)();
    void (*player_set_volumes)(uint8_t master, uint8_t music, uint8_t extra);
    void (*player_set_restart)(uint8_t order_position);
    void (*player_set_position)(uint8_t order_position);
    uint8_t (*player_get_flags)();
    uint8_t (*player_set_flags)(uint8_t flags);
    void (*player_silence)();
    void (*player_reset_card)();
};
inline constexpr uint8_t GUS_ENTRY_COUNT = 14;

const GusEntryTable& gus_entries();

// The first five positions as the launcher's contract has them (player_start reports success).
const launcher::PlayerEntryTable& gus_player_entries();

// One call through player_dispatch: the function number (1 to 14 = entry 0 to 13), the
// arguments the entry takes, and what it hands back.
struct PlayerCall {
    uint8_t function = 0;
    uint16_t guard = 0;
    const launcher::SoundConfig* config = nullptr;
    const char* file_name = nullptr;
    uint8_t arg[3] = {};     // volumes, or the one order position or flags byte in arg[0]
    uint8_t result[3] = {};  // position (order, row), volumes, or the flags byte in result[0]
};

// Calls entry function - 1; returns 1 when that entry reported failure, 0 otherwise. Function
// numbers 0 and above 14 call nothing and return 1.
uint8_t player_dispatch(PlayerCall& call);

}  // namespace ultrasound
