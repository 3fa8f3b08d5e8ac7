#include "launcher/launcher.h"

#if defined(LAUNCHER_HAS_MIX_PLAYER)
#include "mixer/mix_player.h"
#endif
#if defined(LAUNCHER_HAS_GUS_PLAYER)
#include "ultrasound/gus_entries.h"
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

}  // namespace launcher
