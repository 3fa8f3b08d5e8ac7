// One fuzz input as a module file on a fresh machine: the bytes go into the drive and a
// program run loads and plays them, so every input meets the loader, the sequencer and the
// output exactly as a user's file would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/testing/machine_fixture.h"

namespace fuzzing {

inline constexpr const char* MODULE_NAME = "fuzz.mod";
// Ticks played after a successful load: enough for several rows at any speed.
inline constexpr int TICKS_PLAYED = 400;

// The input of the run under way, for the program entry (which takes no arguments).
inline std::vector<uint8_t> input;

inline void run_on_fresh_machine(const uint8_t* data, size_t size, void (*entry)()) {
    input.assign(data, data + size);
    pc::testing::MachineFixture f;
    f.drive().write(MODULE_NAME, input);
    f.run(entry);
}

}  // namespace fuzzing
