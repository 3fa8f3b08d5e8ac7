// The host executable when something outside the programs goes wrong: a program file
// that is damaged, faults or is not there. Each is said in one line, ends with a status of
// its own, and leaves nothing behind in the drive or the temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/native/host.h"
#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"
#include "platform/testing/small_disk.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

struct Outcome {
    int exit_code;  // -1 for a death by signal
    std::string errors;
};

// A run in `drive` with its own temporary directory `temp`, stderr kept.
Outcome run_vexora(const TempDrive& drive, const TempDrive& temp, const std::string& args) {
    std::string command = "TMPDIR='" + temp.path().string() + "' '" + VEXORA_EXE + "' --drive '" +
                          drive.path().string() + "' " + args + " </dev/null 2>&1 >/dev/null";
    pc::testing::CommandRun run = pc::testing::run_command(command);
    return {run.exit_code, run.output};
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

size_t lines_in(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(LauncherFailures, ADamagedProgramFileIsRefusedInOneLineAndLeavesNothing) {
    const std::vector<uint8_t> good = read_file(VEXORA_DAT);
    ASSERT_GT(good.size(), 100'000u);
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    for (size_t length : {size_t(0), size_t(10), size_t(5000), good.size() - 1})
        cases.push_back({"cut to " + std::to_string(length),
                         std::vector<uint8_t>(good.begin(), good.begin() + long(length)),
                         length < 8 ? "is not a program file" : "is damaged: it is cut short"});
    std::mt19937 random(30);
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> flipped = good;
        for (int bit = 0; bit < 1 + i % 3; ++bit) {
            size_t at = 64 + random() % (good.size() - 64);
            flipped[at] ^= uint8_t(1u << (random() % 8));
        }
        cases.push_back({"flipped " + std::to_string(i), flipped,
                         "is damaged: its contents do not match their digest"});
    }
    std::vector<uint8_t> other_version = good;
    other_version[16] ^= 0x40;
    cases.push_back({"other version", other_version, "was built for version"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDrive drive, temp;
        drive.write("vexora.dat", c.bytes);
        Outcome out = run_vexora(drive, temp, "--headless --keys 4");
        EXPECT_EQ(out.exit_code, pc::EXIT_PROGRAM_REFUSED) << out.errors;
        std::string file = (drive.path() / "vexora.dat").string();
        EXPECT_NE(out.errors.find("vexora: " + file + " " + c.reason), std::string::npos)
            << out.errors;
        EXPECT_EQ(lines_in(out.errors), 1u) << out.errors;
        EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
        EXPECT_TRUE(temp.names().empty());
    }
}

TEST(LauncherFailures, AProgramThatFaultsEndsTheRunWithSeventyAndItsFilesGo) {
    for (const char* tail : {"fault", "fault=bus"}) {
        SCOPED_TRACE(tail);
        TempDrive drive, temp;
        fs::copy_file(PROBE_DAT, drive.path() / "vexora.dat");
        Outcome out = run_vexora(drive, temp, std::string("--headless --keys 4 -- ") + tail);
        EXPECT_EQ(out.exit_code, pc::EXIT_INTERNAL_ERROR) << out.errors;
        EXPECT_NE(out.errors.find("vexora: internal error: SIG"), std::string::npos) << out.errors;
        EXPECT_EQ(lines_in(out.errors), 1u) << out.errors;
        // The probe's own file and the launcher's pictures are deleted.
        EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
        EXPECT_TRUE(temp.names().empty());
    }
}

TEST(LauncherFailures, AMissingProgramFileHasAStatusOfItsOwn) {
    TempDrive drive, temp;
    Outcome out = run_vexora(drive, temp, "--headless --keys 4");
    EXPECT_EQ(out.exit_code, pc::EXIT_PROGRAM_MISSING) << out.errors;
    EXPECT_NE(
        out.errors.find("the program file vexora.dat was not found in " + drive.path().string()),
        std::string::npos)
        << out.errors;
    EXPECT_TRUE(drive.names().empty());
}

// A run started in the background; its output goes to `log`.
pid_t start_vexora(const TempDrive& drive, const std::string& args, const fs::path& log) {
    pid_t child = fork();
    if (child == 0) {
        std::string command = "exec '" + std::string(VEXORA_EXE) + "' --drive '" +
                              drive.path().string() + "' " + args + " </dev/null >'" +
                              log.string() + "' 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Whether some process holds the drive's lock, as a second run would find it.
bool drive_locked(const TempDrive& drive) {
    int fd = ::open(drive.path().c_str(), O_RDONLY | O_DIRECTORY);
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);  // lets go again
    return locked;
}

bool wait_until_locked(const TempDrive& drive) {
    for (int i = 0; i < 500; ++i) {
        if (drive_locked(drive)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int exit_status_of(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LauncherFailures, ASecondRunOnTheSameDriveIsRefusedAndTheFirstIsUntouched) {
    TempDrive drive, temp, logs;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    // The whole show; held still while the second run tries, so that it cannot be over yet.
    pid_t first = start_vexora(drive, "--headless --keys 4", logs.path() / "first");
    ASSERT_TRUE(wait_until_locked(drive));
    kill(first, SIGSTOP);
    Outcome second = run_vexora(drive, temp, "--headless --keys 4 --until 30");
    kill(first, SIGCONT);
    EXPECT_EQ(second.exit_code, pc::EXIT_DRIVE_IN_USE) << second.errors;
    EXPECT_EQ(second.errors, "vexora: the drive " + drive.path().string() +
                                 " is in use by another run; wait for it to end or give "
                                 "another --drive\n");
    EXPECT_EQ(exit_status_of(first), 0);
    std::vector<uint8_t> log = read_file(logs.path() / "first");
    EXPECT_EQ(std::string(log.begin(), log.end()).find("vexora: "), std::string::npos)
        << "the first run said nothing of trouble";
    EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
}

TEST(LauncherFailures, TheLockOfARunThatWasKilledIsGone) {
    TempDrive drive, temp, logs;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    pid_t first = start_vexora(drive, "--headless --keys 4 --until 60", logs.path() / "first");
    ASSERT_TRUE(wait_until_locked(drive));
    kill(first, SIGKILL);
    EXPECT_EQ(exit_status_of(first), 128 + SIGKILL);
    Outcome next = run_vexora(drive, temp, "--headless --keys 4 --until 1");
    EXPECT_EQ(next.exit_code, 0) << next.errors;
}

// Every write that meets a full drive is said once, with the file's name; the show goes on
// as it would on the PC, and the status says that not all was written.
TEST(LauncherFailures, AFullDriveIsSaidOncePerFileAndGivesItsStatus) {
    uint64_t program = fs::file_size(VEXORA_DAT);
    pc::testing::SmallDisk disk(program + 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::copy_file(VEXORA_DAT, disk.path() / "vexora.dat");
    disk.fill_leaving(0);
    TempDrive temp;
    std::string command = "TMPDIR='" + temp.path().string() + "' '" + VEXORA_EXE + "' --drive '" +
                          disk.path().string() +
                          "' --headless --keys 4 --until 3 </dev/null 2>&1 >/dev/null";
    pc::testing::CommandRun run = pc::testing::run_command(command);
    const std::string& errors = run.output;
    ASSERT_NE(run.exit_code, -1) << "died by a signal";
    EXPECT_EQ(run.exit_code, pc::EXIT_DRIVE_FULL) << errors;
    std::string line =
        "vexora: the drive " + disk.path().string() + " is full: t1rw.$$$ could not be written\n";
    size_t at = errors.find(line);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "said once: " << errors;
    EXPECT_EQ(errors.find("internal error"), std::string::npos) << errors;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Two stop signals 10 ms apart while a WAV and a video are recorded: the second comes while
// the first is still being obeyed (the video being finished) and ends the process at once.
// The status is the first signal's; the WAV keeps a header that matches its whole frames and
// its own name; nothing unfinished is left.
TEST(LauncherFailures, ASecondSignalDuringShutdownKeepsTheWavWhole) {
    TempDrive drive, outputs, logs;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    fs::path wav = outputs.path() / "show.wav";
    pid_t run = start_vexora(drive,
                             "--headless --keys 4 --wav '" + wav.string() + "' --video '" +
                                 (outputs.path() / "show.mp4").string() + "'",
                             logs.path() / "log");
    // Until the WAV holds half a second on disk, however long the host takes to get there
    // (a recording first surveys its run).
    fs::path part = wav.string() + ".part";
    std::error_code ec;
    for (int wait = 0;
         wait < 2000 && !(fs::exists(part, ec) && fs::file_size(part, ec) > 44u + 48000u * 4u / 2u);
         ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(run, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(run, SIGINT);
    EXPECT_EQ(exit_status_of(run), 128 + SIGTERM);
    std::vector<uint8_t> log_bytes = read_file(logs.path() / "log");
    std::string log(log_bytes.begin(), log_bytes.end());
    EXPECT_NE(log.find("vexora: stopped at once by SIGINT; kept " + wav.string() + "\n"),
              std::string::npos)
        << log;
    for (const std::string& name : outputs.names())
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    ASSERT_TRUE(fs::exists(wav));
    std::vector<uint8_t> b = read_file(wav);
    ASSERT_GT(b.size(), 44u + 48000u * 4u / 10u) << "a good part of a second of sound";
    EXPECT_EQ((b.size() - 44) % 4, 0u);
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
}

// An X display that takes connections and never answers them, as a hung server does.
class SilentDisplay {
  public:
    SilentDisplay() {
        number_ = 100 + int(getpid() % 800);
        fs::create_directories("/tmp/.X11-unix");
        path_ = "/tmp/.X11-unix/X" + std::to_string(number_);
        fs::remove(path_);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 8) == 0;
    }
    ~SilentDisplay() {
        ::close(fd_);
        fs::remove(path_);
    }
    bool listening() const { return listening_; }
    std::string environment() const {
        return "DISPLAY=:" + std::to_string(number_) + " SDL_VIDEODRIVER=x11";
    }

  private:
    int number_ = 0, fd_ = -1;
    std::string path_;
    bool listening_ = false;
};

pid_t start_with_environment(const std::string& environment, const TempDrive& drive,
                             const std::string& args, const fs::path& log) {
    pid_t child = fork();
    if (child == 0) {
        std::string command = "exec env " + environment + " '" + std::string(VEXORA_EXE) +
                              "' --drive '" + drive.path().string() + "' " + args +
                              " </dev/null >'" + log.string() + "' 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits up to `limit` for the child; -1 when it is still running then (and is killed).
int exit_status_within(pid_t child, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string text_of(const fs::path& file) {
    std::vector<uint8_t> bytes = read_file(file);
    return std::string(bytes.begin(), bytes.end());
}

TEST(LauncherFailures, AWindowWhoseDisplayNeverAnswersIsStoppedByTheFirstSignal) {
    SilentDisplay display;
    if (!display.listening()) GTEST_SKIP() << "no socket for a display can be made here";
    TempDrive drive, logs;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    pid_t run =
        start_with_environment(display.environment(), drive, "--keys 4", logs.path() / "log");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::string log = text_of(logs.path() / "log");
    if (log.find("no display") != std::string::npos) GTEST_SKIP() << "no X11 for SDL: " << log;
    kill(run, SIGINT);
    EXPECT_EQ(exit_status_within(run, std::chrono::milliseconds(3000)), 128 + SIGINT);
    EXPECT_NE(text_of(logs.path() / "log").find("vexora: stopped at once by SIGINT"),
              std::string::npos)
        << text_of(logs.path() / "log");
}

TEST(LauncherFailures, AWindowWhoseDisplayNeverAnswersGivesUpInTenSeconds) {
    SilentDisplay display;
    if (!display.listening()) GTEST_SKIP() << "no socket for a display can be made here";
    TempDrive drive, logs;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    auto started = std::chrono::steady_clock::now();
    pid_t run =
        start_with_environment(display.environment(), drive, "--keys 4", logs.path() / "log");
    int status = exit_status_within(run, std::chrono::milliseconds(20'000));
    std::string log = text_of(logs.path() / "log");
    if (log.find("no display") != std::string::npos) GTEST_SKIP() << "no X11 for SDL: " << log;
    EXPECT_EQ(status, 2) << log;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(log, "vexora: the display did not answer within 10 s; use --headless\n");
    EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
}

// Without --drive the run's drive is made in the temporary directory: one without room is a
// full drive too, said as such.
TEST(LauncherFailures, AFullTemporaryDirectoryIsAFullDrive) {
    pc::testing::SmallDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    disk.fill_leaving(0);
    std::string command = "TMPDIR='" + disk.path().string() + "' '" + VEXORA_EXE +
                          "' --headless --keys 4 --until 1 </dev/null 2>&1 >/dev/null";
    pc::testing::CommandRun run = pc::testing::run_command(command);
    const std::string& errors = run.output;
    ASSERT_NE(run.exit_code, -1) << "died by a signal";
    EXPECT_EQ(run.exit_code, pc::EXIT_DRIVE_FULL) << errors;
    EXPECT_EQ(errors, "vexora: the temporary directory " + disk.path().string() +
                          " is full: vexora.dat could not be copied to the run's drive\n");
}

// The program file is no longer copied to the temporary directory to be mapped: a missing
// one changes nothing for the run.
TEST(LauncherFailures, AMissingTemporaryDirectoryDoesNotStopTheProgram) {
    TempDrive drive;
    fs::copy_file(PROBE_DAT, drive.path() / "vexora.dat");
    std::string command = "TMPDIR=/nonexistent/dir '" + std::string(VEXORA_EXE) + "' --drive '" +
                          drive.path().string() +
                          "' --headless --keys 4 </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(drive.exists("probe.txt")) << "the program ran";
}

}  // namespace
