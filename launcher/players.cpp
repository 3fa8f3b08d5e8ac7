#include "launcher/launcher.h"
#include "mixer/mix_player.h"
#include "mixer/player_state.h"
#include "mixer/playback.h"
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"

namespace launcher {

// The Sound Blaster choices play through the mixing player, the UltraSound choice through
// the UltraSound player.
const PlayerEntryTable* player_for(const LauncherState& state) {
    if (state.use_gus) return &ultrasound::gus_player_entries();
    return &mixer::mix_player_entries();
}

// The players' state blocks as the program file holds them: a host executable that runs the
// launcher more than once (tests do) starts every run from the image's own values.
void load_player_images() {
    mixer::mix_player = mixer::MixPlayer{};
    mixer::mix_playback = mixer::Playback{};
    ultrasound::gus_player = ultrasound::GusPlayer{};
}

}  // namespace launcher
