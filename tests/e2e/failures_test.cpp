// The launcher executable when something outside the programs goes wrong: a program file
// that is damaged, faults or is not there. Each is said in one line, ends with a status of
// its own, and leaves nothing behind in the drive or the temporary directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/native/host.h"
#include "platform/testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using pc::testing::TempDrive;

struct Outcome {
    int exit_code;  // -1 for a death by signal
    std::string errors;
};

// A run in `drive` with its own temporary directory `temp`, stderr kept.
Outcome run_launcher(const TempDrive& drive, const TempDrive& temp, const std::string& args) {
    std::string command = "TMPDIR='" + temp.path().string() + "' '" + LAUNCHER_EXE +
                          "' --drive '" + drive.path().string() + "' " + args +
                          " </dev/null 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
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
        Outcome out = run_launcher(drive, temp, "--headless --keys 4");
        EXPECT_EQ(out.exit_code, pc::EXIT_PROGRAM_REFUSED) << out.errors;
        std::string file = (drive.path() / "vexora.dat").string();
        EXPECT_NE(out.errors.find("launcher: " + file + " " + c.reason), std::string::npos)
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
        Outcome out = run_launcher(drive, temp, std::string("--headless --keys 4 -- ") + tail);
        EXPECT_EQ(out.exit_code, pc::EXIT_INTERNAL_ERROR) << out.errors;
        EXPECT_NE(out.errors.find("launcher: internal error: SIG"), std::string::npos)
            << out.errors;
        EXPECT_EQ(lines_in(out.errors), 1u) << out.errors;
        // The probe's own file and the launcher's pictures are deleted.
        EXPECT_EQ(drive.names(), std::vector<std::string>{"vexora.dat"});
        EXPECT_TRUE(temp.names().empty());
    }
}

TEST(LauncherFailures, AMissingProgramFileHasAStatusOfItsOwn) {
    TempDrive drive, temp;
    Outcome out = run_launcher(drive, temp, "--headless --keys 4");
    EXPECT_EQ(out.exit_code, pc::EXIT_PROGRAM_MISSING) << out.errors;
    EXPECT_NE(out.errors.find("the program file vexora.dat was not found in " +
                              drive.path().string()),
              std::string::npos)
        << out.errors;
    EXPECT_TRUE(drive.names().empty());
}

}  // namespace
