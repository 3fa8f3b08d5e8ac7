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

// For a process that plays one input after another: each machine's large zeroed blocks (its
// memory, the port table, the card's sample memory) are kept for the next input's machine,
// which clears pages already mapped instead of mapping fresh ones.
void keep_freed_blocks();

// From now on each run also sums up what it left: the mixing player's output, the machine's
// time, interrupts, memory and the card's sample memory (costly; for tests).
void digest_runs();
uint64_t last_run_digest();

}  // namespace fuzzing
