// MixPlayer: the module player for the Sound Blaster (mono) and Sound Blaster Pro (stereo),
// reached through its table of nine entries. The first five are the entries every player
// offers the launcher, at the same positions.
#pragma once

#include <cstdint>

#include "common/player_contract.h"

namespace mixer {

struct PlayerPosition {
    uint8_t row;             // the next row to be read
    uint8_t order_position;  // the order position it belongs to
};

struct MixPlayerEntryTable : launcher::PlayerEntryTable {
    PlayerPosition (*player_get_position)();
    void (*player_set_volumes)(uint8_t master, uint8_t music, uint8_t extra);
    void (*player_silence)();
    bool (*player_reset_card)();
};

const MixPlayerEntryTable& mix_player_entries();

// The entries themselves, in table order.
void player_init(uint16_t guard, const launcher::SoundConfig* config);
bool player_load(const char* file_name);
bool player_start();
void player_stop();
void player_release();
PlayerPosition player_get_position();
void player_set_volumes(uint8_t master, uint8_t music, uint8_t extra);
// Entry 7, player_silence, is in sb_output.h; entry 8 is dsp_reset under its entry name.
bool player_reset_card();

}  // namespace mixer
