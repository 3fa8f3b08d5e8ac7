// How whole runs end: at an --until time, with notes of the machine, with outputs that could
// not be written, and with stop signals that come close together.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "host/core/cleanup.h"
#include "host/tests/run_host_fixture.h"
#include "platform/testing/small_disk.h"

namespace pc {
namespace {

using namespace host_testing;

// Reads the length fields of a WAV: the RIFF size at offset 4 and the size of the sound at offset
// 40.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// ---- --until -------------------------------------------------------------------------------

void make_a_file_and_run_ten_seconds() {
    // The file is left on the drive on purpose, closed, so that the end of the run has something
    // to delete.
    dos_close(uint16_t(dos_create("RUN.TMP").value));
    busy_until(10 * PS_PER_SECOND);
    // Reached only if the run is not cut short, so a false seen.ran proves that the program was
    // stopped inside its wait.
    seen.ran = true;
}

void make_a_file_and_wait_for_a_key() {
    dos_close(uint16_t(dos_create("RUN.TMP").value));
    // No test presses a key, so this program makes no progress of its own and the end time must be
    // noticed while it is idle.
    bios_wait_key();
    seen.ran = true;
}

TEST_F(RunHost, UntilEndsTheRunAtThatTimeWithStatusZeroTheSoundUpToItAndNoFilesLeft) {
    struct Case {
        const char* name;
        void (*program)();
    };
    for (const Case& c : {Case{"busy", make_a_file_and_run_ten_seconds},
                          Case{"waiting for a key", make_a_file_and_wait_for_a_key}}) {
        SCOPED_TRACE(c.name);
        testing::TempDrive out_dir;
        // The sound goes to a directory of its own, so that an empty drive shows that RUN.TMP was
        // deleted.
        fs::path wav = out_dir.path() / "run.wav";
        EXPECT_EQ(run(c.program, {"--until", "0.5", "--wav", wav.string()}), EXIT_UNTIL);
        EXPECT_FALSE(seen.ran);
        EXPECT_TRUE(drive.names().empty());
        EXPECT_NE(err.find("prog: --until: the run ended at 0.50"), std::string::npos) << err;
        std::vector<uint8_t> bytes = out_dir.read("run.wav");
        ASSERT_GE(bytes.size(), 44u);
        // A stereo frame has 4 bytes. The 480 frames of tolerance below are 10 ms.
        uint32_t frames = le32(bytes, 40) / 4;
        EXPECT_GE(frames, 24000u);         // 0.5 s at 48 kHz
        EXPECT_LT(frames, 24000u + 480u);  // stopped within the pace after it
    }
}

TEST_F(RunHost, ScreenshotsAfterTheUntilTimeAreMissingAndTheStatusSaysSo) {
    fs::path late = drive.path() / "late.png";
    EXPECT_EQ(run(make_a_file_and_run_ten_seconds,
                  {"--until", "0.2", "--screenshot", "0.1=" + (drive.path() / "early.png").string(),
                   "--screenshot", "0.3=" + late.string()}),
              EXIT_OUTPUT_INCOMPLETE);
    // early.png lies on the same drive and stays, since it is an output of the run, while the
    // program's RUN.TMP is gone.
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"early.png"}));
    EXPECT_NE(err.find(late.string() + " not taken"), std::string::npos) << err;
}

// ---- notes of the machine ------------------------------------------------------------------

void run_a_missing_program_then_say_hello() {
    // An empty DOS command tail: a length of zero, then the carriage return that ends it.
    uint8_t tail[2] = {0, 0x0D};
    uint16_t psp = dos_get_psp();
    // The command tail belongs at offset 0x80 of the program's PSP, which is where the parameter
    // block below points.
    uint8_t* tail_memory = physical(physical_address(psp, 0x80));
    std::memcpy(tail_memory, tail, sizeof tail);
    // Environment segment 0 lets the child take over its parent's environment. Then come the
    // command tail and the two file control blocks at 0x5C and 0x6C, each as offset and segment in
    // this PSP.
    ExecParamBlock block{0, 0x80, psp, 0x5C, psp, 0x6C, psp};
    // Here ran means that the exec was refused as it should be.
    seen.ran = !dos_exec("NOPE.DAT", block).ok;
    // Bytes written to port 0xE9 are gathered into a line, which goes out at the newline. The tab
    // arrives as a dot, so "hello\tthere" is expected as "hello.there".
    for (char c : std::string("hello\tthere\n")) out8(0xE9, uint8_t(c));
}

TEST_F(RunHost, TheMachineSaysWhatTheProgramsCannotOnStderrOneLineEach) {
    // The program went on, but the run did not do what it was asked: its status says so.
    EXPECT_EQ(run(run_a_missing_program_then_say_hello, {}), EXIT_PROGRAM_MISSING);
    EXPECT_TRUE(seen.ran) << "the exec failed";
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "prog: the program file NOPE.DAT was not found in " + drive.path().string() +
                       "\nprog: hello.there\n");
}

// ---- outputs that cannot be written --------------------------------------------------------

void two_seconds() {
    busy_until(2 * PS_PER_SECOND);
}

// Two seconds of sound need 2 * 48000 * 4 = 384,000 bytes and the disk has 65,536, so writing must
// fail partway with a good deal already stored.
TEST_F(RunHost, AWavOnAFullDiskKeepsWhatItHoldsAndTheStatusIsFour) {
    testing::SmallDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::path wav = disk.path() / "run.wav";
    EXPECT_EQ(run(two_seconds, {"--wav", wav.string()}), EXIT_OUTPUT_INCOMPLETE);
    EXPECT_NE(err.find("prog: --wav: cannot write " + wav.string()), std::string::npos) << err;
    EXPECT_NE(err.find("s of the sound"), std::string::npos) << err;
    ASSERT_TRUE(fs::exists(wav));
    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 44u);
    // The header tells the truth about what is in the file, whole frames only.
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ((bytes.size() - 44) % 4, 0u);
    // Less than the full two seconds, which proves that the disk did run out during the test.
    EXPECT_LT(bytes.size(), 2u * 48000 * 4);
}

TEST_F(RunHost, AWavWithNoRoomEvenForItsHeaderIsRemoved) {
    testing::SmallDisk disk(16 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    // With no free space even opening the WAV fails. The run is then refused at its start with
    // EXIT_USAGE and does not end with an incomplete output.
    disk.fill_leaving(0);
    fs::path wav = disk.path() / "run.wav";
    EXPECT_EQ(run(two_seconds, {"--wav", wav.string()}), EXIT_USAGE);
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_NE(err.find("prog: --wav: cannot write"), std::string::npos) << err;
}

TEST_F(RunHost, AScreenshotOnAFullDiskLeavesNoFileAndTheStatusIsFour) {
    testing::SmallDisk disk(16 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    disk.fill_leaving(0);
    fs::path shot = disk.path() / "shot.png";
    // The screenshot is due at 1 s of a two-second program, so the full disk is only met while the
    // run is under way, hence the status for an incomplete output.
    EXPECT_EQ(run(two_seconds, {"--screenshot", "1=" + shot.string()}), EXIT_OUTPUT_INCOMPLETE);
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_NE(err.find("prog: --screenshot: cannot write " + shot.string()), std::string::npos)
        << err;
}

// ---- stop signals --------------------------------------------------------------------------

void make_files_then_get_two_signals() {
    dos_close(uint16_t(dos_create("ONE.TMP").value));
    // One file is closed and one still open when the signals come, as both kinds have to be
    // deleted.
    dos_create("TWO.TMP");  // still open
    raise(SIGTERM);
    raise(SIGTERM);  // before any pace could act on the first
    busy_until(10 * PS_PER_SECOND);
    seen.ran = true;
}

TEST_F(RunHost, TwoStopSignalsAtOnceStillDeleteTheFilesOfTheRun) {
    // A file from before the run, which the clean-up must leave alone.
    drive.write("KEEP.DAT", {1});
    // The run goes into a child process because the second signal may end the process on the spot,
    // which would take the test program with it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<std::string> all{"prog", "--drive", drive.path().string(), "--headless"};
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        int code =
            run_host(int(argv.size()), argv.data(), {"prog", "0", make_files_then_get_two_signals});
        // _exit keeps the child from going on with the tests or running exit handlers of the
        // parent. A status of 0 becomes 99, so a run that ended normally stands out in the failure
        // message.
        _exit(code == 0 ? 99 : code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited by itself with a status; being killed by SIGTERM would fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_SIGNAL_BASE + SIGTERM);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"KEEP.DAT"}));
}

// ---- the clean-up list ---------------------------------------------------------------------

TEST(CleanupList, DeletesWhatIsListedOnceAndForgetsWhatIsNotItsOwn) {
    testing::TempDrive dir;
    dir.write("a", {1});
    dir.write("b", {2});
    dir.write("c", {3});
    EXPECT_TRUE(cleanup::add(dir.path() / "a"));
    EXPECT_TRUE(cleanup::add(dir.path() / "a"));  // once only
    EXPECT_TRUE(cleanup::add(dir.path() / "b"));
    EXPECT_TRUE(cleanup::add(dir.path() / "gone"));
    // a, b and gone make three: the second a adds nothing, and a path is listed without asking
    // whether the file exists.
    EXPECT_EQ(cleanup::size(), 3u);
    // Takes b off the list without touching the file, so the listing below still shows it.
    cleanup::forget(dir.path() / "b");
    EXPECT_EQ(cleanup::delete_all(), 1u);  // "gone" was never there
    EXPECT_EQ(cleanup::size(), 0u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"b", "c"}));
    // A path of LONGEST_PATH characters is already too long, and add reports that instead of
    // cutting it.
    EXPECT_FALSE(cleanup::add(std::string(cleanup::LONGEST_PATH, 'x')));
    // Fills the list to its fixed capacity with names of files that do not exist, so the signal
    // version has nothing to delete but must still empty the list.
    for (size_t i = 0; i < cleanup::CAPACITY; ++i)
        EXPECT_TRUE(cleanup::add(dir.path() / std::to_string(i)));
    EXPECT_FALSE(cleanup::add(dir.path() / "one too many"));
    cleanup::delete_all_from_signal();
    EXPECT_EQ(cleanup::size(), 0u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace pc
