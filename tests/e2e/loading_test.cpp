// What the launcher loads: the video encoders only for a recording, SDL only for a window, so
// that every other run starts without their libraries. The dynamic loader itself reports
// what it opens (LD_DEBUG=files), the module and the libraries it brings included.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/command_run.h"
#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

// Everything the run wrote to its standard output and error, the loader's report included.
std::string libraries_opened(const TempDrive& drive, const std::string& environment,
                             const std::string& args) {
    std::string command = "cd '" + drive.path().string() + "' && LD_DEBUG=files " + environment +
                          " '" + VEXORA_EXE + "' " + args + " </dev/null 2>&1";
    return pc::testing::run_command(command).output;
}

TEST(LauncherLoading, EachRunOpensOnlyTheLibrariesItUses) {
    constexpr const char* DUMMY_DISPLAY = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
    struct Case {
        const char* environment;
        const char* args;
        bool encoders, sdl;
    };
    const std::vector<Case> cases{
        {"", "--help", false, false},
        {"", "--headless --keys 4 --until 0.1", false, false},
        {"", "--headless --keys 4 --until 0.1 --video a.mp4 --video-size 64x48", true, false},
        {DUMMY_DISPLAY, "--keys 4 --until 0.1", false, true},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        std::string report = libraries_opened(drive, c.environment, c.args);
        // The loader names each library it opens; without LD_DEBUG the test would see none.
        ASSERT_NE(report.find("libc.so"), std::string::npos) << report;
        EXPECT_EQ(report.find("video_recorder.so") != std::string::npos, c.encoders) << c.args;
        EXPECT_EQ(report.find("libavcodec") != std::string::npos, c.encoders) << c.args;
        EXPECT_EQ(report.find("libSDL2") != std::string::npos, c.sdl) << c.args;
    }
}

}  // namespace
