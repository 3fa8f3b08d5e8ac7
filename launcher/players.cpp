#include "launcher/launcher.h"

#if defined(LAUNCHER_HAS_MIX_PLAYER)
#include "mixer/mix_player.h"
#endif

namespace launcher {

// The Sound Blaster choices play through the mixing player. The UltraSound player is not
// part of this build yet: its choice keeps the menu's answers and runs the show on the
// fallback timer, without music.
const PlayerEntryTable* player_for(const LauncherState& state) {
    if (state.use_gus) return nullptr;
#if defined(LAUNCHER_HAS_MIX_PLAYER)
    return &mixer::mix_player_entries();
#else
    return nullptr;
#endif
}

}  // namespace launcher
