// The README's first command as a newcomer meets it on a machine without a display: the build
// step skipped, the show runs headless and leaves its sound and a few 4:3 screenshots, with
// the Sound Blaster Pro answers when there is no terminal either (a container, an SSH
// command, CI), with what is typed when there is one.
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

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// PNG files of the monitor's 4:3 shape, as the README's pictures.
void expect_screenshots_at_4_3(const fs::path& folder) {
    for (const char* shot : {"logo.png", "tube.png", "blue-tunnel.png"}) {
        std::vector<uint8_t> png = bytes_of(folder / shot);
        ASSERT_GT(png.size(), 24u) << shot;
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << shot;
        EXPECT_EQ(be32(png, 16), 640u) << shot;  // the header's width and height
        EXPECT_EQ(be32(png, 20), 480u) << shot;
    }
}

// At a terminal the menu waits for what is typed (here 4, no sound, through a terminal that
// `script` makes); the run then ends as without one, saying where its files are. Called from
// the test below, as both write the same files of the build.
void at_a_terminal_it_ends_by_saying_where_the_files_are() {
    fs::path bin = fs::path(SHOW_BUILD_DIR) / "bin";
    for (const char* old : {"show.wav", "screenshots"}) fs::remove_all(bin / old);
    pc::testing::TempDrive logs;
    std::string inner = std::string("env -u DISPLAY -u WAYLAND_DISPLAY RUN_SKIP_BUILD=1 ") +
                        "BUILD_DIR='" + SHOW_BUILD_DIR + "' '" + RUN_SH + "'";
    std::string command = "printf 4 | script -qec \"" + inner + "\" /dev/null >'" +
                          (logs.path() / "out").string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::vector<uint8_t> out = logs.read("out");
    std::string said(out.begin(), out.end());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("Answer the menu with the keys 2 2 5 1"), std::string::npos) << said;
    EXPECT_NE(said.find("Sound: " + (bin / "show.wav").string() + "; screenshots: " +
                        (bin / "screenshots").string()),
              std::string::npos)
        << said;
    EXPECT_GT(bytes_of(bin / "show.wav").size(), 44u);
    expect_screenshots_at_4_3(bin / "screenshots");
}

TEST(RunScript, WithoutDisplayItRunsHeadlessAndSaysWhereTheSoundAndPicturesAre) {
    fs::path bin = fs::path(SHOW_BUILD_DIR) / "bin";
    for (const char* old : {"show.wav", "screenshots"}) fs::remove_all(bin / old);
    pc::testing::TempDrive logs;
    std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY RUN_SKIP_BUILD=1 ") +
                          "BUILD_DIR='" + SHOW_BUILD_DIR + "' '" + RUN_SH + "' </dev/null >'" +
                          (logs.path() / "out").string() + "' 2>'" +
                          (logs.path() / "err").string() + "'";
    int status = std::system(command.c_str());
    std::vector<uint8_t> err = logs.read("err");
    std::string said(err.begin(), err.end());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("with the Sound Blaster Pro answers (2251); choose others with"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Sound: " + (bin / "show.wav").string()), std::string::npos) << said;

    std::vector<uint8_t> wav = bytes_of(bin / "show.wav");
    ASSERT_GT(wav.size(), 44u);
    const size_t rate = 48000;
    size_t frames = (wav.size() - 44) / 4;
    size_t seconds = frames / rate;
    EXPECT_GE(seconds, 71u);
    auto sample = [&](size_t index) {
        return int16_t(wav[44 + 2 * index] | wav[45 + 2 * index] << 8);
    };
    for (size_t s = 1; s + 1 < seconds; ++s) {
        double energy = 0;
        for (size_t i = s * rate * 2; i < (s + 1) * rate * 2; ++i)
            energy += double(sample(i)) * sample(i);
        EXPECT_GT(std::sqrt(energy / (2.0 * rate)), 100.0) << "second " << s << " is silent";
    }
    expect_screenshots_at_4_3(bin / "screenshots");
    for (const auto& entry : fs::directory_iterator(bin))
        EXPECT_EQ(entry.path().filename().string().find(".$$$"), std::string::npos) << entry.path();
    at_a_terminal_it_ends_by_saying_where_the_files_are();
}

}  // namespace
