// The module loader: reads a MOD file front to back through DOS into the in-memory form of
// LoadedModule (sample records, the sample block, the store of distinct channel columns with
// note codes, and the per-channel maps from order position to column).
#pragma once

#include <cstdint>
#include <string>

#include "mixer/playback.h"

namespace mixer {

using module::READ_AHEAD_BYTES;
using module::SCRATCH_BYTES;
inline constexpr uint16_t PARAGRAPH_BYTES = 16;

// Reserves a block of the caller's own at the moment the loader reserves its blocks, after the
// file has been opened and before the column store (the mixing player's output buffer goes
// there). Returns false when the block cannot be had; the load then fails.
using ReserveOwnBlock = bool (*)();

// Loads `file_name` (a plain DOS name) into m. Every failure closes the file first; the blocks
// reserved up to the failure stay held until release_module. Call release_module before
// loading into the same record again.
bool load_module(LoadedModule& m, const char* file_name,
                 ReserveOwnBlock reserve_own_block = nullptr);

// Gives back the sample block and the column store (and a scratch area that a failed load
// left behind). Does nothing for blocks that are not held.
void release_module(LoadedModule& m);

// One line saying why a load failed, for tools.
std::string load_failure_text(const LoadedModule& m);

}  // namespace mixer
