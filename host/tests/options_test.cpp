/*
 * Checks how command lines become HostOptions and what the user reads when one is refused.
 * Accepted lines go through parse() and are judged by the fields they set; refused ones go through
 * run_host() by way of run(), which catches the output and the exit status. entry() takes the
 * place of the program and records in entry_ran that it ran; the flag is shared, so a test that
 * reads it clears it first. Files and directories lie in a TempDrive that belongs to the one test.
 */
#include "host/core/options/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/native/run_host.h"
#include "platform/testing/machine_fixture.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The list is taken by value because the program's name is put in front, where argv has it; the
// parser does not count that first word as an argument.
OptionsResult parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "prog");
    return parse_host_options(arguments);
}

TEST(HostOptions, DefaultsWithoutArguments) {
    auto result = parse({});
    // `options` holds a value only when the line was accepted. The assertion ends the test before
    // the dereference below and prints the parser's own message.
    ASSERT_TRUE(result.options) << result.error;
    const HostOptions& o = *result.options;
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.scale, 1);
    EXPECT_FALSE(o.fullscreen);
    // The major version is in the high byte and the minor in the low one: 3.02 is 0x0302.
    EXPECT_EQ(o.sb_dsp_version, 0x0302);
    EXPECT_TRUE(o.drive.empty());  // a drive of the run's own
    EXPECT_FALSE(o.wav);
    EXPECT_TRUE(o.command_tail.empty());
    EXPECT_TRUE(o.typed_ahead.empty() && o.timed_keys.empty() && o.screenshots.empty());
}

// A value may be the next argument or follow an equals sign; one command line mixes both forms
// here.
TEST(HostOptions, SwitchesAndValuesInBothForms) {
    testing::TempDrive dir;
    auto result = parse({"--headless", "--scale", "3", "--fullscreen", "--sb-dsp=4.05",
                         "--drive=" + dir.path().string(), "--wav", (dir.path() / "a.wav").string(),
                         "--stats", "--until", "61.5"});
    ASSERT_TRUE(result.options) << result.error;
    const HostOptions& o = *result.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.sb_dsp_version, 0x0405);
    EXPECT_EQ(o.drive, dir.path());
    EXPECT_EQ(o.wav, dir.path() / "a.wav");
    EXPECT_TRUE(o.stats);
    // Times are whole picoseconds, so 61.5 s can be compared exactly, as 61 seconds and half of
    // one.
    EXPECT_EQ(o.until, 61 * PS_PER_SECOND + PS_PER_SECOND / 2);
}

TEST(HostOptions, ShortHelpAndNoEndTimeByDefault) {
    auto result = parse({"-h"});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_TRUE(result.options->help);
    // An empty optional means that no end was asked for, which differs from 0, a time that
    // parse_seconds() accepts.
    EXPECT_FALSE(result.options->until);
}

// The short and long names must lead to the same setting, and a switch given twice must be no
// error, unlike an option with one value, which cases() shows being refused when repeated.
TEST(HostOptions, QuietVerboseAndRepeatableOptions) {
    struct Case {
        std::vector<std::string> arguments;
        Verbosity verbosity;
    };
    for (const Case& c : std::vector<Case>{{{}, Verbosity::NORMAL},
                                           {{"-q"}, Verbosity::QUIET},
                                           {{"--quiet", "--quiet"}, Verbosity::QUIET},
                                           {{"-v"}, Verbosity::VERBOSE},
                                           {{"--verbose"}, Verbosity::VERBOSE}}) {
        auto result = parse(c.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->verbosity, c.verbosity) << ::testing::PrintToString(c.arguments);
    }
    // Keys given twice are typed one after the other; a switch twice is the switch.
    auto result = parse({"--keys", "22", "--headless", "--keys=51", "--headless"});
    ASSERT_TRUE(result.options) << result.error;
    // The reference is the same text given in one piece: 22 and then 51 must type what 2251 types,
    // so the order is checked as well as the number of keys.
    auto once = parse({"--keys", "2251"});
    // This stops the test on a wrong count, before the loop reads four entries.
    ASSERT_EQ(result.options->typed_ahead.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(result.options->typed_ahead[i].bios_key(), once.options->typed_ahead[i].bios_key());
    EXPECT_TRUE(result.options->headless);
}

// Two levels are missing, so a path whose parent does not exist either has to be accepted, and
// parsing must leave the disk as it was. A plain file in that place, or above it, is refused;
// cases() has both.
TEST(HostOptions, AShotDirectoryThatIsNotThereYetIsTaken) {
    testing::TempDrive dir;
    fs::path deeper = dir.path() / "new" / "deeper";
    auto result = parse({"--shot-dir", deeper.string()});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->shot_dir, deeper);
    EXPECT_FALSE(fs::exists(dir.path() / "new")) << "made only when a file goes there";
}

TEST(HostOptions, NoSoundBlasterMeansVersionZero) {
    auto result = parse({"--no-sb"});
    ASSERT_TRUE(result.options);
    EXPECT_EQ(result.options->sb_dsp_version, 0);
}

// Just the first double dash ends the host's own options. The later one is part of the tail, and
// so is --scale with its x, which therefore neither changes the scale nor is refused as a bad
// number.
TEST(HostOptions, CommandTailIsEverythingAfterDoubleDashJoinedBySingleSpaces) {
    auto result = parse({"--headless", "--", "/s", "--scale", "x", "--"});
    ASSERT_TRUE(result.options);
    EXPECT_EQ(result.options->command_tail, "/s --scale x --");
    EXPECT_EQ(result.options->scale, 1);
}

// Both lists are given with the later time first, so the order found below can come only from
// sorting. The two screenshots lie one picosecond apart, which shows that the twelfth decimal
// still counts: 2.000000000001 is 2 * PS_PER_SECOND + 1.
TEST(HostOptions, TimedOptionsAreExactAndSortedByTime) {
    testing::TempDrive dir;
    auto result = parse({"--key-at", "1.5=esc", "--key-at", "0.25=A", "--screenshot",
                         "2.000000000001=" + (dir.path() / "b.png").string(), "--screenshot",
                         "2=" + (dir.path() / "a.png").string()});
    ASSERT_TRUE(result.options) << result.error;
    const HostOptions& o = *result.options;
    ASSERT_EQ(o.timed_keys.size(), 2u);
    EXPECT_EQ(o.timed_keys[0].at, 250 * PS_PER_MS);
    EXPECT_EQ(o.timed_keys[0].key.scancode, 0x1E);
    // A capital is the scancode of its letter with the shift noted beside it, so A and a share
    // 0x1E.
    EXPECT_TRUE(o.timed_keys[0].key.shifted);
    EXPECT_EQ(o.timed_keys[1].at, 1500 * PS_PER_MS);
    EXPECT_EQ(o.timed_keys[1].key.scancode, SCAN_ESC);
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].at, 2 * PS_PER_SECOND);
    EXPECT_EQ(o.screenshots[0].file, dir.path() / "a.png");
    EXPECT_EQ(o.screenshots[1].at, 2 * PS_PER_SECOND + 1);
}

// C++ halves the backslashes, so the option gets one before each escape letter and two at the end.
// A BIOS key has the scancode in its high byte and the ASCII character in the low one: a is
// 0x1E61, Z is 0x2C5A. The escapes for carriage return and newline both give Enter, 0x1C0D.
TEST(HostOptions, TypedKeysWithEscapes) {
    auto result = parse({"--keys", "aZ1 \\e\\r\\n\\t\\b\\\\"});
    ASSERT_TRUE(result.options) << result.error;
    std::vector<uint16_t> bios_keys;
    for (const KeyStroke& k : result.options->typed_ahead) bios_keys.push_back(k.bios_key());
    EXPECT_EQ(bios_keys, (std::vector<uint16_t>{0x1E61, 0x2C5A, 0x0231, 0x3920, 0x011B, 0x1C0D,
                                                0x1C0D, 0x0F09, 0x0E08, 0x2B5C}));
}

// Seconds are digits with an optional fraction; a sign, an exponent, a word or a point with
// nothing after it is refused. The fraction ends at the picosecond, so the value with thirteen
// decimals is refused and not rounded to 0. The upper bound is tried on both sides: 1000000 passes
// and 1000001 does not.
TEST(HostOptions, SecondsAndDspVersionValues) {
    struct Case {
        const char* text;
        std::optional<VirtualTime> seconds;
    };
    for (const Case& c : std::vector<Case>{{"0", 0},
                                           {"5", 5 * PS_PER_SECOND},
                                           {"0.001", PS_PER_MS},
                                           {".5", PS_PER_SECOND / 2},
                                           {"1000000", 1000000 * PS_PER_SECOND},
                                           {"1000001", std::nullopt},
                                           {"5.", std::nullopt},
                                           {"-1", std::nullopt},
                                           {"1e3", std::nullopt},
                                           {"0.0000000000001", std::nullopt},
                                           {"", std::nullopt},
                                           {"inf", std::nullopt}})
        EXPECT_EQ(parse_seconds(c.text), c.seconds) << c.text;
    EXPECT_EQ(parse_dsp_version("3.02"), 0x0302);
    // The minor version is read as a decimal number and stored as a plain byte: 13 becomes 0x0D,
    // not 0x13.
    EXPECT_EQ(parse_dsp_version("4.13"), 0x040D);
    EXPECT_EQ(parse_dsp_version("2.01"), 0x0201);
    // The minor version needs two digits, so 3.2 is not taken for 3.02 or 3.20. A comma, a missing
    // point or a letter is refused, and so are the major versions 0 and 5.
    for (const char* bad : {"3.2", "5.00", "0.99", "302", "3,02", "3.0x", ""})
        EXPECT_FALSE(parse_dsp_version(bad)) << bad;
}

// The ending is accepted in capitals too, here .MP4; the endings that are refused are in cases().
// The gain shows that a value may begin with a minus sign and still be taken as the option's
// value.
TEST(HostOptions, RecordingOptions) {
    testing::TempDrive dir;
    std::string video = (dir.path() / "show.MP4").string();
    auto result = parse({"--video", video, "--video-fps", "50", "--video-size", "640x480",
                         "--video-quality=18", "--gain", "-3.5", "--aspect", "4:3"});
    ASSERT_TRUE(result.options) << result.error;
    const HostOptions& o = *result.options;
    EXPECT_EQ(o.video, video);
    // The order is width, height, pictures a second and quality.
    EXPECT_EQ(o.video_options, (VideoOptions{640, 480, 50, 18}));
    EXPECT_DOUBLE_EQ(o.gain_db, -3.5);
    EXPECT_TRUE(o.screenshots_4_3);

    // With --video alone the size is 1440x1080, the rate is the NATIVE marker in place of a
    // number, and the gain is 0 dB.
    auto defaults = parse({"--video", video});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->video_options,
              (VideoOptions{1440, 1080, VideoOptions::NATIVE, 18}));
    EXPECT_EQ(defaults.options->gain_db, 0);
    EXPECT_FALSE(defaults.options->screenshots_4_3);
}

// Unlike seconds, decibels take a sign, but just one and never without a number after it. The
// range from -60 to +40 is tried in cases(), through the whole command line.
TEST(HostOptions, DecibelAndVideoSizeValues) {
    struct Decibels {
        const char* text;
        std::optional<double> value;
    };
    for (const Decibels& c : std::vector<Decibels>{{"0", 0},
                                                   {"6", 6},
                                                   {"+12", 12},
                                                   {"-3.5", -3.5},
                                                   {".25", 0.25},
                                                   {"", std::nullopt},
                                                   {"+", std::nullopt},
                                                   {"--1", std::nullopt},
                                                   {"1e1", std::nullopt},
                                                   {"nan", std::nullopt}})
        EXPECT_EQ(parse_decibels(c.text), c.value) << c.text;
    using Size = std::optional<std::pair<int, int>>;
    struct Sizes {
        const char* text;
        Size size;
    };
    // Both numbers must be even, from 16 up to 7680 across and 4320 down, with a small x between
    // them. The refused values lie right beside the limits: 7682 is the next even width above the
    // largest, 14 the next below the smallest, and 1441 is odd.
    for (const Sizes& c : std::vector<Sizes>{{"1440x1080", std::pair{1440, 1080}},
                                             {"16x16", std::pair{16, 16}},
                                             {"7680x4320", std::pair{7680, 4320}},
                                             {"7682x4320", std::nullopt},
                                             {"14x16", std::nullopt},
                                             {"1441x1080", std::nullopt},
                                             {"1440X1080", std::nullopt},
                                             {"1440x", std::nullopt},
                                             {"x1080", std::nullopt},
                                             {"-16x16", std::nullopt}})
        EXPECT_EQ(parse_video_size(c.text), c.size) << c.text;
}

// ---- bad command lines through run_host: one line naming the option, status 2, no run -----

bool entry_ran = false;
void entry() {
    entry_ran = true;
}

// A command line that must be refused, without the --headless that the test puts in front of each.
struct BadCase {
    std::vector<std::string> arguments;
    std::string error;  // what the one line says after "prog: "
};

// The cases are built by a method and not kept in a constant table, because many messages quote
// paths inside the temporary directory, which is known only once the fixture exists. The plain
// file serves the cases where a file stands in the place of a directory.
class HostOptionsRejected : public ::testing::Test {
  protected:
    testing::TempDrive dir;
    fs::path file() const { return dir.path() / "plain.txt"; }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a test body starts.
    void SetUp() override { std::ofstream(file()) << "x"; }

    // Each error is the full text, since the test compares the whole line. A short option is
    // reported under its long name, as -q with --verbose shows. An option that fits no other comes
    // with a suggestion only if a name is near: --hedless gets one, --bogus and -x do not.
    std::vector<BadCase> cases() const {
        // Characters that no key types are named as exactly as the bytes allow. C3 A9 and E2 82 AC
        // are whole UTF-8 characters and are quoted with their code points, U+00E9 and U+20AC; A9
        // alone is no character, so the message gives the byte's value and does not print the
        // byte.
        std::string d = dir.path().string();
        // Several rows sit just past a limit: 0 and 9 around the scale of 1 to 8, a clip of 1 ms
        // against a picture of 14.27 ms, 30.5 s (20 to 50.5) against the 30 s of an animated PNG.
        // The name of 300 letters and the files under /proc lie in directories that do exist, so
        // looking for the directory is not enough to refuse them; the message ends with the
        // system's own reason.
        return {
            {{"--bogus"}, "unknown option --bogus"},
            {{"--scale=0"}, "--scale: '0' is not a whole number from 1 to 8"},
            {{"--scale", "9"}, "--scale: '9' is not a whole number from 1 to 8"},
            {{"--scale", "2x"}, "--scale: '2x' is not a whole number from 1 to 8"},
            {{"--scale"}, "--scale: missing N"},
            {{"--headless=yes"}, "--headless takes no value"},
            {{"extra"}, "unexpected argument 'extra' (the DOS command tail follows --)"},
            {{"--keys", "\\q"}, "--keys: unknown escape \\q"},
            {{"--keys", "ab\\"},
             "--keys: a lone backslash ends the keys (write \\\\ for a backslash)"},
            {{"--keys", "\x7f"}, "--keys: no key types the character '\x7f'"},
            {{"--keys", "4caf\xC3\xA9"},
             "--keys: no key types the character '\xC3\xA9' (U+00E9); the keys are those of a "
             "US keyboard (ASCII)"},
            {{"--keys", "\xE2\x82\xAC"},
             "--keys: no key types the character '\xE2\x82\xAC' (U+20AC); the keys are those "
             "of a US keyboard (ASCII)"},
            {{"--keys", "a\xA9"},
             "--keys: no key types the character byte 0xA9; the keys are those of a US "
             "keyboard (ASCII)"},
            {{"--key-at", "5"}, "--key-at: expected SECONDS=KEY, got '5'"},
            {{"--key-at", "x=esc"}, "--key-at: expected SECONDS=KEY, got 'x=esc'"},
            {{"--key-at", "1=escape-key"}, "--key-at: no key is called 'escape-key'"},
            {{"--key-at", "1="}, "--key-at: no key is called ''"},
            {{"--screenshot", "1"}, "--screenshot: expected SECONDS=FILE.png, got '1'"},
            {{"--screenshot", "1=" + d + "/none/a.png"},
             "--screenshot: directory '" + d + "/none' does not exist"},
            {{"--screenshot", "1=" + d + "/"}, "--screenshot: no file name given"},
            {{"--screenshot", "1=" + d}, "--screenshot: '" + d + "' is a directory"},
            {{"--screenshot", "1=" + d + "/x.jpg"},
             "--screenshot: '" + d +
                 "/x.jpg': screenshots are PNG files; give the name a .png "
                 "ending"},
            {{"--screenshot", "1=" + d + "/shot"},
             "--screenshot: '" + d +
                 "/shot': screenshots are PNG files; give the name a .png "
                 "ending"},
            {{"--until", "soon"}, "--until: 'soon' is not a number of seconds"},
            {{"--until"}, "--until: missing SECONDS"},
            {{"-x"}, "unknown option -x"},
            {{"--key", "2251"}, "unknown option --key; did you mean --keys?"},
            {{"--hedless"}, "unknown option --hedless; did you mean --headless?"},
            {{"--sacle=2"}, "unknown option --sacle; did you mean --scale?"},
            {{"--video-q", "20"}, "unknown option --video-q; did you mean --video-quality?"},
            {{"--scale", "2", "--scale", "3"}, "--scale: given 2 times; it takes one value"},
            {{"--gain=1", "--gain", "2", "--gain=3"}, "--gain: given 3 times; it takes one value"},
            {{"-q", "--verbose"}, "--quiet: cannot be combined with --verbose"},
            {{"--quiet=1"}, "--quiet takes no value"},
            {{"--drive", d + "/none"}, "--drive: '" + d + "/none' is not a directory"},
            {{"--drive", file().string()}, "--drive: '" + file().string() + "' is not a directory"},
            {{"--shot-dir", file().string()}, "--shot-dir: '" + file().string() + "' is not a directory"},
            {{"--shot-dir", file().string() + "/below"},
             "--shot-dir: '" + file().string() + "' is not a directory"},
            {{"--wav", d + "/none/a.wav"}, "--wav: directory '" + d + "/none' does not exist"},
            {{"--wav", d + "/a.mp3"}, "--wav: the file name must end in .wav, got '" + d + "/a.mp3'"},
            {{"--wav", d + "/sound"}, "--wav: the file name must end in .wav, got '" + d + "/sound'"},
            {{"--screenshot", "1=" + d + "/" + std::string(300, 'a') + ".png"},
             "--screenshot: '" + d + "/" + std::string(300, 'a') +
                 ".png' cannot be written: File name too long"},
            {{"--screenshot", "1=/proc/a.png"},
             "--screenshot: '/proc/a.png' cannot be written: No such file or directory"},
            {{"--wav", "/proc/a.wav"},
             "--wav: '/proc/a.wav' cannot be written: No such file or directory"},
            {{"--sb-dsp", "3.2"}, "--sb-dsp: '3.2' is not a DSP version like 3.02 or 4.05"},
            {{"--sb-dsp", "4.05", "--no-sb"}, "--sb-dsp: cannot be combined with --no-sb"},
            {{"--video", d + "/a.avi"},
             "--video: the file name must end in .mp4, .mkv, .webm or .apng, got '" + d +
                 "/a.avi'"},
            {{"--video", d + "/a.mp4", "--video-from", "20", "--video-to", "10"},
             "--video-to: not after --video-from"},
            {{"--wav", d + "/a.wav", "--video-from", "20", "--video-to", "20.001"},
             "--video-to: the clip holds no picture (a picture lasts 14.27 ms)"},
            {{"--video-from", "20"}, "--video-from: no --video or --wav to apply to"},
            {{"--video", d + "/a.mp4", "--video-from", "20", "--until", "10"},
             "--video-from: not before --until"},
            {{"--video", d + "/a.mp4", "--loudness", "3"},
             "--loudness: '3' is not a loudness in LUFS from -70 to 0"},
            {{"--video", d + "/a.mp4", "--loudness", "-70.5"},
             "--loudness: '-70.5' is not a loudness in LUFS from -70 to 0"},
            {{"--loudness", "-14"}, "--loudness: no --video or --wav to apply to"},
            {{"--wav", d + "/a.wav", "--loudness", "-14", "--gain", "6"},
             "--loudness: cannot be combined with --gain (it chooses the gain itself)"},
            {{"--video", d + "/a.apng", "--video-from", "20", "--video-to", "50.5"},
             "--video: an animated PNG holds at most 30 s; choose a shorter clip with "
             "--video-from and --video-to"},
            {{"--video", d + "/a.apng", "--video-to", "5", "--video-size", "640x480"},
             "--video: an animated PNG keeps the screen's own size and every pixel; no "
             "--video-size or --video-quality"},
            {{"--video", d + "/none/a.mp4"}, "--video: directory '" + d + "/none' does not exist"},
            {{"--video", d + "/a.mp4", "--video-fps", "25"},
             "--video-fps: '25' is not one of native, 60, 50, 30"},
            {{"--video", d + "/a.mp4", "--video-size", "641x480"},
             "--video-size: '641x480' is not WIDTHxHEIGHT in even numbers from 16 to 7680x4320"},
            {{"--video", d + "/a.mp4", "--video-quality", "52"},
             "--video-quality: '52' is not a whole number from 0 to 51"},
            {{"--headless", "--video-fps", "30"},
             "--video-fps, --video-size and --video-quality: no --video to apply to"},
            {{"--gain", "41"}, "--gain: '41' is not a number of dB from -60 to +40"},
            {{"--gain", "6dB"}, "--gain: '6dB' is not a number of dB from -60 to +40"},
            {{"--aspect", "16:9"}, "--aspect: '16:9' is not 4:3 or native"},
        };
    }
};

// Calls run_host() with an argument vector like that of main() and returns its status. `out` and
// `err` are overwritten at each call, so a test that needs an earlier output has to copy it.
int run(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
    std::vector<std::string> all{"prog"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so the list must be complete before the first
    // is taken and must outlive the call. The strings are copies because argv wants characters
    // that may be changed.
    for (std::string& a : all) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The name, the version and the description are what the tests look for in the messages, in
    // --version and at the top of --help.
    int code = run_host(int(argv.size()), argv.data(), {"prog", "1.2.3", entry, nullptr, "what it is"});
    // Fetching the text also ends the capture. GoogleTest allows one capture of a stream at a
    // time, so both must be fetched before run() is called again.
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return code;
}

TEST_F(HostOptionsRejected, OneLineNamingTheOptionAndStatusTwo) {
    for (const BadCase& c : cases()) {
        // Cleared for each case, so that a program started by one case is not blamed on the next.
        entry_ran = false;
        std::string out, err;
        std::vector<std::string> arguments = c.arguments;
        // Without a window of its own, a line that was accepted by mistake would fail here without
        // needing a display.
        arguments.insert(arguments.begin(), "--headless");
        EXPECT_EQ(run(arguments, out, err), EXIT_USAGE) << c.error;
        // Comparing the whole output also proves that there is one line only: a usage text or a
        // second complaint after it would fail. Standard output must stay empty, so that a script
        // reading it gets nothing from a refused run.
        EXPECT_EQ(err, "prog: " + c.error + "\n");
        EXPECT_EQ(out, "");
        EXPECT_FALSE(entry_ran) << c.error;
    }
}

TEST_F(HostOptionsRejected, UnwritableScreenshotDirectoryAndUnusableDrive) {
    fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    // This replaces the whole mode: the owner may list and enter the directory but not write in
    // it, and the others may do nothing.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write there whatever the mode says. Neither refusal below could then occur, so the
    // test is skipped and does not fail.
    if (access(locked.c_str(), W_OK) == 0)
        GTEST_SKIP() << "permissions do not bind this user (root)";
    std::string out, err;
    EXPECT_EQ(run({"--headless", "--screenshot", "1=" + (locked / "a.png").string()}, out, err), 2);
    EXPECT_EQ(err, "prog: --screenshot: directory '" + locked.string() + "' cannot be written\n");
    // The same directory is refused as a drive with other words, since a drive has to be both
    // readable and writable, while the screenshot needs a place to write.
    EXPECT_EQ(run({"--headless", "--drive", locked.string()}, out, err), 2);
    EXPECT_EQ(err, "prog: --drive: '" + locked.string() + "' cannot be read and written\n");
}

// Covers the options that print something and end: --help, -h and --version give status 0, write
// to standard output and never start the program.
TEST(HostHelp, EveryOptionHasALineAndNothingRuns) {
    entry_ran = false;
    std::string out, err;
    // Asking for help does not excuse a mistake elsewhere on the line: the unknown option after it
    // still gives status 2.
    EXPECT_EQ(run({"--help", "--bogus-after-help-is-still-checked-first"}, out, err), 2);
    EXPECT_EQ(run({"--help"}, out, err), 0);
    EXPECT_EQ(err, "");
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // help begins with these words.
    EXPECT_EQ(out.rfind("prog - what it is\n\nUsage: prog [OPTION]...", 0), 0) << out;
    // Each option must open a line, after a line break and two spaces. A mention of it in the text
    // of another option does not count.
    for (const char* option : {"--headless",
                               "--keys STRING",
                               "--key-at SECONDS=KEY",
                               "--screenshot SECONDS=FILE.png",
                               "--drive DIR",
                               "--scale N",
                               "--fullscreen",
                               "--wav FILE",
                               "--sb-dsp VERSION",
                               "--no-sb",
                               "--stats",
                               "--until SECONDS",
                               "-h, --help",
                               "-q, --quiet",
                               "-v, --verbose",
                               "--version",
                               "--video FILE",
                               "--video-from SECONDS",
                               "--video-to SECONDS",
                               "--loudness LUFS",
                               "--video-fps RATE",
                               "--video-size WxH",
                               "--video-quality N",
                               "--gain DB",
                               "--aspect SHAPE"})
        EXPECT_NE(out.find(std::string("\n  ") + option), std::string::npos) << option;
    // The next run() overwrites `out`, so the long form's text is kept for the comparison with -h.
    std::string long_help = out;
    EXPECT_EQ(run({"-h"}, out, err), 0);
    EXPECT_EQ(out, long_help);
    // Every status the host gives has its line.
    for (int status : {EXIT_USAGE, EXIT_INPUT_EXHAUSTED, EXIT_OUTPUT_INCOMPLETE,
                       EXIT_PROGRAM_MISSING, EXIT_PROGRAM_REFUSED, EXIT_DRIVE_IN_USE,
                       EXIT_DRIVE_FULL, EXIT_INTERNAL_ERROR})
        EXPECT_NE(out.find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
    EXPECT_EQ(run({"--version"}, out, err), 0);
    EXPECT_EQ(out, "prog 1.2.3\n");
    // The flag was cleared once at the top, so this one check covers all the runs above.
    EXPECT_FALSE(entry_ran);
}

// Every host makes its machine from the options through machine_settings.
TEST(HostOptions, MachineSettingsFollowTheOptions) {
    testing::TempDrive dir;
    // Each row gives the options and the settings they must lead to. --headless turns real time
    // off and leaves the rest alone, --no-sb arrives as DSP version 0, and steady polls are
    // skipped unless --no-poll-skip is given.
    struct Case {
        std::vector<std::string> arguments;
        bool real_time;
        uint16_t dsp_version;
        bool skip_steady_polls;
    } cases[] = {
        {{}, true, 0x0302, true},
        {{"--headless"}, false, 0x0302, true},
        {{"--headless", "--sb-dsp", "2.01"}, false, 0x0201, true},
        {{"--no-sb", "--no-poll-skip"}, true, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The drive goes last, so arguments[0] in the messages is the row's own first option. For
        // the row without options it is --drive, so there is always an element to print.
        arguments.insert(arguments.end(), {"--drive", dir.path().string()});
        auto result = parse(arguments);
        ASSERT_TRUE(result.options) << result.error;
        MachineSettings settings = machine_settings(*result.options);
        EXPECT_EQ(settings.drive, dir.path()) << arguments[0];
        EXPECT_EQ(settings.real_time, c.real_time) << arguments[0];
        EXPECT_EQ(settings.sb_dsp_version, c.dsp_version) << arguments[0];
        EXPECT_EQ(settings.skip_steady_polls, c.skip_steady_polls) << arguments[0];
    }
}

}  // namespace
}  // namespace pc
