// The machine's own command-line options (not the show's): how the virtual PC is shown, fed
// and recorded. Everything after "--" is the DOS command tail and is passed on untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/video_options.h"
#include "platform/firmware/scancodes.h"
#include "platform/machine/virtual_time.h"

namespace pc {

// A key pressed at a virtual time and released KEY_HOLD later.
struct TimedKey {
    VirtualTime at;
    KeyStroke key;
};

struct TimedScreenshot {
    VirtualTime at;
    std::filesystem::path file;
};

inline constexpr VirtualTime KEY_HOLD = 200 * PS_PER_MS;
inline constexpr int MAX_SCALE = 8;
// The range of --gain, in dB.
inline constexpr double MIN_GAIN_DB = -60;
inline constexpr double MAX_GAIN_DB = 40;
// The range of --loudness, in LUFS.
inline constexpr double MIN_LOUDNESS_LUFS = -70;
inline constexpr double MAX_LOUDNESS_LUFS = 0;
// The longest animated PNG, in seconds: it holds every frame whole, so it is meant for a few.
inline constexpr int MAX_APNG_SECONDS = 30;
// The largest --video-size.
inline constexpr int MAX_VIDEO_WIDTH = 7680;
inline constexpr int MAX_VIDEO_HEIGHT = 4320;

// How much the host says on stderr: errors always; the machine's notes and the progress line
// unless quiet; verbose adds where it runs from and the --stats figures.
enum class Verbosity { QUIET, NORMAL, VERBOSE };

struct HostOptions {
    bool headless = false;
    std::vector<KeyStroke> typed_ahead;        // --keys, in order
    std::vector<TimedKey> timed_keys;          // --key-at, sorted by time
    std::vector<TimedScreenshot> screenshots;  // --screenshot, sorted by time
    std::filesystem::path drive;               // --drive; empty: a private drive for the run
    int scale = 1;                             // the window is 640*scale x 480*scale
    bool fullscreen = false;
    std::optional<std::filesystem::path> wav;    // --wav
    std::optional<std::filesystem::path> video;  // --video
    VideoOptions video_options;                  // --video-fps, --video-size, --video-quality
    double gain_db = 0;                          // --gain, for every sound the host puts out
    std::optional<VirtualTime> video_from;       // --video-from: the clip's start
    std::optional<VirtualTime> video_to;         // --video-to: its end, where the run ends
    std::optional<double> loudness;              // --loudness: LUFS for --video and --wav
    bool screenshots_4_3 = false;                // --aspect 4:3
    uint16_t sb_dsp_version = 0x0302;            // major << 8 | minor, 0 = no card
    bool stats = false;                          // --stats: a summary line at the end
    bool skip_steady_polls = true;               // --no-poll-skip turns it off
    std::optional<VirtualTime> start_at;         // --start-at: the window starts there
    std::optional<VirtualTime> pause_at;         // --pause-at: and stands still there
    std::filesystem::path shot_dir = ".";        // --shot-dir: the window keys' files
    std::optional<VirtualTime> until;            // --until: the virtual instant the run ends
    Verbosity verbosity = Verbosity::NORMAL;      // -q, -v
    bool help = false;
    bool version = false;
    std::string command_tail;  // after "--", joined by single spaces

    // Where the run ends by itself: --until, or the end of the clip when that comes first.
    std::optional<VirtualTime> run_end() const;
};

struct OptionsResult {
    std::optional<HostOptions> options;  // empty when the command line cannot be used
    std::string error;                   // one line naming the option at fault
};

// argv[0] is the program's name and is skipped. Files and directories named by the options
// are checked here, so that a bad one stops the run before the machine starts.
OptionsResult parse_host_options(const std::vector<std::string>& arguments);
OptionsResult parse_host_options(int argc, const char* const* argv);

// The --help text: `summary` (one line on what the program is), then a line for each option.
std::string host_usage(std::string_view program_name, std::string_view summary = "");

// The keys of a --keys string: each character a key, with the escapes \e (Esc), \r and \n
// (Enter), \t (Tab), \b (Backspace) and \\ (a backslash). Empty with `error` set when a
// character has no key or an escape is unknown.
std::optional<std::vector<KeyStroke>> parse_typed_keys(std::string_view text, std::string& error);

// A key name of --key-at: the machine's key names (esc, enter, space, tab, backspace or one
// character), or up, down, left, right, f1 ... f10.
std::optional<KeyStroke> parse_key_name(std::string_view name);

// A non-negative decimal number of seconds ("5", "2.25", at most twelve decimals) as
// virtual time, exact to the picosecond.
std::optional<VirtualTime> parse_seconds(std::string_view text);

// A decibel figure: an optional sign, digits, an optional fraction ("6", "-3.5", "+12").
std::optional<double> parse_decibels(std::string_view text);

// "1440x1080" -> {1440, 1080}; both even, from 16 to the largest video size.
std::optional<std::pair<int, int>> parse_video_size(std::string_view text);

// "3.02" -> 0x0302, "4.05" -> 0x0405: major 1 to 4, two digits of minor version.
std::optional<uint16_t> parse_dsp_version(std::string_view text);

}  // namespace pc
