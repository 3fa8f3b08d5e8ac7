// The pattern sequencer: once per tick it reads a new row or carries on the running effects,
// and leaves in every channel's voice the sample, position, loop bounds and pitch, and in the
// channel its output volume.
#pragma once

#include <cstdint>

#include "mixer/playback.h"
#include "module/replay.h"

namespace mixer {

// The song part of the player's start: tempo 125 with the accumulator at 0, the song state at
// its start values at order position start_order, every channel and voice cleared.
void song_start(Playback& p, uint8_t start_order);

// One tick. Inert while the player is ended or held, apart from a due position advance.
// Does nothing while no module is loaded.
void sequencer_tick(Playback& p);

}  // namespace mixer
