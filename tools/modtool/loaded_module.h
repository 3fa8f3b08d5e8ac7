// Loading a host file through the virtual PC's DOS into the program's playback state.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "mixer/playback.h"

namespace modtool {

using namespace mixer;

// Why `file` cannot be read as a module, in a few words ("no such file", "is a directory",
// "is a FIFO", "is a device", ...); empty for a regular file.
std::string not_a_module_file(const std::string& file);

// Loads `file` on a fresh machine into mix_playback and runs `use` while the machine (and so
// the module's memory) lives. A file that does not load gets a one-line reason on err and
// the result 1.
int with_loaded_module(const std::string& file, std::ostream& err,
                       const std::function<int(Playback&)>& use);

}  // namespace modtool
