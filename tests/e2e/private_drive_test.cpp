// A run that names no --drive works in a folder of its own: it writes nothing where it was
// started, and the folder goes, with everything in it, however the run ends. And the
// executable finds its program file from its own place, an install moved elsewhere too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct Outcome {
    int exit_code;
    std::string errors;
};

// `exe` started in `here`, its temporary folders in `tmp`, stderr kept.
Outcome run_in(const fs::path& exe, const fs::path& here, const fs::path& tmp,
               const std::string& args) {
    std::string command = "cd " + quoted(here) + " && TMPDIR=" + quoted(tmp) + " " + quoted(exe) +
                          " " + args + " </dev/null 2>&1 >/dev/null";
    pc::testing::CommandRun run = pc::testing::run_command(command);
    return {run.exit_code, run.output};
}

TEST(PrivateDrive, ARunFromAnEmptyFolderLeavesItAndTheTemporaryFolderEmpty) {
    TempDrive here, tmp;
    Outcome out =
        run_in(VEXORA_EXE, here.path(), tmp.path(), "--headless --keys 2251 --until 30 --verbose");
    EXPECT_EQ(out.exit_code, 0) << out.errors;
    EXPECT_TRUE(here.names().empty());
    EXPECT_TRUE(tmp.names().empty());
    // Where it ran is said when asked.
    EXPECT_NE(out.errors.find("vexora: the run's drive is " + tmp.path().string() + "/vexora-"),
              std::string::npos)
        << out.errors;
}

// The drive while the show runs, and after it was stopped by one signal (the run winds down),
// two at once (the process ends from the handler) or a fault.
TEST(PrivateDrive, IsGoneAfterAStopAndAFault) {
    struct Case {
        const char* name;
        std::vector<int> signals;
    };
    for (const Case& c : std::vector<Case>{{"one Ctrl-C", {SIGINT}},
                                           {"two Ctrl-C at once", {SIGINT, SIGINT}},
                                           {"a fault", {SIGSEGV}}}) {
        TempDrive here, tmp;
        std::string command = "cd " + quoted(here.path()) + " && TMPDIR=" + quoted(tmp.path()) +
                              " exec " + quoted(VEXORA_EXE) +
                              " --headless --keys 2251 </dev/null >/dev/null 2>&1";
        pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The show is under way once the module file is on the drive (it is deleted again
        // once the player has it, so the pictures' files are looked for too).
        bool under_way = false;
        for (int i = 0; i < 500 && !under_way; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& drive : fs::directory_iterator(tmp.path())) {
                std::error_code ec;
                under_way |= fs::exists(drive.path() / "vexora.dat", ec) &&
                             fs::exists(drive.path() / "t1rw.$$$", ec);
            }
        }
        EXPECT_TRUE(under_way) << c.name;
        for (int signal : c.signals) kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(tmp.names().empty()) << c.name;
        EXPECT_TRUE(here.names().empty()) << c.name;
    }
}

// An install is bin/vexora with lib/vexora/ beside bin/; moved as a whole it still runs, and
// without its program file it says so in one line that names where it looked.
TEST(PrivateDrive, AnInstallFindsItsProgramFileFromItsOwnPlace) {
    TempDrive prefix, here, tmp;
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "lib" / "vexora");
    fs::path exe = prefix.path() / "bin" / "vexora";
    fs::copy_file(VEXORA_EXE, exe);
    fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
    Outcome broken = run_in(exe, here.path(), tmp.path(), "--headless --keys 4 --until 1");
    EXPECT_EQ(broken.exit_code, 5);
    EXPECT_EQ(broken.errors, "vexora: the program file vexora.dat is not in " +
                                 (prefix.path() / "lib" / "vexora").string() +
                                 " (is the install complete?)\n");
    fs::copy_file(VEXORA_DAT, prefix.path() / "lib" / "vexora" / "vexora.dat");
    Outcome whole = run_in(exe, here.path(), tmp.path(), "--headless --keys 4 --until 1 -q");
    EXPECT_EQ(whole.exit_code, 0) << whole.errors;
    EXPECT_EQ(whole.errors, "");
    EXPECT_TRUE(here.names().empty());
    EXPECT_TRUE(tmp.names().empty());
}

}  // namespace
