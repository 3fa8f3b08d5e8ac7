// Loading a host file through the virtual PC's DOS into the program's playback state.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "mixer/playback.h"

namespace modtool {

// Why `file` cannot be read as a module, in a few words ("no such file", "is a directory",
// "is a FIFO", "is a device", ...); empty for a regular file.
std::string not_a_module_file(const std::string& file);

// Looks at `file` (a MOD file at all?), then runs `use` on a fresh machine whose drive holds
// it under `dos_name`. A file that is not a module gets a one-line reason on err and 1.
int with_module_on_fresh_pc(const std::string& file, std::ostream& err,
                            const std::function<int(const char* dos_name)>& use);

// Loads `file` on a fresh machine into mix_playback and runs `use` while the machine (and so
// the module's memory) lives. A file that does not load gets a one-line reason on err and
// the result 1.
int with_loaded_module(const std::string& file, std::ostream& err,
                       const std::function<int(mixer::Playback&)>& use);

}  // namespace modtool
