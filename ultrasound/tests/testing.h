// Shared pieces of the UltraSound player's tests: a machine with the card at 240h, a program
// run on it with a small memory block (so the player can reserve its own), module files made
// in code, and the card's memory and voices read through its ports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/player_contract.h"
#include "module/testing/module_builder.h"
#include "platform/sound/gf1/gf1.h"
#include "platform/testing/machine_fixture.h"
#include "ultrasound/gus_player.h"

namespace ultrasound::testing {

using module::testing::FileCell;
using module::testing::ModuleSpec;
using pc::testing::MachineFixture;

inline constexpr uint16_t CARD_PORT = pc::DEFAULT_GUS_PORT;
inline constexpr const char* MODULE_NAME = "test.mod";

// Runs `body` as a program on the fixture's machine, its own block shrunk to 4 KB.
void run_program(MachineFixture& f, const std::function<void()>& body);

// The record the launcher would pass, pointed at the machine's card.
launcher::SoundConfig config_for_card(uint8_t dma_channel, uint8_t timer_source = 0);

// A player record whose card is the machine's, uploading by port writes (or DMA).
GusPlayer player_for_card(uint8_t dma_channel = 0);

// Writes the module into the drive and loads it into p (inside a program run).
bool load(MachineFixture& f, GusPlayer& p, const ModuleSpec& spec);

// Card memory, voice registers and positions through the ports.
uint8_t peek_dram(uint32_t address);
uint8_t voice_register8(uint8_t voice, uint8_t reg);
uint16_t voice_register16(uint8_t voice, uint8_t reg);
uint32_t voice_address(uint8_t voice);  // current position, whole samples

// The period of note `index` in finetune row `finetune`, and its frequency value as the card
// wants it (q / 24 rounded, q = 3,579,364 / period).
uint16_t period(uint8_t finetune, uint8_t index);
uint16_t frequency_of(uint16_t period);

// Busy-waits on a harmless port for the given virtual time.
void spend(double seconds);

}  // namespace ultrasound::testing
