#include "launcher/launcher.h"

#if defined(LAUNCHER_HAS_MIX_PLAYER)
#include "mixer/mix_player.h"
#include "mixer/player_state.h"
#include "module/playback.h"
#endif
#if defined(LAUNCHER_HAS_GUS_PLAYER)
#include "ultrasound/gus_entries.h"
#include "ultrasound/gus_player.h"
#endif

namespace launcher {

// The Sound Blaster choices play through the mixing player, the UltraSound choice through
// the UltraSound player. A build without a player leaves its choice to the fallback timer.
const PlayerEntryTable* player_for(const LauncherState& state) {
    if (state.use_gus) {
#if defined(LAUNCHER_HAS_GUS_PLAYER)
        return &ultrasound::gus_player_entries();
#else
        return nullptr;
#endif
    }
#if defined(LAUNCHER_HAS_MIX_PLAYER)
    return &mixer::mix_player_entries();
#else
    return nullptr;
#endif
}

// The players' state blocks as the program file holds them: a host executable that runs the
// launcher more than once (tests do) starts every run from the image's own values.
void load_player_images() {
#if defined(LAUNCHER_HAS_MIX_PLAYER)
    mixer::mix_player = mixer::MixPlayer{};
    module::mix_playback = module::Playback{};
#endif
#if defined(LAUNCHER_HAS_GUS_PLAYER)
    ultrasound::gus_player = ultrasound::GusPlayer{};
#endif
}

}  // namespace launcher
