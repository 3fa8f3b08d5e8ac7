// The two programs together, headless, with no sound device: the launcher runs vexora.dat
// from the drive, the fallback timer paces the show, and everything is cleaned up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/testing/machine_fixture.h"
#include "platform/vga.h"

namespace {

using pc::testing::MachineFixture;

void install_vexora(MachineFixture& f) {
    std::filesystem::copy_file(VEXORA_DAT, f.drive().path() / "vexora.dat");
}

bool no_temporary_files(MachineFixture& f) {
    for (const auto& name : f.drive().names())
        if (name.size() > 4 && name.substr(name.size() - 4) == ".$$$") return false;
    return true;
}

// Mean brightness of a band of rows of a picture.
double brightness(const pc::ScreenPicture& p, int first_row, int last_row) {
    double sum = 0;
    for (int y = first_row; y <= last_row; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t c = p.rgb[size_t(y * p.width + x)];
            sum += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255);
        }
    return sum / (3.0 * p.width * (last_row - first_row + 1));
}

TEST(Show, LogoFadesInFromBlackAndTheRunEndsWithTheClosingLine) {
    MachineFixture f;
    install_vexora(f);
    f.type("4");
    f.capture_at(0.05);
    f.capture_at(1.0);
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    const auto& shots = f.captures();
    ASSERT_EQ(shots.count(0.05), 1u);
    ASSERT_EQ(shots.count(1.0), 1u);
    const pc::ScreenPicture& black = shots.at(0.05);
    EXPECT_EQ(std::count(black.rgb.begin(), black.rgb.end(), 0u), long(black.rgb.size()));
    const pc::ScreenPicture& lit = shots.at(1.0);
    ASSERT_EQ(lit.width, 320);
    double middle = brightness(lit, 85, 115), top = brightness(lit, 0, 60);
    EXPECT_GT(middle, 2.0) << "the logo glows in the middle rows";
    EXPECT_LT(middle, 200.0) << "and is not yet fully lit";
    EXPECT_EQ(top, 0.0);
    // The text screen holds only the closing line.
    auto lines = f.text_lines();
    EXPECT_EQ(lines[0].size(), 58u);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "line " << i;
    EXPECT_EQ(f.machine().vga().mode(), 0x03);
    EXPECT_TRUE(no_temporary_files(f));
}

TEST(Show, WithoutVexoraTheLauncherStillCleansUpAndExitsZero) {
    MachineFixture f;
    f.type("4");
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    EXPECT_TRUE(no_temporary_files(f));
}

TEST(Show, TheCommandTailReachesVexoraUnchanged) {
    MachineFixture f;
    install_vexora(f);
    f.type("4");
    f.press_at(3.0, 0x01);  // Esc: no need to watch the whole show for this
    f.run(launcher::launcher_main, "/fast  mode");
    EXPECT_EQ(f.machine().dos().last_child_command_tail(), " /fast  mode");
    EXPECT_TRUE(no_temporary_files(f));
}

TEST(Show, EscDuringTheShowEndsItAndTheLauncherDeletesEverything) {
    MachineFixture f;
    install_vexora(f);
    f.type("4");
    f.press_at(20.0, 0x01);
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    EXPECT_LT(pc::to_seconds(f.machine().now()), 21.0);
    EXPECT_EQ(f.text_lines()[0].size(), 58u);
    EXPECT_TRUE(no_temporary_files(f));
}

}  // namespace
