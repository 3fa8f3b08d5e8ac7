// modtool play as a person meets it: the real executable on a pseudo-terminal, with SDL's
// dummy sound driver (which takes the sound at the pace of a real device). The line shows the
// time moving, space holds it, q ends with status 0, Ctrl-C with 130, and the terminal is left
// as it was found; without a terminal there is no line, and without a sound device one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "module/testing/module_builder.h"
#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"
#include "tools/modtool/status_line.h"

namespace modtool {
namespace {

using namespace std::chrono_literals;
using module::testing::FileCell;
using module::testing::ModuleSpec;

// A song of `patterns` patterns at speed 6, 7.7 s each, with a note now and then.
ModuleSpec song(uint8_t patterns) {
    ModuleSpec spec;
    spec.song_length = patterns;
    // The order list names each pattern once, so the song lasts `patterns` times 64 rows of 6
    // ticks of 20 ms: four patterns give 30.72 s, one gives 7.68 s. The tests' time limits rest on
    // this.
    for (uint8_t p = 0; p < patterns; ++p) spec.order[p] = p;
    spec.sample(1, 2000).loop_length_words = 1000;
    for (uint8_t p = 0; p < patterns; ++p)
        for (uint8_t row = 0; row < 64; row += 8) spec.cell(p, row, 0) = FileCell{428, 1, 0, 0};
    return spec;
}

// Runs the executable with the slave side of a pseudo-terminal as its controlling terminal, while
// the test reads the screen and types keys through the master side. A test calls start() once,
// then takes turns with read_for() and type(), and ends with wait_for_exit(). What one read_for()
// returns is gone for the next, so each string holds only the output since the read before it.
class ModtoolOnATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_.write("SONG.MOD", song(4).file_bytes());
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        // Taken before the program starts, as the state that expect_terminal_as_before() compares
        // with.
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    }
    void TearDown() override {
        // A child is left only if the test gave up early, since wait_for_exit() sets pid_ back to
        // -1. The check also keeps -1 away from kill(), which would signal every process the user
        // may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }

    void start(const std::vector<std::string>& words) {
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // A new session has no controlling terminal, and only its leader can take one with
            // TIOCSCTTY. Without both calls a typed Ctrl-C could not reach the program as the
            // terminal's SIGINT.
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<char*> argv;
            std::string program = MODTOOL_PATH;
            argv.push_back(program.data());
            // execv wants pointers to writable characters, so the words are copied. The copy must
            // outlive the loop that takes the pointers, as argv only refers to it.
            std::vector<std::string> copy = words;
            for (std::string& w : copy) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit ends the forked copy of the test program at once,
            // without running its exit handlers or the tests that follow; 127 is the status a
            // shell gives for a command it cannot run.
            _exit(127);
        }
    }

    // What the program writes in `how_long`.
    std::string read_for(std::chrono::milliseconds how_long) {
        // Collects for the whole time even when output has already come, and stops early only if
        // the read fails or ends. The poll waits at most 20 ms at a time, so the deadline is
        // overrun by about that much.
        std::string got;
        const auto end = std::chrono::steady_clock::now() + how_long;
        while (std::chrono::steady_clock::now() < end) {
            struct pollfd fd {
                master_, POLLIN, 0
            };
            if (poll(&fd, 1, 20) <= 0) continue;
            char bytes[4096];
            const ssize_t n = read(master_, bytes, sizeof bytes);
            if (n <= 0) break;
            got.append(bytes, size_t(n));
        }
        return got;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // The program's exit status, 1000 plus the signal's number if a signal killed it, or -1 if it
    // still runs after 300 rounds, some 3 to 6 s. A death by SIGINT is thus 1002 and cannot pass
    // for an exit with 130.
    int wait_for_exit() {
        int status = 0;
        for (int i = 0; i < 300; ++i) {
            // A full terminal buffer would block the program in its write, and it would never get
            // to its exit.
            read_for(10ms);  // keep the terminal drained
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The process has been reaped and its number may be given out again, so TearDown
                // must not kill it.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
        }
        return -1;
    }

    // The elapsed seconds of the last status line in `text`.
    static std::optional<int> last_elapsed(const std::string& text) {
        // The line is drawn again and again, so the last match is the newest time: "1:01 / 2:05"
        // gives 61. Text without such a time gives no value.
        static const std::regex time(R"((\d+):(\d\d) / \d+:\d\d)");
        std::optional<int> last;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), time);
             it != std::sregex_iterator(); ++it)
            last = std::stoi((*it)[1]) * 60 + std::stoi((*it)[2]);
        return last;
    }

    void expect_terminal_as_before() {
        struct termios after {};
        // The test's own slave descriptor is still open, so the settings can be read after the
        // program has ended.
        ASSERT_EQ(tcgetattr(slave_, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | IEXTEN),
                  before_.c_lflag & (ICANON | ECHO | IEXTEN));
        EXPECT_EQ(after.c_iflag & (IXON | ICRNL), before_.c_iflag & (IXON | ICRNL));
    }

    std::string file() const { return (drive_.path() / "SONG.MOD").string(); }

    pc::testing::TempDrive drive_;
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    struct termios before_ {};
};

TEST_F(ModtoolOnATerminal, TheLineShowsTimeMovingSpaceHoldsItAndQEnds) {
    start({"play", file()});
    const std::string first = read_for(2300ms);
    ASSERT_TRUE(last_elapsed(first)) << first;
    EXPECT_GE(*last_elapsed(first), 1) << first;
    EXPECT_NE(first.find("ord 00/04"), std::string::npos) << first;
    EXPECT_NE(first.find(" / 0:30"), std::string::npos) << first;  // four patterns of 7.7 s

    type(" ");
    const std::string pausing = read_for(300ms);  // the line says so at once
    EXPECT_NE(pausing.find("paused"), std::string::npos) << pausing;
    const std::string held = read_for(1500ms);
    EXPECT_EQ(held, "");  // and stands still
    // Both reads are joined so that the time is found even if the paused line came without one.
    const std::optional<int> at_hold = last_elapsed(first + pausing);

    type(" ");
    const std::string resumed = read_for(1500ms);
    ASSERT_TRUE(last_elapsed(resumed));
    ASSERT_TRUE(at_hold);
    // 2.3 s before the hold and 1.5 s after it: the 1.8 s held did not count.
    EXPECT_LE(*last_elapsed(resumed), 4);
    // Resuming must not start the song again or fall behind the time shown at the hold.
    EXPECT_GE(*last_elapsed(resumed), *at_hold);

    type("q");
    EXPECT_EQ(wait_for_exit(), 0);
    expect_terminal_as_before();
}

TEST_F(ModtoolOnATerminal, ArrowsSeekByTenSecondsAndCtrlCEndsCleanly) {
    start({"play", file()});
    read_for(800ms);
    type("\x1b[C");  // right: 10 s on
    const std::string after_seek = read_for(800ms);
    ASSERT_TRUE(last_elapsed(after_seek)) << after_seek;
    EXPECT_GE(*last_elapsed(after_seek), 10);
    // Ten seconds on from the start lies between 7.68 s and 15.36 s, which is the second position,
    // counted from 0.
    EXPECT_NE(after_seek.find("ord 01/04"), std::string::npos) << after_seek;
    type("\x1b[D");  // left: back again
    const std::string back = read_for(800ms);
    ASSERT_TRUE(last_elapsed(back));
    EXPECT_LE(*last_elapsed(back), 3);
    type("\x03");  // Ctrl-C
    EXPECT_EQ(wait_for_exit(), 130);
    expect_terminal_as_before();
}

TEST_F(ModtoolOnATerminal, NGoesOnToTheNextFileAndAfterTheLastEnds) {
    for (const char* title : {"first", "second"}) {
        std::vector<uint8_t> bytes = song(4).file_bytes();
        // A MOD file's first 20 bytes are its title. Clearing them keeps the rest of a longer old
        // title from showing after the new one.
        std::fill(bytes.begin(), bytes.begin() + 20, 0);
        std::copy(title, title + std::strlen(title), bytes.begin());
        drive_.write(std::string(title) + ".mod", bytes);
    }
    start(
        {"play", (drive_.path() / "first.mod").string(), (drive_.path() / "second.mod").string()});
    const std::string first = read_for(800ms);
    EXPECT_NE(first.find("first 0:0"), std::string::npos) << first;
    type("n");
    const std::string second = read_for(800ms);
    // The title followed by a time under ten seconds shows that the second file begins at its own
    // start.
    EXPECT_NE(second.find("second 0:0"), std::string::npos) << second;
    type("n");
    EXPECT_EQ(wait_for_exit(), 0);
    expect_terminal_as_before();
}

TEST(ModtoolPlay, WithoutATerminalItPlaysWithoutTheLine) {
    pc::testing::TempDrive drive;
    ModuleSpec one = song(1);
    // The speed command goes to channel 1 because channel 0 has the note on this row.
    one.cell(0, 0, 1) = FileCell{0, 0, 0xF, 1};  // speed 1: 64 ticks, 1.3 s
    drive.write("ONE.MOD", one.file_bytes());
    const std::string command = std::string("SDL_AUDIODRIVER=dummy ") + MODTOOL_PATH + " play " +
                                (drive.path() / "ONE.MOD").string() + " " +
                                (drive.path() / "ONE.MOD").string() + " </dev/null 2>&1";
    const auto started = std::chrono::steady_clock::now();
    const pc::testing::CommandRun run = pc::testing::run_command(command);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    // Two files of 1.3 s each, played one after the other at the device's pace.
    EXPECT_GE(seconds, 2.2);
}

// A song of 1.3 s ends by itself; with --loop it plays on until it is stopped (here by the
// SIGINT that timeout sends after 3 s, which play takes as Ctrl-C).
TEST(ModtoolPlay, OnlyLoopPlaysOnAfterTheSongsEnd) {
    pc::testing::TempDrive drive;
    ModuleSpec one = song(1);
    one.cell(0, 0, 1) = FileCell{0, 0, 0xF, 1};
    drive.write("ONE.MOD", one.file_bytes());
    for (const bool loop : {false, true}) {
        // With --preserve-status timeout passes on the program's own status; otherwise it would
        // give 124 whenever the time ran out. Without --loop the song ends well before the 3 s.
        const std::string command =
            std::string("SDL_AUDIODRIVER=dummy timeout --preserve-status -s INT 3 ") +
            MODTOOL_PATH + " play " + (drive.path() / "ONE.MOD").string() +
            (loop ? " --loop" : "") + " </dev/null >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), loop ? 130 : 0) << loop;
    }
}

TEST(ModtoolPlay, WithoutASoundDeviceOneLineAndStatusThree) {
    pc::testing::TempDrive drive;
    drive.write("SONG.MOD", song(1).file_bytes());
    const std::string command = std::string("SDL_AUDIODRIVER=no_such_driver ") + MODTOOL_PATH +
                                " play " + (drive.path() / "SONG.MOD").string() + " 2>&1";
    const pc::testing::CommandRun run = pc::testing::run_command(command);
    const std::string& said = run.output;
    EXPECT_EQ(run.exit_code, 3);
    // rfind from position 0 matches only at the beginning, so nothing may be printed before the
    // message.
    EXPECT_EQ(said.rfind("modtool play: no sound device: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

TEST(StatusLine, FiguresMetersAndTheTitleGivingWay) {
    PlayStatus s;
    s.title = "a long title of a song";
    // Seconds are cut, not rounded: 61.9 shows as 1:01.
    s.elapsed_seconds = 61.9;
    s.total_seconds = 125;
    s.order_position = 3;
    s.song_length = 21;
    s.pattern = 7;
    s.row = 12;
    s.speed = 6;
    s.bpm = 125;
    // One meter for each channel: 0 is a blank, 64 the full block, 32 the half block, and even 1
    // shows the lowest bar.
    s.levels = {0, 64, 32, 1};
    const std::string line = status_line(s, 200);
    EXPECT_EQ(line,
              "a long title of a song 1:01 / 2:05  ord 03/21  pat 07  row 12  spd 6  bpm 125 "
              "[ \u2588\u2584\u2581]");
    // The whole line takes 84 columns, so at 80 the title is shortened and ends in "~" while the
    // figures stay.
    const std::string narrow = status_line(s, 80);
    EXPECT_EQ(narrow.find("a long title of a song"), std::string::npos);
    EXPECT_NE(narrow.find("~ 1:01 / 2:05"), std::string::npos) << narrow;
    s.paused = true;
    EXPECT_NE(status_line(s, 200).find("paused"), std::string::npos);
    EXPECT_EQ(minutes_and_seconds(0), "0:00");
    EXPECT_EQ(minutes_and_seconds(599.99), "9:59");
}

}  // namespace
}  // namespace modtool
