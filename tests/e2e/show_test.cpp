// The two programs together, headless, with no sound device: the launcher runs vexora.dat
// from the drive, the fallback timer paces the show, and everything is cleaned up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "launcher/launcher.h"
#include "platform/firmware/bios.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/chips/pic.h"
#include "platform/testing/machine_fixture.h"
#include "platform/chips/vga.h"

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

// Keys struck while the show runs, the Esc that ends it among them, stay out of the BIOS
// keyboard buffer, even while still held down as the launcher lets the keyboard interrupt in
// again at the end.
struct HeldEscCase {
    const char* name;
    double hold_seconds;
    bool key_before = false;  // an A struck just before the Esc
    bool key_after = false;   // and one right behind it, still waiting in the controller
};

void PrintTo(const HeldEscCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowEndsByEsc : public ::testing::TestWithParam<HeldEscCase> {};

TEST_P(ShowEndsByEsc, NothingReachesTheKeyboardBuffer) {
    const HeldEscCase c = GetParam();
    MachineFixture f;
    install_vexora(f);
    f.type("4");
    if (c.key_before) f.press_at(19.99, 0x1E, 0.005);
    f.press_at(20.0, 0x01, c.hold_seconds);
    if (c.key_after) f.press_at(20.0, 0x1E, 0.005);
    EXPECT_EQ(f.run(launcher::launcher_main), 0);
    EXPECT_LT(pc::to_seconds(f.machine().now()), 20.2);  // the Esc was still held at the end
    const uint32_t head_tail = f.machine().peek32(0x400 + pc::BDA_KEYBOARD_HEAD);
    EXPECT_EQ(head_tail & 0xFFFF, head_tail >> 16) << "the buffer holds a key";
    EXPECT_EQ(f.machine().pic().mask(0) & 0x02, 0) << "the keyboard line is open again";
}

INSTANTIATE_TEST_SUITE_P(
    HeldKeys, ShowEndsByEsc,
    ::testing::Values(HeldEscCase{"Esc held 0.2 s", 0.2}, HeldEscCase{"Esc held 1.0 s", 1.0},
                      HeldEscCase{"a key, then Esc held", 1.0, true},
                      HeldEscCase{"Esc with a key behind it", 1.0, false, true}));

}  // namespace
