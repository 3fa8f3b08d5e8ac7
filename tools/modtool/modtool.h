// The module tool's commands, each on options already parsed (command_line.h). Each writes its
// results to out and its complaints to err; the result is the process exit status.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace modtool {

using Arguments = std::vector<std::string>;

// Exit statuses.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FILE = 1;          // a file cannot be read, loaded or written
inline constexpr int EXIT_COMMAND_LINE = 2;  // an unusable command line
inline constexpr int EXIT_NO_AUDIO = 3;      // play: no sound device
inline constexpr int EXIT_STOPPED = 130;     // play: ended by Ctrl-C (128 + SIGINT)

// A trace without a count stops here at the latest.
inline constexpr uint32_t TRACE_TICKS_MAX = 100000;

enum class Card : uint8_t { SBPRO, SB, GUS };
const char* card_name(Card card);

enum class Verbosity : uint8_t { QUIET, NORMAL, VERBOSE };

struct TraceOptions {
    std::string file;
    Card card = Card::SBPRO;
    std::optional<uint32_t> ticks;  // without it: until the song comes round
};

struct PlayOptions {
    std::vector<std::string> files;
    Card card = Card::SBPRO;
    uint16_t dsp_version = 0x0302;
    uint16_t mix_rate = 22000;
    bool loop = false;
    Verbosity verbosity = Verbosity::NORMAL;
};

// modtool info FILE: the module as the mixing player's loader holds it.
int modtool_info(const std::string& file, std::ostream& out, std::ostream& err);

// modtool trace FILE: the player's start-up and its sequencer tick by tick, one tab-separated
// line per tick; without a count of ticks until the song comes round, where a render ends.
int modtool_trace(const TraceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace modtool
