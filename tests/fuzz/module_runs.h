// One module file, loaded and played on a fresh machine by each player: the bytes go into the
// drive and a program run loads and plays them, so every input meets the loader, the sequencer
// and the output exactly as a user's file would. The fuzz targets feed these arbitrary bytes;
// the tests feed them the seeds and every input a fuzzing run has found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Each returns whether the player took the file; either way nothing may go wrong.
// Mixing player: loader, sequencer and the mono and stereo mixer.
bool play_with_mixing_player(const uint8_t* data, size_t size);
// UltraSound player: loader with the upload into the emulated card, sequencer and the timer's
// stages that write the card's voices.
bool play_with_ultrasound_player(const uint8_t* data, size_t size);

}  // namespace fuzzing
