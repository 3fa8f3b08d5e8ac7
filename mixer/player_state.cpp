#include "mixer/player_state.h"

namespace mixer {

MixPlayer mix_player;

}  // namespace mixer
