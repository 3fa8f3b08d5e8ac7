#include "module/playback.h"

namespace module {

Playback mix_playback;

}  // namespace module
