// modtool's command line: the commands, their options (--option=value and --option value
// alike), -q/--quiet and -v/--verbose anywhere, and the nearest real option for a misspelt
// one. Parsing is apart from running so that tests can look at what a line means.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/modtool/modtool.h"
#include "tools/modtool/render_mix.h"

namespace modtool {

struct CommandLine {
    std::string command;  // "info", "trace", "render", "play"; empty with --help or --version
    bool help = false;
    bool version = false;
    Verbosity verbosity = Verbosity::NORMAL;
    std::string info_file;
    TraceOptions trace;
    mixer::RenderOptions render;
    bool render_wav_given = false;
    PlayOptions play;
};

// The meaning of the words after "modtool", or a complaint on err (and nullopt: exit 2).
std::optional<CommandLine> parse_command_line(const Arguments& args, std::ostream& err);

// The whole tool: parses, runs the command, returns the exit status.
int modtool_main(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace modtool
