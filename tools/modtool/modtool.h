// The module tool's subcommands. Each takes the words after the subcommand's name and writes
// its results to out and its complaints to err; the result is the process exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace modtool {

using Arguments = std::vector<std::string>;

// modtool info FILE: the module as the mixing player's loader holds it.
int modtool_info(const Arguments& args, std::ostream& out, std::ostream& err);

// modtool trace FILE [--ticks N]: the player's start-up and N sequencer ticks, one
// tab-separated line per tick (by default until the song wraps or ends, at most 100,000).
int modtool_trace(const Arguments& args, std::ostream& out, std::ostream& err);

struct Subcommand {
    const char* name;
    const char* usage;
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

}  // namespace modtool
