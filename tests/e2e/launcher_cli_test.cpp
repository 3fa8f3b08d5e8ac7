// The launcher executable as a person starts it: headless, keys typed ahead, screenshots.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

struct Outcome {
    int exit_code;
    std::string output;
};

Outcome run_launcher(const fs::path& dir, const std::string& args) {
    std::string command = "cd '" + dir.string() + "' && '" + LAUNCHER_EXE + "' " + args + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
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
    EXPECT_NE(out.output.find("Select your sound-machine...\n\r1.  Blasia (MONO)"), std::string::npos);
    EXPECT_NE(out.output.find("Emberparty"), std::string::npos) << "the closing line";
    EXPECT_TRUE(drive.exists("logo.png"));
    EXPECT_FALSE(temporary_files_left(drive));
}

TEST(LauncherCli, WithoutVexoraTheRunStillExitsZeroAndCleansUp) {
    TempDrive drive;
    Outcome out = run_launcher(drive.path(), "--headless --keys 4");
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_FALSE(temporary_files_left(drive));
}

TEST(LauncherCli, AnUnknownOptionRunsNothing) {
    TempDrive drive;
    Outcome out = run_launcher(drive.path(), "--headless --bogus");
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_TRUE(drive.names().empty());
}

}  // namespace
