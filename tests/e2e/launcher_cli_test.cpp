// The launcher executable as a person starts it: headless, keys typed ahead, screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

struct Outcome {
    int exit_code;
    std::string output;
};

// In `dir`, with it as the DOS drive: these tests are about what the show does to a drive.
Outcome run_launcher(const fs::path& dir, const std::string& args) {
    std::string command =
        "cd '" + dir.string() + "' && '" + VEXORA_EXE + "' --drive . " + args + " 2>/dev/null";
    pc::testing::CommandRun run = pc::testing::run_command(command);
    return {run.exit_code, run.output};
}

bool temporary_files_left(const TempDrive& drive) {
    for (const auto& name : drive.names())
        if (name.find(".$$$") != std::string::npos) return true;
    return false;
}

TEST(LauncherCli, HeadlessNoSoundRunShowsTheMenuAndCleansUp) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    Outcome out = run_launcher(drive.path(), "--headless --keys 4 --screenshot 1.0=logo.png");
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_NE(out.output.find("Select your sound-machine...\n\r1.  Blasia (MONO)"),
              std::string::npos);
    EXPECT_NE(out.output.find("Emberparty"), std::string::npos) << "the closing line";
    EXPECT_TRUE(drive.exists("logo.png"));
    EXPECT_FALSE(temporary_files_left(drive));
}

TEST(LauncherCli, WithoutVexoraTheRunEndsWithItsStatusAndCleansUp) {
    TempDrive drive;
    Outcome out = run_launcher(drive.path(), "--headless --keys 4");
    EXPECT_EQ(out.exit_code, 5);
    EXPECT_FALSE(temporary_files_left(drive));
}

// The user's own files under the show's names: a read-only one is left alone (the launcher
// skips that picture); a writable one is the show's to overwrite, and a stopped run leaves it
// as the run left it.
TEST(LauncherCli, AReadOnlyFileOfTheUsersIsLeftAloneAndTheShowRunsOn) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    drive.write("t1rw.$$$", {'m', 'i', 'n', 'e'});
    fs::permissions(drive.path() / "t1rw.$$$", fs::perms::owner_read | fs::perms::group_read);
    Outcome out = run_launcher(drive.path(), "--headless --keys 4");
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_NE(out.output.find("Emberparty"), std::string::npos) << "the closing line";
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"t1rw.$$$", "vexora.dat"}));
    EXPECT_EQ(drive.read("t1rw.$$$"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(LauncherCli, AWritableFileOfTheUsersHoldsTheShowsBytesAfterAStoppedRun) {
    TempDrive drive;
    fs::copy_file(VEXORA_DAT, drive.path() / "vexora.dat");
    drive.write("t2rw.$$$", {'m', 'i', 'n', 'e'});
    // Stopped in the menu, after the pictures were written.
    Outcome out = run_launcher(drive.path(), "--headless --until 1");
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(drive.names(), (std::vector<std::string>{"t2rw.$$$", "vexora.dat"}));
    EXPECT_GT(drive.read("t2rw.$$$").size(), 4u);
}

TEST(LauncherCli, AnUnknownOptionRunsNothing) {
    TempDrive drive;
    Outcome out = run_launcher(drive.path(), "--headless --bogus");
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_TRUE(drive.names().empty());
}

}  // namespace
