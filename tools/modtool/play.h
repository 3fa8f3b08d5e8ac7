// modtool play: modules through the speakers, one after the other, through the chosen player
// on its emulated card, with the host's own sound device (the one the window plays through).
#pragma once

#include <iosfwd>

#include "tools/modtool/modtool.h"

namespace modtool {

int modtool_play(const PlayOptions& options, std::ostream& out, std::ostream& err);

// How long a module plays until it has come round (where a render ends), from its sequencer
// alone; nullopt with a reason on err when it does not load.
std::optional<double> song_seconds(const std::string& file, Card card, std::ostream& err);

}  // namespace modtool
