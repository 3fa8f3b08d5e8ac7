/*
 * Turns a command line into HostOptions or a single error line, and writes the help text from the
 * same option table. parse_host_options cuts the arguments at "--", has CLI11 collect the raw
 * values of each row, and then runs the rows' apply functions, which check one value each and
 * store it. Rules between options come after that, when every value is in place. The first problem
 * ends the parse; apply functions word it without the option's name, which parse_host_options puts
 * in front. Checking an output file touches the disk, since it tries to create a file beside it.
 */
#include "host/core/options/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include "host/core/options/command_line.h"
#include "host/core/options/option_values.h"
#include "host/core/keymap.h"
#include "host/core/viewer/keys.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

using Apply = std::function<std::string(HostOptions&, const std::string& value)>;

// A row of the option table. The table is the one place an option is named: the parser and
// the --help text are both made from it.
struct OptionSpec {
    // The long name must come last, because long_name() takes what follows the last comma, and
    // error lines and the checks between options go by that name.
    const char* name;        // "--keys", or with a short form "-q,--quiet"
    const char* value_name;  // nullptr: a switch without a value
    const char* help;
    Apply apply;              // returns an error text, empty when the value is good
    bool repeatable = false;  // REPEATABLE: each time adds a value; else a second is an error
};

constexpr bool REPEATABLE = true;

// A file the host will write: its directory must exist and take new files, and an existing
// file of that name must be writable.
std::string check_output_file(const fs::path& file) {
    // A name ending in a slash has no file name part and is refused here.
    if (file.empty() || !file.has_filename()) return "no file name given";
    fs::path directory = file.parent_path();
    // A bare "out.wav" has an empty parent path, which is_directory would not accept; it means the
    // current directory.
    if (directory.empty()) directory = ".";
    std::error_code ec;
    if (!fs::is_directory(directory, ec))
        return "directory " + in_quotes(directory.string()) + " does not exist";
    // Creating a file in a directory takes both write and search permission on it.
    if (access(directory.c_str(), W_OK | X_OK) != 0)
        return "directory " + in_quotes(directory.string()) + " cannot be written";
    if (fs::exists(file, ec)) {
        if (fs::is_directory(file, ec)) return in_quotes(file.string()) + " is a directory";
        if (access(file.c_str(), W_OK) != 0) return in_quotes(file.string()) + " cannot be written";
        // A device or a pipe is written as it is; a file goes to NAME.part first.
        if (!fs::is_regular_file(file, ec)) return "";
    }
    // What is written first is NAME.part beside it: making it is the one sure test (a name
    // too long, a file system that takes no files, such as /proc).
    fs::path part = file;
    // Appends to the whole name and keeps the extension: clip.mp4 is tried as clip.mp4.part.
    part += ".part";
    bool existed = fs::exists(part, ec);
    // Without O_TRUNC, a .part file that is already there keeps its contents.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return in_quotes(file.string()) + " cannot be written: " + std::strerror(errno);
    ::close(fd);
    // Removes the trial file just when this check made it; one that was there before stays.
    if (!existed) ::unlink(part.c_str());
    return "";
}

// SECONDS=REST, the form of the timed options.
bool split_timed(const std::string& value, VirtualTime& at, std::string& rest) {
    // Splits at the first '=', so the rest may hold another: "2.5==" is the key '=' at 2.5 s. When
    // the result is false, at and rest are unchanged.
    size_t equals = value.find('=');
    if (equals == std::string::npos) return false;
    auto seconds = parse_seconds(std::string_view(value).substr(0, equals));
    if (!seconds) return false;
    at = *seconds;
    rest = value.substr(equals + 1);
    return true;
}

std::string apply_keys(HostOptions& options, const std::string& value) {
    std::string error;
    auto keys = parse_typed_keys(value, error);
    if (!keys) return error;
    // Appends, so the keys of a second --keys are typed after those of the first.
    options.typed_ahead.insert(options.typed_ahead.end(), keys->begin(), keys->end());
    return "";
}

std::string apply_key_at(HostOptions& options, const std::string& value) {
    VirtualTime at;
    std::string name;
    if (!split_timed(value, at, name)) return "expected SECONDS=KEY, got " + in_quotes(value);
    auto key = parse_key_name(name);
    if (!key) return "no key is called " + in_quotes(name);
    // Stored in the order given; parse_host_options sorts the list by time once all values are in.
    options.timed_keys.push_back({at, *key});
    return "";
}

// The pictures are PNG whatever the name says; a name asking for another format would get a
// file that is not what it claims to be.
bool names_png(const fs::path& file) {
    // Compared in lower case, so SHOT.PNG passes as well.
    std::string extension = file.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

std::string apply_screenshot(HostOptions& options, const std::string& value) {
    VirtualTime at;
    std::string file;
    if (!split_timed(value, at, file)) return "expected SECONDS=FILE.png, got " + in_quotes(value);
    if (std::string problem = check_output_file(file); !problem.empty()) return problem;
    // A device or pipe needs the ending too; the exception that apply_wav makes for them does not
    // exist here.
    if (!names_png(file))
        return in_quotes(file) + ": screenshots are PNG files; give the name a .png ending";
    options.screenshots.push_back({at, file});
    return "";
}

std::string apply_drive(HostOptions& options, const std::string& value) {
    std::error_code ec;
    // The overload with an error code does not throw: a path that cannot be examined counts as no
    // directory and gets the same message.
    if (value.empty() || !fs::is_directory(value, ec))
        return in_quotes(value) + " is not a directory";
    // The run must be able to list the folder, create and delete files in it, and reach them,
    // which takes all three permissions.
    if (access(value.c_str(), R_OK | W_OK | X_OK) != 0)
        return in_quotes(value) + " cannot be read and written";
    options.drive = value;
    return "";
}

std::string apply_scale(HostOptions& options, const std::string& value) {
    int scale = 0;
    // from_chars accepts neither a leading '+' nor spaces, and the test of end refuses "2x", where
    // it stops after the 2.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
    if (ec != std::errc() || end != value.data() + value.size() || scale < 1 || scale > MAX_SCALE)
        return in_quotes(value) + " is not a whole number from 1 to " + std::to_string(MAX_SCALE);
    options.scale = scale;
    return "";
}

std::string apply_wav(HostOptions& options, const std::string& value) {
    if (std::string problem = check_output_file(value); !problem.empty()) return problem;
    std::string extension = fs::path(value).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The file is a WAV whatever its name; a name that says otherwise would mislead.
    std::error_code ec;
    // A name such as that of a named pipe is accepted without the .wav ending, since there is no
    // new file that the name could mislabel.
    const bool device_or_pipe = fs::exists(value, ec) && !fs::is_regular_file(value, ec);
    if (extension != ".wav" && !device_or_pipe)
        return "the file name must end in .wav, got " + in_quotes(value);
    options.wav = value;
    return "";
}

std::string apply_video(HostOptions& options, const std::string& value) {
    if (std::string problem = check_output_file(value); !problem.empty()) return problem;
    if (!video_container_of(value))
        return "the file name must end in .mp4, .mkv, .webm or .apng, got " + in_quotes(value);
    options.video = value;
    return "";
}

std::string apply_loudness(HostOptions& options, const std::string& value) {
    // A loudness has the same form as decibels: an optional sign, digits and at most one fraction,
    // as in -14 or -16.5.
    auto lufs = parse_decibels(value);
    if (!lufs || *lufs < MIN_LOUDNESS_LUFS || *lufs > MAX_LOUDNESS_LUFS)
        return in_quotes(value) + " is not a loudness in LUFS from " +
               std::to_string(int(MIN_LOUDNESS_LUFS)) + " to " +
               std::to_string(int(MAX_LOUDNESS_LUFS));
    options.loudness = *lufs;
    return "";
}

// The clip's options, checked against each other and what they apply to; "" when they fit.
std::string check_clip(const HostOptions& options) {
    // The order of the checks decides which message a command line with several mistakes gets:
    // first options with nothing to apply to, then the need for --headless, then the times against
    // each other.
    bool clip = options.video_from || options.video_to;
    if (clip && !options.video && !options.wav)
        return std::string(options.video_from ? "--video-from" : "--video-to") +
               ": no --video or --wav to apply to";
    if (options.loudness && !options.video && !options.wav)
        return "--loudness: no --video or --wav to apply to";
    if ((clip || options.loudness) && !options.headless)
        return std::string(options.video_from  ? "--video-from"
                           : options.video_to  ? "--video-to"
                                               : "--loudness") +
               ": only with --headless (the window starts later with --start-at)";
    // Compares the value, not whether --gain was given, so --gain 0 together with --loudness is
    // accepted.
    if (options.loudness && options.gain_db != 0)
        return "--loudness: cannot be combined with --gain (it chooses the gain itself)";
    // Without --video-from the clip starts at power-on, time 0.
    VirtualTime from = options.video_from.value_or(0);
    if (options.video_to) {
        // This must come before the frame comparison: an end at or before the start gets the
        // plainer message, and what is left for the next test is a clip so short that both ends
        // fall within one picture.
        if (*options.video_to <= from) return "--video-to: not after --video-from";
        // The clip holds the monitor's frames from the one being scanned at its start to the
        // one before that being scanned at its end.
        if (monitor_frame_at(*options.video_to) <= monitor_frame_at(from))
            return "--video-to: the clip holds no picture (a picture lasts 14.27 ms)";
    }
    // A run that ends at or before the clip's start would record nothing.
    if (options.until && options.video_from && *options.until <= from)
        return "--video-from: not before --until";
    if (options.video && video_container_of(*options.video) == VideoContainer::APNG) {
        if (!options.headless)
            return "--video: an animated PNG only with --headless and a clip of at most " +
                   std::to_string(MAX_APNG_SECONDS) + " s";
        // Settings are compared with their defaults, so giving the default size or quality
        // explicitly is accepted. The frame rate is not part of the test and may be chosen freely.
        if (options.video_options.width != VideoOptions{}.width ||
            options.video_options.height != VideoOptions{}.height ||
            options.video_options.quality != VideoOptions{}.quality)
            return "--video: an animated PNG keeps the screen's own size and every pixel; no "
                   "--video-size or --video-quality";
        // The length counts from the clip's start to the earlier of --until and --video-to: from
        // 10 s to 45 s is 35 s and is refused. With neither option the end is not known here and
        // the length is not tested.
        std::optional<VirtualTime> end = options.run_end();
        if (end && *end - std::min(*end, from) > VirtualTime(MAX_APNG_SECONDS) * PS_PER_SECOND)
            return "--video: an animated PNG holds at most " + std::to_string(MAX_APNG_SECONDS) +
                   " s; choose a shorter clip with --video-from and --video-to";
    }
    return "";
}

std::string apply_video_fps(HostOptions& options, const std::string& value) {
    // The rates are matched as text, so "60.0" is refused although its value would be the same.
    static const std::pair<const char*, int> RATES[] = {
        {"native", VideoOptions::NATIVE}, {"60", 60}, {"50", 50}, {"30", 30}};
    for (const auto& [name, fps] : RATES)
        if (value == name) {
            options.video_options.fps = fps;
            return "";
        }
    return in_quotes(value) + " is not one of native, 60, 50, 30";
}

std::string apply_video_size(HostOptions& options, const std::string& value) {
    auto size = parse_video_size(value);
    if (!size)
        return in_quotes(value) + " is not WIDTHxHEIGHT in even numbers from 16 to " +
               std::to_string(MAX_VIDEO_WIDTH) + "x" + std::to_string(MAX_VIDEO_HEIGHT);
    // Both numbers are stored together after the whole value has passed, so a bad height never
    // leaves a new width behind.
    options.video_options.width = size->first;
    options.video_options.height = size->second;
    return "";
}

std::string apply_video_quality(HostOptions& options, const std::string& value) {
    int quality = -1;
    // Reads like apply_scale: the whole text must be a number, and an empty one sets ec. 0 is a
    // valid quality, the lossless end of the range.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), quality);
    if (ec != std::errc() || end != value.data() + value.size() || quality < 0 || quality > 51)
        return in_quotes(value) + " is not a whole number from 0 to 51";
    options.video_options.quality = quality;
    return "";
}

std::string apply_gain(HostOptions& options, const std::string& value) {
    auto gain = parse_decibels(value);
    // The limits are shown in the message as whole numbers through int(), so a limit with a
    // fraction would be reported wrongly.
    if (!gain || *gain < MIN_GAIN_DB || *gain > MAX_GAIN_DB)
        return in_quotes(value) + " is not a number of dB from " +
               std::to_string(int(MIN_GAIN_DB)) + " to +" + std::to_string(int(MAX_GAIN_DB));
    options.gain_db = *gain;
    return "";
}

std::string apply_aspect(HostOptions& options, const std::string& value) {
    if (value == "4:3")
        options.screenshots_4_3 = true;
    else if (value == "native")
        options.screenshots_4_3 = false;
    else
        return in_quotes(value) + " is not 4:3 or native";
    return "";
}

// Shared by the options that hold a single time; the lambdas in the table choose the field. The
// field stays as it was when the text is no time.
std::string apply_time(std::optional<VirtualTime>& field, const std::string& value) {
    auto at = parse_seconds(value);
    if (!at) return in_quotes(value) + " is not a number of seconds";
    field = *at;
    return "";
}

// A folder that does not exist yet is made when the first file goes there; the nearest one
// that does exist must take new folders then.
std::string apply_shot_dir(HostOptions& options, const std::string& value) {
    std::error_code ec;
    if (value.empty()) return "'' is not a directory";
    // Made absolute first, so that a relative name has parents to climb through up to the root.
    fs::path existing = fs::absolute(value, ec);
    // Climbs to the nearest path that exists: for /home/me/a/b with just /home/me present, it
    // stops at /home/me. The root is its own parent, which is what the last condition tests;
    // without it the loop might never end.
    while (!fs::exists(existing, ec) && existing.has_parent_path() &&
           existing.parent_path() != existing)
        existing = existing.parent_path();
    // What was found may be a file in the middle of the path; the message names that file and not
    // the folder asked for.
    if (!fs::is_directory(existing, ec)) return in_quotes(existing.string()) + " is not a directory";
    if (access(existing.c_str(), W_OK | X_OK) != 0)
        return in_quotes(existing.string()) + " cannot be written";
    options.shot_dir = value;
    return "";
}

std::string apply_sb_dsp(HostOptions& options, const std::string& value) {
    auto version = parse_dsp_version(value);
    if (!version) return in_quotes(value) + " is not a DSP version like 3.02 or 4.05";
    options.sb_dsp_version = *version;
    return "";
}

// Built at the first call and kept until the program ends, so pointers to its rows stay valid;
// parse_host_options holds such pointers. The order of the rows is both the order of the help text
// and the order in which values are applied, whatever their order on the command line.
const std::vector<OptionSpec>& option_table() {
    static const std::vector<OptionSpec> table = {
        {"--headless", nullptr,
         "no window and no sound device; virtual time runs as fast as the host can",
         [](HostOptions& o, const std::string&) {
             o.headless = true;
             return std::string();
         }},
        {"--keys", "STRING",
         "keys typed ahead at power-on, one per character; \\e Esc, \\r or \\n Enter, "
         "\\t Tab, \\b Backspace, \\\\ a backslash",
         apply_keys, REPEATABLE},
        {"--key-at", "SECONDS=KEY",
         "press KEY at that virtual time and release it 200 ms later (repeatable); KEY is esc, "
         "enter, space, tab, backspace, up, down, left, right, f1..f10 or one character",
         apply_key_at, REPEATABLE},
        {"--screenshot", "SECONDS=FILE.png",
         "save the last picture the monitor showed by that virtual time as a PNG (repeatable)",
         apply_screenshot, REPEATABLE},
        {"--drive", "DIR",
         "the DOS current directory, where the show writes and deletes its files (default: a "
         "new temporary folder for the run, removed after it)",
         apply_drive},
        {"--scale", "N", "window of 640N x 480N pixels, N from 1 to 8 (default 1)", apply_scale},
        {"--fullscreen", nullptr, "start in full screen (F11 or Alt+Enter toggles it)",
         [](HostOptions& o, const std::string&) {
             o.fullscreen = true;
             return std::string();
         }},
        {"--wav", "FILE", "record the sound as a 48 kHz 16-bit stereo WAV file", apply_wav},
        {"--video", "FILE",
         "record every picture the monitor shows and the sound: FILE.mp4 (H.264 and AAC, the "
         "index first), .mkv (H.264 and AAC), .webm (VP9 and Opus) or .apng (an animated PNG "
         "of a clip of at most 30 s, the screen's own pixels, no sound)",
         apply_video},
        {"--video-from", "SECONDS",
         "the video and the WAV start with the picture on the screen at that virtual time; the "
         "run goes there as fast as it can, unrecorded (with --headless)",
         [](HostOptions& o, const std::string& v) { return apply_time(o.video_from, v); }},
        {"--video-to", "SECONDS",
         "the video and the WAV end at that virtual time, and so does the run (with --headless)",
         [](HostOptions& o, const std::string& v) { return apply_time(o.video_to, v); }},
        {"--loudness", "LUFS",
         "bring the sound of --video and --wav to that integrated loudness (EBU R128), -70 to "
         "0, with its true peak at most -1 dBTP: a first run measures, the second records "
         "(with --headless; -14 for video sites)",
         apply_loudness},
        {"--video-fps", "RATE",
         "native (the monitor's 70.086 Hz), 60, 50 or 30: at a fixed rate each video frame is "
         "the picture on the screen at that instant (default native)",
         apply_video_fps},
        {"--video-size", "WxH",
         "the video's size; pictures are enlarged by whole numbers, then brought to the size "
         "(default 1440x1080, the monitor's 4:3)",
         apply_video_size},
        {"--video-quality", "N",
         "H.264 constant rate factor, 0 (lossless) to 51 (worst); each 6 halves or doubles the "
         "file (default 18, which looks lossless)",
         apply_video_quality},
        {"--gain", "DB",
         "amplify the sound for the window, --wav and --video by DB (default 0, the card's own "
         "level); clipped samples are counted on stderr",
         apply_gain},
        {"--aspect", "SHAPE",
         "4:3: screenshots at the monitor's shape, 640x480; native: at the picture's own size, "
         "320x200 or 640x400 (default native)",
         apply_aspect},
        {"--start-at", "SECONDS",
         "the window starts at that virtual time, replayed headless from power-on with the "
         "keys of --keys and --key-at",
         [](HostOptions& o, const std::string& v) { return apply_time(o.start_at, v); }},
        {"--pause-at", "SECONDS", "the window stands still at that virtual time",
         [](HostOptions& o, const std::string& v) { return apply_time(o.pause_at, v); }},
        {"--shot-dir", "DIR",
         "where the window's keys save screenshots and recordings, made when the first is "
         "saved if it does not exist (default: the current directory)",
         apply_shot_dir},
        {"--sb-dsp", "VERSION",
         "DSP version of the emulated Sound Blaster Pro, e.g. 3.02 or 4.05 (default 3.02)",
         apply_sb_dsp},
        {"--no-sb", nullptr, "no Sound Blaster card in the machine",
         [](HostOptions& o, const std::string&) {
             // Version 0 stands for no card. --sb-dsp writes the same field, which is why
             // parse_host_options refuses the two together instead of letting the later row win.
             o.sb_dsp_version = 0;
             return std::string();
         }},
        {"--no-poll-skip", nullptr,
         "answer every poll through the devices and the timeline (slower, the same run)",
         [](HostOptions& o, const std::string&) {
             o.skip_steady_polls = false;
             return std::string();
         }},
        {"--stats", nullptr,
         "print virtual and host time, host CPU and sound underruns at the end, the time of each "
         "seek of the window, and for a window the real-time figures: CPU of the machine's "
         "thread and of the process, pictures made and presented, sound latency (stderr)",
         [](HostOptions& o, const std::string&) {
             o.stats = true;
             return std::string();
         }},
        {"--until", "SECONDS",
         "end the run at that virtual time, as if stopped there (exit status 0; sound and "
         "files as for a stop)",
         [](HostOptions& o, const std::string& v) { return apply_time(o.until, v); }},
        {"-q,--quiet", nullptr, "print only errors: no notes of the machine, no progress line",
         [](HostOptions& o, const std::string&) {
             o.verbosity = Verbosity::QUIET;
             return std::string();
         }},
        {"-v,--verbose", nullptr,
         "print the machine's notes and its figures: what it runs from, and the --stats lines",
         [](HostOptions& o, const std::string&) {
             o.verbosity = Verbosity::VERBOSE;
             // --verbose includes --stats, so the figures are printed without asking for them
             // separately.
             o.stats = true;
             return std::string();
         }},
        {"-h,--help", nullptr, "show this help and exit",
         [](HostOptions& o, const std::string&) {
             // Just noted here: the rest of the command line is still parsed and checked, and a
             // mistake in it gives an error instead.
             o.help = true;
             return std::string();
         }},
        {"--version", nullptr, "show the version and exit",
         [](HostOptions& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
    };
    return table;
}

// A help text in lines of at most 92 columns (as the rest of the help), each after the first
// indented to `column`.
std::string wrapped(std::string_view help, size_t column) {
    constexpr size_t WIDTH = 92;
    std::string text;
    // The column where the next character goes. While it equals `column` the line is still empty
    // and takes a word without a space before it.
    size_t at = column;
    while (!help.empty()) {
        size_t space = help.find(' ');
        std::string_view word = help.substr(0, space);
        help = space == std::string_view::npos ? std::string_view() : help.substr(space + 1);
        // The 1 is the space before the word: at column 85 a word of 6 letters just fits, 85 + 1 +
        // 6 = 92, and one of 7 starts a new line. A word wider than the whole line is not split;
        // it stands alone and runs over.
        if (at > column && at + 1 + word.size() > WIDTH) {
            text += "\n" + std::string(column, ' ');
            at = column;
        } else if (at > column) {
            text += ' ';
            ++at;
        }
        text += word;
        at += word.size();
    }
    return text;
}

// A failure has no options and a text; a success has options and an empty text.
OptionsResult failure(std::string error) {
    return OptionsResult{std::nullopt, std::move(error)};
}

}  // namespace

std::optional<VirtualTime> HostOptions::run_end() const {
    // The earlier end wins: --until 40 with --video-to 30 ends the run at 30 s. With neither set
    // the result is empty, and no option limits the run.
    if (until && video_to) return std::min(*until, *video_to);
    return until ? until : video_to;
}

// The long name of a row, as errors name it.
std::string long_name(const OptionSpec& spec) {
    std::string name = spec.name;
    // For "-q,--quiet" this gives "--quiet". Without a comma rfind returns npos, and npos + 1
    // wraps round to 0, so the whole name is kept.
    return name.substr(name.rfind(',') + 1);
}

// The first argument is the program's own name and is skipped; an empty list is accepted and gives
// the default options.
OptionsResult parse_host_options(const std::vector<std::string>& arguments) {
    HostOptions options;
    // What follows "--" is the program's, untouched by the parser.
    auto dashes = std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--");
    std::vector<std::string> own(arguments.begin() + (arguments.empty() ? 0 : 1), dashes);
    // Without "--" both iterators are the end and the tail is empty. The first "--" is the one
    // that splits; a later one belongs to the program's tail.
    std::vector<std::string> tail(dashes == arguments.end() ? dashes : dashes + 1,
                                  arguments.end());

    CLI::App app;
    // Called without a name, this takes away CLI11's built-in help option, which would clash with
    // the table's own -h,--help.
    app.set_help_flag();
    // Unknown words then stay in app.remaining(), where parse_command_line words the complaint;
    // otherwise CLI11 would throw its own error for them.
    app.allow_extras();
    // Where CLI11 puts what it reads for one row: `values` for a repeatable option, `value` for
    // one that takes a single value. A switch uses neither and is known by its count.
    struct Given {
        const OptionSpec* spec;
        CLI::Option* option;
        std::vector<std::string> values;
        std::string value;
    };
    // Sized once and never grown, because CLI11 keeps references to the strings and vectors
    // inside. Adding rows one by one could move the elements and leave those references dangling.
    std::vector<Given> given(option_table().size());
    for (size_t i = 0; i < option_table().size(); ++i) {
        const OptionSpec& spec = option_table()[i];
        Given& g = given[i];
        g.spec = &spec;
        // A switch refuses --headless=1. A repeatable option takes one value each time it is
        // named; without allow_extra_args(false) its vector would swallow the words that follow.
        // Binding a plain string makes CLI11 report a second value as an error.
        if (!spec.value_name)
            g.option = app.add_flag(spec.name)->disable_flag_override();
        else if (spec.repeatable)
            g.option = app.add_option(spec.name, g.values)
                           ->type_name(spec.value_name)
                           ->allow_extra_args(false);
        else
            g.option = app.add_option(spec.name, g.value)->type_name(spec.value_name);
    }
    std::string error =
        parse_command_line(app, own, "(the DOS command tail follows --)");
    // Returns before any apply function has run, so a misspelt option leaves the disk untouched.
    if (!error.empty()) return failure(error);
    for (Given& g : given) {
        // A row that was not given is skipped and its field keeps the default from HostOptions.
        if (!g.option->count()) continue;
        // A switch gets one empty value, so its apply function runs once however often the switch
        // was given.
        if (!g.spec->value_name) g.values = {""};
        else if (!g.spec->repeatable) g.values = {g.value};
        for (const std::string& value : g.values)
            if (std::string problem = g.spec->apply(options, value); !problem.empty())
                return failure(long_name(*g.spec) + ": " + problem);
    }
    // Looks at the command line and not at the options, where a value equal to the default cannot
    // be told from none. Names must be given in the long form, as long_name returns it.
    auto given_option = [&](std::string_view name) {
        for (const Given& g : given)
            if (long_name(*g.spec) == name) return g.option->count() > 0;
        return false;
    };
    bool sb_dsp_given = given_option("--sb-dsp"), no_sb_given = given_option("--no-sb");
    if (given_option("--quiet") && given_option("--verbose"))
        return failure("--quiet: cannot be combined with --verbose");
    if (sb_dsp_given && no_sb_given) return failure("--sb-dsp: cannot be combined with --no-sb");
    // The window's video key records with these settings too.
    if (options.headless && !options.video && options.video_options != VideoOptions{})
        return failure("--video-fps, --video-size and --video-quality: no --video to apply to");
    if (std::string problem = check_clip(options); !problem.empty()) return failure(problem);
    if (options.headless && (options.start_at || options.pause_at))
        return failure(std::string(options.start_at ? "--start-at" : "--pause-at") +
                       ": only for the window (a headless run has no instant to show)");
    // Equal times pass: the window then starts and stands still at the same instant.
    if (options.start_at && options.pause_at && *options.pause_at < *options.start_at)
        return failure("--pause-at: earlier than --start-at");
    // Joins the words with single spaces and puts none in front: "/a" and "b" become "/a b".
    for (size_t i = 0; i < tail.size(); ++i) options.command_tail += (i ? " " : "") + tail[i];
    auto by_time = [](const auto& a, const auto& b) { return a.at < b.at; };
    // A stable sort keeps entries of the same time in the order given: --key-at 2=a --key-at 1=b
    // --key-at 2=c is pressed as b, a, c.
    std::stable_sort(options.timed_keys.begin(), options.timed_keys.end(), by_time);
    std::stable_sort(options.screenshots.begin(), options.screenshots.end(), by_time);
    return OptionsResult{std::move(options), ""};
}

// Passes argv[0] along too, since the other overload skips the first element.
OptionsResult parse_host_options(int argc, const char* const* argv) {
    return parse_host_options(std::vector<std::string>(argv, argv + argc));
}

std::string host_usage(std::string_view program_name, std::string_view summary) {
    std::string name(program_name);
    std::string text;
    if (!summary.empty()) text += name + " - " + std::string(summary) + "\n\n";
    text += "Usage: " + name + " [OPTION]... [-- DOS COMMAND TAIL]\n";
    text +=
        "These options belong to the machine; what follows -- reaches the program as its\n"
        "command tail. --opt=VALUE and --opt VALUE are the same.\n\n";
    for (const OptionSpec& spec : option_table()) {
        std::string names = spec.name;
        // Only the display changes: "-q,--quiet" is shown as "-q, --quiet", while the table keeps
        // the form that CLI11 reads.
        if (size_t comma = names.find(','); comma != std::string::npos)
            names.replace(comma, 1, ", ");
        std::string left = "  " + names;
        if (spec.value_name) left += std::string(" ") + spec.value_name;
        constexpr size_t COLUMN = 28;
        // Keeps at least two spaces before the help text. "  --scale N" has 11 characters and is
        // padded to 28; "  --screenshot SECONDS=FILE.png" has 31, so its help starts on the next
        // line at the same column.
        if (left.size() + 2 > COLUMN)
            left += "\n" + std::string(COLUMN, ' ');
        else
            left.resize(COLUMN, ' ');
        text += left + wrapped(spec.help, COLUMN) + "\n";
    }
    text += viewer_keys_usage();
    // Written by hand, not made from the constants in exit_status.h: a status that changes there
    // must be changed here as well.
    text +=
        "\nExit status:\n"
        "  0    the program's own 0; also when the window is closed or --until ends the run\n"
        "  2    an unusable command line, or no display\n"
        "  3    the program waits for a key that can no longer come\n"
        "  4    a --wav, --video or --screenshot file is missing or incomplete\n"
        "  5    a program file to run was not found in the drive, or is not installed\n"
        "  6    a program file was refused: damaged, cut short, or made for another machine\n"
        "  7    the drive is in use by another run\n"
        "  8    a write to the drive failed for lack of space (or no room for the drive)\n"
        "  70   an internal error, or a fault inside a program\n"
        "  128+ the signal that stopped the run: 130 for Ctrl-C\n"
        "7 comes before anything runs; 4, 5, 6 and 8 only when the program's own status was 0.\n";
    return text;
}

}  // namespace pc
