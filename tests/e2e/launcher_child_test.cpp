// The launcher running a child program file through DOS load-and-execute: what the child
// receives, how the clock runs while it lives, and that every run of it starts afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "launcher/launcher.h"
#include "platform/firmware/dos.h"
#include "platform/machine/machine.h"
#include "platform/testing/machine_fixture.h"

namespace {

using pc::testing::MachineFixture;

std::map<std::string, std::string> read_probe(MachineFixture& f) {
    std::map<std::string, std::string> values;
    auto bytes = f.drive().read("probe.txt");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

void install_probe(MachineFixture& f) {
    std::filesystem::copy_file(PROBE_DAT, f.drive().path() / "vexora.dat");
}

TEST(LauncherChild, ChildGetsTheCommandTailAndRunsOnTheFallbackClock) {
    MachineFixture f;
    install_probe(f);
    f.type("4");
    EXPECT_EQ(f.run(launcher::launcher_main, "hello  world /x"), 0);
    auto probe = read_probe(f);
    EXPECT_EQ(probe["tail"], "[ hello  world /x]");
    EXPECT_EQ(f.machine().dos().last_child_command_tail(), " hello  world /x");
    // 12.802 steps a second at the fallback rate; the BIOS time of day stands still.
    int steps = std::stoi(probe["steps_per_half_second"]);
    EXPECT_GE(steps, 6);
    EXPECT_LE(steps, 7);
    EXPECT_EQ(probe["time_of_day_moved"], "0");
    EXPECT_EQ(probe["keyboard_masked"], "1");
    // Only probe.txt and the program stay: the launcher deleted its files.
    EXPECT_EQ(f.drive().names(), (std::vector<std::string>{"probe.txt", "vexora.dat"}));
}

TEST(LauncherChild, TheLauncherKeepsExactlyItsShrunkBlock) {
    MachineFixture f;
    install_probe(f);
    f.type("4");
    f.run(launcher::launcher_main);
    auto probe = read_probe(f);
    uint16_t parent = uint16_t(std::stoi(probe["parent"]));
    uint16_t environment = uint16_t(std::stoi(probe["environment"]));
    uint16_t psp = uint16_t(std::stoi(probe["psp"]));
    // After the launcher's 5,625 paragraphs come the child's environment, then the child,
    // each behind its one-paragraph arena header.
    EXPECT_EQ(environment, parent + launcher::MEMORY_KEEP_PARAGRAPHS + 1);
    EXPECT_GT(psp, environment);
    EXPECT_LT(psp, environment + 64);
}

TEST(LauncherChild, EveryLoadStartsWithFreshStatics) {
    for (int run = 0; run < 2; ++run) {
        MachineFixture f;
        install_probe(f);
        f.type("4");
        f.run(launcher::launcher_main);
        EXPECT_EQ(read_probe(f)["runs"], "1");
    }
}

TEST(LauncherChild, ChildExitCodeDoesNotChangeTheLaunchers) {
    MachineFixture f;
    install_probe(f);
    f.type("4");
    EXPECT_EQ(f.run(launcher::launcher_main, "exit7"), 0);
    EXPECT_EQ(f.machine().dos().last_exit_code(), 0);
    EXPECT_EQ(read_probe(f)["runs"], "1");
}

}  // namespace
