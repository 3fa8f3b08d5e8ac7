// The launcher program: prepare the machine, unpack the files vexora needs, ask for the sound
// device, start the music (or the fallback timer), run vexora, then undo everything.
#pragma once

#include <cstdint>

#include "common/player_contract.h"
#include "platform/program/pc.h"

namespace launcher {

// Paragraphs the launcher keeps of its memory block: its image plus a small margin.
inline constexpr uint16_t MEMORY_KEEP_PARAGRAPHS = 5625;

#pragma pack(push, 1)
// The record is followed in memory by the module file's name.
struct ConfigBlock {
    SoundConfig config;
    char module_name[9] = {'o', 'r', 'b', 'e', '.', '$', '$', '$', 0};
};
#pragma pack(pop)

struct LauncherState {
    uint8_t sound_enabled = 1;
    uint8_t use_gus = 0;
    uint16_t saved_psp = 0;
    pc::FarPtr saved_timer_vector = 0;
    ConfigBlock block;
};

// The menu of four screens; writes sound_enabled, use_gus and the menu's fields.
void sound_menu(LauncherState& state);

// The whole run sequence; ends with DOS terminate, exit code 0.
void run_launcher(LauncherState& state);

// The program's entry as the host starts it, on the program's one state block.
void launcher_main();

// The player the menu's answer selects; players that are not built yet leave the choice
// to the fallback timer (nullptr).
const PlayerEntryTable* player_for(const LauncherState& state);

// Resets the players' state blocks to the values of the program image.
void load_player_images();

// How the module file came out of write_file.
struct ModuleWrite {
    bool created = false;
    bool whole = false;  // every byte reached the file
    uint16_t error = 0;  // DOS error of the create
};
// Init, load and start of the chosen player. When the load or the start fails the player is
// released, the machine is told why, and the result is false: the caller paces the show
// with the fallback timer instead.
bool start_music(LauncherState& state, const PlayerEntryTable& player, const ModuleWrite& written);

// No-sound pacing: the PIT at the fallback rate drives the shared clock.
void install_fallback_timer(LauncherState& state);
void remove_fallback_timer(LauncherState& state);
void fallback_timer_handler();
void reset_fallback_timer();  // the writer's pair back to its image values

}  // namespace launcher
