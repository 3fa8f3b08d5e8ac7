// The README's first command as a newcomer meets it on a machine without a display and
// without a terminal (a container, an SSH command, CI): the build step skipped, the show runs
// headless with the Sound Blaster Pro answers and leaves its sound and a few screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing result shows up in the callers'
// size checks.
std::vector<uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

TEST(RunScript, WithoutDisplayOrTerminalRunsTheShowWithSoundAndScreenshots) {
    fs::path bin = fs::path(SHOW_BUILD_DIR) / "bin";
    // The build's bin directory outlives a run, so results left by an earlier one could otherwise
    // satisfy the checks below; names that don't exist are no error here.
    for (const char* old : {"show.wav", "screenshots"}) fs::remove_all(bin / old);
    pc::testing::TempDrive logs;
    std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY RUN_SKIP_BUILD=1 ") +
                          "BUILD_DIR='" + SHOW_BUILD_DIR + "' '" + RUN_SH + "' </dev/null >'" +
                          (logs.path() / "out").string() + "' 2>'" +
                          (logs.path() / "err").string() + "'";
    int status = std::system(command.c_str());
    std::vector<uint8_t> err = logs.read("err");
    std::string said(err.begin(), err.end());
    // WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("with the Sound Blaster Pro answers (2251); choose others with"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Sound: " + (bin / "show.wav").string()), std::string::npos) << said;

    std::vector<uint8_t> wav = bytes_of(bin / "show.wav");
    ASSERT_GT(wav.size(), 44u);
    const size_t rate = 48000;
    // Past a 44-byte header, a frame is two 16-bit samples, 4 bytes; a started last second is
    // dropped, so 71.5 s counts as 71.
    size_t frames = (wav.size() - 44) / 4;
    size_t seconds = frames / rate;
    EXPECT_GE(seconds, 71u);
    // The index counts single samples, left and right interleaved; the cast restores the sign, so
    // bytes FF FF give -1.
    auto sample = [&](size_t index) {
        return int16_t(wav[44 + 2 * index] | wav[45 + 2 * index] << 8);
    };
    // The first and last whole seconds may be quiet: with 71 seconds, s runs from 1 to 69.
    for (size_t s = 1; s + 1 < seconds; ++s) {
        double energy = 0;
        for (size_t i = s * rate * 2; i < (s + 1) * rate * 2; ++i)
            energy += double(sample(i)) * sample(i);
        EXPECT_GT(std::sqrt(energy / (2.0 * rate)), 100.0) << "second " << s << " is silent";
    }
    for (const char* shot : {"logo.png", "tube.png", "blue-tunnel.png"}) {
        std::vector<uint8_t> png = bytes_of(bin / "screenshots" / shot);
        // Also keeps the read of bytes 1 to 3 below within the vector.
        ASSERT_GT(png.size(), 8u) << shot;
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << shot;
    }
    // Looks only at bin itself, not inside its subdirectories.
    for (const auto& entry : fs::directory_iterator(bin))
        EXPECT_EQ(entry.path().filename().string().find(".$$$"), std::string::npos) << entry.path();
}

}  // namespace
