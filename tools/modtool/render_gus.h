// modtool render --card gus: plays a module through GusPlayer on the emulated UltraSound,
// headless and as fast as the host allows, into the same 48 kHz 16-bit stereo WAV file as the
// mixing player's render, with the same options (but --dsp and --rate, which are the Sound
// Blaster's).
#pragma once

#include "tools/modtool/render_mix.h"

namespace ultrasound {

// The card's place on the rendering machine, and the same in the player's settings.
inline constexpr uint16_t RENDER_CARD_PORT = 0x240;
inline constexpr uint8_t RENDER_CARD_DMA = 1;

// A fresh player, told where the card is (the settings of RENDER_CARD_PORT and _DMA).
void init_gus_player_on_render_card();

mixer::RenderResult render_module_on_gus(const mixer::RenderOptions& options);

}  // namespace ultrasound
