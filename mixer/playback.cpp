#include "mixer/playback.h"

namespace mixer {

Playback mix_playback;

}  // namespace mixer
