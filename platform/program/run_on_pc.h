// Running host-side work as a program on the virtual PC, for the module tool, tests and
// benchmarks: the loader only reaches files and memory through DOS.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/machine/machine.h"

namespace pc {

// Runs body as the first program of `machine` and returns its result (or the exit code it
// terminated with). DOS hands the first program all free memory, so the program first keeps
// only its PSP, as a program that reserves blocks of its own must.
int run_as_program(Machine& machine, const std::function<int()>& body);

// The same on a fresh machine whose drive is `directory`.
int run_on_fresh_pc(const std::filesystem::path& directory, const std::function<int()>& body);

}  // namespace pc
