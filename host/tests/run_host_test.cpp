// Whole runs through run_host, headless unless a test says otherwise, with small programs that
// do one thing each: print, read keys, draw, make files, or get stopped.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "host/native/run_host.h"
#include "host/tests/run_host_fixture.h"
#include "platform/machine/machine.h"
#include "platform/program/pc.h"
#include "platform/testing/machine_fixture.h"
#include "platform/chips/vga.h"

namespace pc {
namespace {

using namespace host_testing;

// ---- exit status, text, command tail -------------------------------------------------------

void print_and_exit() {
    seen.ran = true;
    uint16_t psp = dos_get_psp();
    // At offset 0x80 of the PSP lies a length byte, and the characters of the command tail follow
    // it. The length does not count the carriage return that ends the tail, so copying tail[0]
    // bytes from tail + 1 gives the bare text. For " alpha --beta" that is 13 characters.
    const uint8_t* tail = physical(physical_address(psp, 0x80));
    seen.tail.assign(reinterpret_cast<const char*>(tail + 1), tail[0]);
    // DOS ends the string at the dollar sign and does not print it, which is why the captured text
    // stops after the line break.
    dos_print("hello, world\r\n$");
    dos_terminate(42);
}

// Everything after the lone "--" belongs to the program, so "--beta" reaches it instead of being
// refused as an unknown host option. The tail starts with a space, as DOS leaves it.
TEST_F(RunHost, ProgramsExitStatusTextAndCommandTail) {
    EXPECT_EQ(run(print_and_exit, {"--", "alpha", "--beta"}), 42);
    EXPECT_EQ(out, "hello, world\r\n");
    EXPECT_EQ(seen.tail, " alpha --beta");
}

// Returns instead of calling dos_terminate; the test expects status 0 for such an ending.
void note_and_exit() {
    Machine::current().note("a note of the machine");
    busy_until(PS_PER_MS);
}

TEST_F(RunHost, QuietKeepsTheNotesBackAndVerboseAddsTheFigures) {
    struct Case {
        std::vector<std::string> arguments;
        bool note, figures;
    };
    // By default a note reaches stderr without the figures. "-q" drops both, and "-v" and
    // "--stats" each add the figures to the note.
    for (const Case& c : std::vector<Case>{{{}, true, false},
                                           {{"-q"}, false, false},
                                           {{"-v"}, true, true},
                                           {{"--stats"}, true, true}}) {
        EXPECT_EQ(run(note_and_exit, c.arguments), 0);
        // Comparing the search result with the expected flag fails a case both when a text is
        // missing and when it turns up unasked.
        EXPECT_EQ(err.find("prog: a note of the machine\n") != std::string::npos, c.note) << err;
        EXPECT_EQ(err.find(" virtual s in ") != std::string::npos, c.figures) << err;
        // A quiet run must leave stderr wholly empty, which the two searches above would not show.
        if (!c.note && !c.figures) {
            EXPECT_EQ(err, "");
        }
    }
}

// ---- keys ----------------------------------------------------------------------------------

void read_three_keys() {
    // Each BIOS key word has the scan code in its high byte and the character in its low byte:
    // 0x2368 is scan code 0x23 with 'h' (0x68).
    for (int i = 0; i < 3; ++i) seen.keys.push_back(bios_wait_key());
}

TEST_F(RunHost, TypedAheadKeysReachTheBiosInOrder) {
    // The doubled backslash in the source hands the option a backslash and an r, and the option
    // turns these two characters into Enter, read back as 0x1C0D.
    EXPECT_EQ(run(read_three_keys, {"--keys", "hI\\r"}), 0);
    EXPECT_EQ(seen.keys, (std::vector<uint16_t>{0x2368, 0x1749, 0x1C0D}));
}

// Reads the controller directly with interrupts off, as the show's programs do.
void poll_keyboard_controller() {
    cli();
    // The limit of two seconds lies well past the last release, due at 1.2 s, so a surplus code
    // would be recorded too and upset the count of six.
    while (now() < 2 * PS_PER_SECOND) {
        // Bit 0 of the status port says that a byte is waiting, and reading port 0x60 takes it. A
        // braced list is evaluated from left to right, so the time noted is the one just after the
        // byte was read.
        if (in8(0x64) & 1) seen.codes.push_back({in8(0x60), now()});
    }
    sti();
}

TEST_F(RunHost, TimedKeyIsPressedAtItsTimeAndReleased200MsLater) {
    EXPECT_EQ(run(poll_keyboard_controller, {"--key-at", "0.5=esc", "--key-at", "1=A"}), 0);
    ASSERT_EQ(seen.codes.size(), 6u);
    std::vector<uint8_t> codes;
    for (auto [code, at] : seen.codes) codes.push_back(code);
    // A release code is the press code with bit 7 set: Esc gives 0x01, then 0x81. The capital A
    // needs Shift around it, so 0x2A comes before 0x1E and 0xAA after 0x9E.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x01, 0x81, 0x2A, 0x1E, 0x9E, 0xAA}));
    // Accepts times from the expected one up to, but not including, 3 ms later. A code that comes
    // early fails, because a timed key must not arrive before its time.
    auto near = [](VirtualTime at, VirtualTime expected) {
        return at >= expected && at < expected + 3 * PS_PER_MS;  // handed over one per ms
    };
    EXPECT_TRUE(near(seen.codes[0].second, 500 * PS_PER_MS));
    EXPECT_TRUE(near(seen.codes[1].second, 700 * PS_PER_MS));
    EXPECT_TRUE(near(seen.codes[2].second, 1000 * PS_PER_MS));
    EXPECT_TRUE(near(seen.codes[4].second, 1200 * PS_PER_MS));
}

// ---- abandoned runs and the files they leave ---------------------------------------------

void make_files(bool wait_for_key) {
    // Leaves one file in each state the cleanup has to deal with: written and closed, still open,
    // and already deleted by the program itself. An abandoned run has to remove the first two and
    // cope with the third being gone.
    uint16_t handle = uint16_t(dos_create("DONE.TMP").value);
    dos_write(handle, "x", 1);
    dos_close(handle);
    dos_create("OPEN.TMP");  // still open when the run ends
    dos_close(uint16_t(dos_create("GONE.TMP").value));
    dos_delete("GONE.TMP");
    if (wait_for_key) {
        bios_wait_key();
    } else {
        // The signal is raised inside the running program. The long busy wait after it gives the
        // run time to notice the request and stop; if it did not, seen.ran would become true after
        // ten virtual seconds.
        raise(SIGINT);
        busy_until(10 * PS_PER_SECOND);
    }
    seen.ran = true;  // not reached when the run is abandoned
}

TEST_F(RunHost, WaitingForAKeyThatCannotComeEndsWithThreeAndCleansUp) {
    drive.write("KEEP.DAT", {1, 2, 3});
    // The run is headless, has no --keys and reads /dev/null as its stdin, so no source of keys is
    // left. The lambda captures nothing and therefore converts to the plain function pointer that
    // run takes.
    EXPECT_EQ(run([] { make_files(true); }, {}), EXIT_INPUT_EXHAUSTED);
    EXPECT_FALSE(seen.ran);
    // KEEP.DAT was there before the run, so it must survive the cleanup that takes the program's
    // own files.
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"KEEP.DAT"}));
    EXPECT_NE(err.find("prog: the program waits for a key, and no more keys can come\n"),
              std::string::npos)
        << err;
}

TEST_F(RunHost, StopSignalEndsWith130CleansUpAndGivesTheSignalBack) {
    drive.write("KEEP.DAT", {1});
    // 130 is the shell's convention for a death by signal: 128 plus SIGINT's number, 2.
    EXPECT_EQ(run([] { make_files(false); }, {}), 130);
    EXPECT_FALSE(seen.ran);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"KEEP.DAT"}));
    struct sigaction action {};
    // With a null second argument sigaction changes nothing and just reports the handler in force.
    // The default must be back, so that Ctrl+C stops the test runner again after a run.
    sigaction(SIGINT, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

void leave_files() {
    dos_close(uint16_t(dos_create("LEFT.TMP").value));
}

// The counterpart of the two tests above: a program that ends by itself keeps the files it made.
TEST_F(RunHost, FilesOfAFinishedRunStay) {
    EXPECT_EQ(run(leave_files, {}), 0);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"LEFT.TMP"}));
}

// ---- screenshots ---------------------------------------------------------------------------

// Text until 0.2 s, then mode 13h in red; green from the first retrace after 1 s on.
VirtualTime first_retrace_after_one_second() {
    // Retrace times count from power-on, so a second machine that runs no program gives the same
    // instants as the one inside the run.
    Machine machine;
    return machine.vga().next_retrace_start(PS_PER_SECOND);
}

void draw_red_then_green() {
    dos_print("text first$");
    busy_until(200 * PS_PER_MS);
    bios_set_video_mode(0x13);
    // Port 0x3C8 sets the palette index, and every three writes to 0x3C9 fill one entry and move
    // on to the next. The six values make colour 1 red and colour 2 green; 63 is the top of the
    // 6-bit range and comes out as 0xFF in the PNG.
    out8(0x3C8, 1);
    for (uint8_t c : std::initializer_list<uint8_t>{63, 0, 0, 0, 63, 0}) out8(0x3C9, c);
    std::memset(physical(Vga::GRAPHICS_ADDRESS), 1, 320 * 200);
    // Waiting for the retrace lets a whole red picture be scanned first. The green written from
    // here on is seen at the earliest in the picture that ends at the following retrace.
    busy_until(Machine::current().vga().next_retrace_start(PS_PER_SECOND));
    // That retrace has just scanned out the red picture.
    std::memset(physical(Vga::GRAPHICS_ADDRESS), 2, 320 * 200);
    // Runs on past the green screenshot, due about 20 ms after the retrace, yet ends long before
    // the one asked for at 5 s.
    busy_until(1100 * PS_PER_MS);
}

TEST_F(RunHost, ScreenshotsShowThePictureTheMonitorLastScanned) {
    // Pictures are about 14.3 ms apart at 70 Hz. Five milliseconds after this retrace the last
    // complete picture is still red; after 20 ms one more retrace has passed and the green one is
    // complete.
    VirtualTime retrace = first_retrace_after_one_second();
    fs::path d = drive.path();
    std::vector<std::string> arguments = {
        "--screenshot", "0.1=" + (d / "text.png").string(),
        "--screenshot", exact_seconds(retrace + 5 * PS_PER_MS) + "=" + (d / "red.png").string(),
        "--screenshot", exact_seconds(retrace + 20 * PS_PER_MS) + "=" + (d / "green.png").string(),
        "--screenshot", "5=" + (d / "late.png").string()};
    // The screenshot at 5 s lies beyond the program's end at 1.1 s. The run reports that in its
    // status and on stderr, but still writes the three it could take.
    EXPECT_EQ(run(draw_red_then_green, arguments), EXIT_OUTPUT_INCOMPLETE);
    ScreenPicture text, red, green;
    ASSERT_TRUE(read_png(d / "text.png", text));
    EXPECT_EQ(text.width, 640);
    EXPECT_EQ(text.height, 400);
    ASSERT_TRUE(read_png(d / "red.png", red));
    ASSERT_EQ(red.width, 320);
    ASSERT_EQ(red.height, 200);
    EXPECT_EQ(red.rgb, std::vector<uint32_t>(320 * 200, 0xFF0000));
    ASSERT_TRUE(read_png(d / "green.png", green));
    EXPECT_EQ(green.rgb, std::vector<uint32_t>(320 * 200, 0x00FF00));
    EXPECT_FALSE(fs::exists(d / "late.png"));
    EXPECT_NE(err.find("prog: --screenshot: " + (d / "late.png").string() + " not taken"),
              std::string::npos)
        << err;
}

TEST_F(RunHost, TwoHeadlessRunsGiveIdenticalScreenshots) {
    // The pictures go to a directory of their own, apart from the drive the program runs on.
    testing::TempDrive shots;
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : {"one.png", "two.png"}) {
        EXPECT_EQ(
            run(draw_red_then_green, {"--screenshot", "1.0123=" + (shots.path() / name).string()}),
            0);
        files.push_back(shots.read(name));
    }
    // Two empty files would compare equal as well, so the first is checked for content before the
    // comparison.
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]);
}

// ---- sound recording -----------------------------------------------------------------------

void quarter_second() {
    busy_until(250 * PS_PER_MS);
}

TEST_F(RunHost, WavHoldsTheSoundOfTheWholeRun) {
    testing::TempDrive out_dir;
    EXPECT_EQ(run(quarter_second, {"--wav", (out_dir.path() / "run.wav").string()}), 0);
    std::vector<uint8_t> wav = out_dir.read("run.wav");
    ASSERT_GE(wav.size(), 44u);
    // The WAV header takes 44 bytes, and its last four hold the size of the sound data, lowest
    // byte first. This size must agree with the length of the file, which shows that the header
    // was completed at the end of the run.
    uint32_t data_bytes = uint32_t(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24);
    EXPECT_EQ(wav.size(), 44u + data_bytes);
    // One frame is two channels of 16 bits, 4 bytes in all. A quarter of a second at 48 kHz is
    // 12000 frames, and the upper limit leaves 480 more, or 10 ms.
    uint32_t frames = data_bytes / 4;
    EXPECT_GE(frames, 12000u);         // 0.25 s at 48 kHz
    EXPECT_LT(frames, 12000u + 480u);  // and no more than the run's last few milliseconds
}

// ---- windows -------------------------------------------------------------------------------

class ScopedEnv {
  public:
    // Sets a variable, or removes it when the value is null, until the end of the scope. The old
    // value is copied into a string first, because the pointer from getenv may not outlast the
    // setenv below.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the object; the
    // string literals passed here do.
    const char* name_;
    // Empty when the variable was not set before, which the destructor answers with unsetenv
    // rather than with an empty value.
    std::optional<std::string> old_;
};

void mark_ran() {
    seen.ran = true;
}

TEST_F(RunHost, NoDisplayWithoutHeadlessIsStatusTwoAndNothingRuns) {
    ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    {
        ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
        // Opening the window fails before the program starts, so mark_ran must not have run in
        // either case; the check at the end covers both runs.
        EXPECT_EQ(run(mark_ran, {}, false), EXIT_USAGE);
        EXPECT_EQ(err,
                  "prog: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not "
                  "set); use --headless\n");
    }
    {
        ScopedEnv driver("SDL_VIDEODRIVER", "x11");  // asked for, but no X server
        EXPECT_EQ(run(mark_ran, {}, false), EXIT_USAGE);
        // Searching backwards from position 0 can match nowhere but at the start, so this tests
        // for a prefix. The words inside the parentheses are left open here; just the start, the
        // end and the single line are fixed.
        EXPECT_EQ(err.rfind("prog: no display to open a window on (", 0), 0u) << err;
        EXPECT_NE(err.find("); use --headless\n"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    }
    EXPECT_FALSE(seen.ran);
}

TEST_F(RunHost, RealTimeRunSleepsUntilTheHostCatchesUp) {
    // SDL's dummy drivers open a window and a sound device without a display or a sound card, so
    // the real-time path runs on a bare test host.
    ScopedEnv video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "dummy");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(quarter_second, {}, false), 0) << err;
    // There is a lower limit but no upper one: a loaded host may take longer, but finishing 0.25
    // virtual seconds in under 0.2 s would mean that the run did not wait.
    double host_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Virtual time may lead the host by the pacing slack and the sound queue, never by more.
    EXPECT_GE(host_seconds, 0.25 - 0.05);
}

// A new picture at every retrace for half a second: one pixel changes colour.
void changing_pictures() {
    bios_set_video_mode(0x13);
    uint8_t* screen = physical(Vga::GRAPHICS_ADDRESS);
    for (uint8_t colour = 1; now() < 500 * PS_PER_MS; ++colour) {
        // Bit 3 of port 0x3DA is set during the vertical retrace. The pixel changes after the bit
        // rises, and the second wait lets it fall again; without that wait one retrace would see
        // many changes.
        while (!(in8(0x3DA) & 8)) {
        }
        screen[0] = colour;
        while (in8(0x3DA) & 8) {
        }
    }
}

// How many of something the window's --stats line counts, e.g. "pictures made".
uint64_t counted(const std::string& err, const std::string& what) {
    // Takes the number that follows the first match: for "pictures made 5 (" the search ends
    // before the 5 and gives 5. A text that is not there counts as 0, which fails the checks that
    // use it.
    size_t at = err.find(what + " ");
    if (at == std::string::npos) return 0;
    return std::stoull(err.substr(at + what.size() + 1));
}

TEST_F(RunHost, TheWindowsThreadPresentsWhatTheMachinesThreadMakes) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "dummy");
    EXPECT_EQ(run(changing_pictures, {"--stats"}, false), 0) << err;
    // The comma in the second search ties it to the count of presented pictures. Half a second at
    // 70 Hz makes about 35.
    uint64_t made = counted(err, "pictures made"), presented = counted(err, ", presented");
    // About 35 pictures; the window shows them at its own refresh, some perhaps passed over.
    EXPECT_GE(made, 30u) << err;
    EXPECT_GT(presented, 0u) << err;
    EXPECT_LE(presented, made) << err;
    for (const char* part : {"machine thread CPU", "presents on ", "sound latency"})
        EXPECT_NE(err.find(part), std::string::npos) << part << " in: " << err;
}

void close_window_then_spin() {
    dos_close(uint16_t(dos_create("WINDOW.TMP").value));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, so the local variable may go. Events may be pushed from
    // any thread, which lets the program stand in for a user closing the window.
    SDL_PushEvent(&quit);
    busy_until(5 * PS_PER_SECOND);
    seen.ran = true;
}

TEST_F(RunHost, ClosingTheWindowEndsWithZeroAndCleansUp) {
    ScopedEnv video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "dummy");
    // The status is that of a good ending, so the unset flag and the vanished WINDOW.TMP are what
    // show that the program was cut short.
    EXPECT_EQ(run(close_window_then_spin, {}, false), EXIT_WINDOW_CLOSED) << err;
    EXPECT_FALSE(seen.ran);
    EXPECT_TRUE(drive.names().empty());
}

}  // namespace
}  // namespace pc
